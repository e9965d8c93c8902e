#include "clients/feed/SynUnknownNodeList.h"
#include "clients/feed/SynUnknownNodes.h"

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

// Claims of the children of "<r><a/><b/><c/><d/><e/></r>" by index, and
// the names left.
struct ClaimCase {
    std::vector<size_t> claims;
    std::string left;
};
const ClaimCase claimCases[] = {
    {{}, "a b c d e "},
    {{0, 1, 2, 3, 4}, ""},
    {{4, 3, 2, 1, 0}, ""},
    {{1, 3}, "a c e "},
    {{3, 1}, "a c e "},
    {{4, 0, 2}, "b d "},
    {{2, 2, 2}, "a b d e "},
};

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
        for (const ClaimCase& item : claimCases) {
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

// A parse lists what it did not claim: attributes, and children but
// layout text, in document order whatever the order of the claims, and
// claims after the parse take out of those lists.
TEST(SynUnknownNodes, AParseKeepsWhatItDidNotClaimInOrder)
{
    auto root = SynXMLElement::initWithXMLString("<r x='1' y='2'><a/><b/><c/><d/><e/></r>");
    ASSERT_TRUE(root);
    const auto& children = root->children();
    const auto tree = root->reference().tree;
    const auto attribute = [&](size_t index) {
        xmlAttrPtr found = root->XMLNode()->properties;
        while (index-- > 0)
            found = found->next;
        return reinterpret_cast<xmlNodePtr>(found);
    };
    for (const ClaimCase& item : claimCases) {
        SynUnknownNodes nodes;
        nodes.beginParse(root->XMLNode());
        for (size_t index : item.claims)
            nodes.claim(children[index]->XMLNode());
        nodes.claim(attribute(1));
        nodes.compact();
        EXPECT_EQ(namesOf(nodes.children(tree)), item.left) << ::testing::PrintToString(item.claims);
        EXPECT_EQ(namesOf(nodes.attributes(tree)), "x ");
    }

    SynUnknownNodes nodes;
    nodes.beginParse(root->XMLNode());
    nodes.claim(children[1]->XMLNode());
    nodes.compact();
    nodes.claim(children[3]->XMLNode());
    nodes.claim(attribute(0));
    EXPECT_EQ(namesOf(nodes.children(tree)), "a c e ");
    EXPECT_EQ(namesOf(nodes.attributes(tree)), "y ");
}

// A parse takes claims of its own element's nodes only, skips layout text,
// and a parse left unfinished leaves no claim that a later parse of the
// element takes for its own.
TEST(SynUnknownNodes, ParsesKeepTheirClaimsToThemselves)
{
    auto root = SynXMLElement::initWithXMLString("<r x='1'>\n  <a z='3'/>\n  <b/>text<c/>\n</r>");
    ASSERT_TRUE(root);
    const xmlNodePtr element = root->XMLNode();
    const auto child = [&](std::string_view name) {
        xmlNodePtr found = element->children;
        while (found && (found->type != XML_ELEMENT_NODE || reinterpret_cast<const char*>(found->name) != name))
            found = found->next;
        return found;
    };
    const xmlNodePtr a = child("a");
    ASSERT_TRUE(a && child("c"));
    const auto tree = root->reference().tree;

    {
        SynUnknownNodes unfinished;
        unfinished.beginParse(element);
        unfinished.claim(a);
        unfinished.claim(reinterpret_cast<xmlNodePtr>(element->properties));
    }
    SynUnknownNodes nodes;
    nodes.beginParse(element);
    nodes.claim(reinterpret_cast<xmlNodePtr>(a->properties));
    nodes.claim(a->children);
    EXPECT_EQ(namesOf(nodes.children(tree)), "a b text c ");
    EXPECT_EQ(namesOf(nodes.attributes(tree)), "x ");

    nodes.beginParse(element);
    nodes.claim(child("c"));
    nodes.claim(reinterpret_cast<xmlNodePtr>(element->properties));
    nodes.compact();
    EXPECT_EQ(namesOf(nodes.children(tree)), "a b text ");
    EXPECT_TRUE(nodes.attributes(tree).empty());
}

}
