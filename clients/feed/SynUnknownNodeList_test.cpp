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
// in document order, however the claims and the reads interleave.
TEST(SynUnknownNodeList, ClaimsInAnyOrderKeepTheRestInOrder)
{
    auto root = SynXMLElement::initWithXMLString("<r><a/><b/><c/><d/><e/></r>");
    ASSERT_TRUE(root);
    const auto& children = root->children();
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
        list.setNodes(children);
        for (size_t index : item.claims)
            list.claim(*children[index]);
        EXPECT_EQ(namesOf(list.nodes()), item.left) << ::testing::PrintToString(item.claims);
    }

    // A read between claims, a node that is not in the list, a new list.
    SynUnknownNodeList list;
    list.setNodes(children);
    list.claim(*children[3]);
    EXPECT_EQ(namesOf(list.nodes()), "a b c e ");
    list.claim(*children[4]);
    list.claim(*root);
    list.claim(*children[0]);
    EXPECT_EQ(namesOf(list.nodes()), "b c ");
    list.claim(*children[1]);
    list.setNodes(children);
    EXPECT_EQ(namesOf(list.nodes()), "a b c d e ");
}

}
