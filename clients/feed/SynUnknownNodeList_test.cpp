#include "clients/feed/SynUnknownNodeList.h"

#include "clients/feed/SynXMLElement.h"

#include <gtest/gtest.h>

namespace {

std::string namesOf(const std::vector<std::shared_ptr<SynXMLNode>>& nodes)
{
    std::string names;
    for (const auto& node : nodes)
        names += node->name() + " ";
    return names;
}

// Claims in any order take out exactly the nodes claimed and keep the rest
// in document order, however the claims and the reads interleave, for a
// list of wrappers and one of parsed nodes alike.
TEST(SynUnknownNodeList, ClaimsInAnyOrderKeepTheRestInOrder)
{
    auto root = SynXMLElement::initWithXMLString("<r><a/><b/><c/><d/><e/></r>");
    ASSERT_TRUE(root);
    const auto& children = root->children();
    const auto tree = root->reference().tree;
    for (bool parsed : {false, true}) {
        const auto fill = [&](SynUnknownNodeList& list) {
            if (!parsed) {
                list.setNodes(children);
                return;
            }
            std::vector<xmlNodePtr> nodes;
            for (const auto& child : children)
                nodes.push_back(child->XMLNode());
            list.setXMLNodes(std::move(nodes));
        };
        struct Case {
            std::vector<size_t> claims;
            std::string left;
        };
        const Case cases[] = {
            {{}, "a b c d e "},
            {{0, 1, 2, 3, 4}, ""},
            {{4, 3, 2, 1, 0}, ""},
            {{1, 3}, "a c e "},
            {{3, 1}, "a c e "},
            {{4, 0, 2}, "b d "},
            {{2, 2, 2}, "a b d e "},
        };
        for (const Case& item : cases) {
            SynUnknownNodeList list;
            fill(list);
            for (size_t index : item.claims)
                list.claim(children[index]->XMLNode());
            EXPECT_EQ(namesOf(list.nodes(tree)), item.left) << ::testing::PrintToString(item.claims) << parsed;
        }

        // A read between claims, a node that is not in the list, a new list.
        SynUnknownNodeList list;
        fill(list);
        list.claim(children[3]->XMLNode());
        EXPECT_EQ(namesOf(list.nodes(tree)), "a b c e ");
        list.claim(children[4]->XMLNode());
        list.claim(root->XMLNode());
        list.claim(children[0]->XMLNode());
        EXPECT_EQ(namesOf(list.nodes(tree)), "b c ");
        list.claim(children[1]->XMLNode());
        fill(list);
        EXPECT_EQ(namesOf(list.nodes(tree)), "a b c d e ");
    }
}

}
