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
// list of wrappers, one of parsed nodes and one of a parse under way alike.
TEST(SynUnknownNodeList, ClaimsInAnyOrderKeepTheRestInOrder)
{
    auto root = SynXMLElement::initWithXMLString("<r><a/><b/><c/><d/><e/></r>");
    ASSERT_TRUE(root);
    const auto& children = root->children();
    const auto tree = root->reference().tree;
    enum class Kind { Wrappers, Nodes, Parse };
    for (Kind kind : {Kind::Wrappers, Kind::Nodes, Kind::Parse}) {
        const auto fill = [&](SynUnknownNodeList& list) {
            if (kind == Kind::Wrappers) {
                list.setNodes(children);
                return;
            }
            if (kind == Kind::Parse) {
                list.beginParse(root->XMLNode(), SynUnknownNodeList::Part::Children);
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
            EXPECT_EQ(namesOf(list.nodes(tree)), item.left)
                << ::testing::PrintToString(item.claims) << static_cast<int>(kind);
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

// A parse lists an element's attributes or its children but layout text,
// takes claims of its own element's nodes only, and a parse left
// unfinished leaves no claim that a later parse of the element takes for
// its own.
TEST(SynUnknownNodeList, ParsesKeepTheirClaimsToThemselves)
{
    auto root = SynXMLElement::initWithXMLString("<r x='1' y='2'>\n  <a z='3'/>\n  <b/>text<c/>\n</r>");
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
    const auto attribute = [](xmlNodePtr node, size_t index) {
        xmlAttrPtr found = node->properties;
        while (index-- > 0)
            found = found->next;
        return reinterpret_cast<xmlNodePtr>(found);
    };

    SynUnknownNodeList attributes;
    attributes.beginParse(element, SynUnknownNodeList::Part::Attributes);
    attributes.claim(attribute(a, 0));
    attributes.claim(a);
    EXPECT_EQ(namesOf(attributes.nodes(tree)), "x y ");
    attributes.beginParse(element, SynUnknownNodeList::Part::Attributes);
    attributes.claim(attribute(element, 1));
    EXPECT_EQ(namesOf(attributes.nodes(tree)), "x ");

    {
        SynUnknownNodeList unfinished;
        unfinished.beginParse(element, SynUnknownNodeList::Part::Children);
        unfinished.claim(a);
        unfinished.claim(attribute(element, 0));
    }
    SynUnknownNodeList children;
    children.beginParse(element, SynUnknownNodeList::Part::Children);
    EXPECT_EQ(namesOf(children.nodes(tree)), "a b text c ");
    children.beginParse(element, SynUnknownNodeList::Part::Children);
    children.claim(a->children);
    children.claim(child("c"));
    children.compact();
    EXPECT_EQ(namesOf(children.nodes(tree)), "a b text ");
}

}
