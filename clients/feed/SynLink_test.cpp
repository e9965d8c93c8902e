/*
 * Checks links, categories and feed links from both sides: elements parsed from text, whose values
 * must come out through the typed getters, and objects built in code, whose XML must come out in a
 * fixed form. The parsing helper uses the root form of objectWithXMLElement, so each parsed link
 * starts a tree of its own. Where a whole element is expected as text, the comparison also pins
 * the order of namespaces, attributes and children.
 */
#include "clients/feed/SynCategory.h"
#include "clients/feed/SynFeedLink.h"
#include "clients/feed/SynLink.h"
#include "clients/feed/SynNamespaces.h"

#include <gtest/gtest.h>

namespace {

// Binds gd on the element, so a test can write gd:etag without declaring the prefix. The last
// argument keeps unknown nodes, which LengthAndETag needs to see that the attribute was claimed.
std::shared_ptr<SynLink> parsedLink(std::string_view attributes)
{
    auto element = SynXMLElement::initWithXMLString("<link xmlns='http://www.w3.org/2005/Atom' xmlns:gd='" +
        std::string(SynNamespaces::Common.uri) + "' " + std::string(attributes) + "/>");
    return std::static_pointer_cast<SynLink>(
        SynObject::objectWithXMLElement(SynLink::staticClass(), element, std::nullopt, nullptr, false));
}

TEST(SynLink, RelDefaultsToAlternateAndIsNotWritten)
{
    auto link = parsedLink("href='http://x/a' type='text/html'");
    EXPECT_EQ(link->rel(), "alternate");
    EXPECT_EQ(link->XMLElement()->XMLString().value().find("rel="), std::string::npos);
    auto edit = SynLink::linkWithRel("edit", std::nullopt, "http://x/e");
    std::vector<std::shared_ptr<SynLink>> links{edit, link};
    EXPECT_EQ(SynLink::linkWithRel("alternate", std::nullopt, links), link);
    EXPECT_EQ(SynLink::linkWithRel(std::nullopt, "text/html", links), link);
    // With neither a rel nor a type to match, the first link of the list is expected, here edit.
    EXPECT_EQ(SynLink::linkWithRel(std::nullopt, std::nullopt, links), edit);
    EXPECT_EQ(SynLink::linkWithRel("next", std::nullopt, links), nullptr);
    EXPECT_EQ(link->URL()->host(), "x");

    auto feedRel = SynLink::linkWithRel(SynNamespaces::commonTerm("#feed"), std::nullopt, std::nullopt);
    EXPECT_EQ(SynLink::linkNamesFromLinks({link, feedRel}), (std::vector<std::string>{"alternate", "feed"}));
    EXPECT_EQ(SynLink::linkWithRelAttributeSuffix("#feed", {link, feedRel}), feedRel);
}

TEST(SynLink, LengthAndETag)
{
    // Only the leading digits count, so 12x reads as 12.
    EXPECT_EQ(parsedLink("length='12x'")->resourceLength(), 12);
    EXPECT_EQ(parsedLink("length=''")->resourceLength(), std::nullopt);
    // 99999999999 is beyond the largest 32-bit integer, 2147483647; the length is then expected to
    // be missing, not cut down.
    EXPECT_EQ(parsedLink("length='99999999999'")->resourceLength(), std::nullopt);
    auto tagged = parsedLink("gd:etag='W/1'");
    EXPECT_EQ(tagged->ETag(), "W/1");
    EXPECT_TRUE(tagged->unknownAttributes().empty());
    // Attribute extensions are attributes of their parent, never children.
    auto link = SynLink::linkWithRel("self", std::nullopt, "h");
    link->setNamespaces(SynStringDictionary{{"gd", std::string(SynNamespaces::Common.uri)}});
    link->setETag("W/2");
    EXPECT_EQ(SynObject::objectOfClass(SynLink::staticClass())->XMLDocument() != nullptr, true);
    EXPECT_EQ(link->XMLElement()->XMLString(),
        "<link xmlns:gd=\"" + std::string(SynNamespaces::Common.uri) + "\" rel=\"self\" href=\"h\" gd:etag=\"W/2\"/>");
}

TEST(SynCategory, EqualityLabelsAndSchemes)
{
    auto english = SynCategory::categoryWithScheme("s", "t");
    english->setLabelLang("en");
    auto french = SynCategory::categoryWithScheme("s", "t");
    french->setLabelLang("fr");
    // The label language differs and must not affect equality.
    EXPECT_TRUE(english->isEqual(*french));

    auto a = SynCategory::categoryWithLabel("A");
    EXPECT_EQ(a->scheme(), SynNamespaces::LabelsScheme);
    EXPECT_EQ(a->term(), SynNamespaces::LabelsScheme + "#A");
    SynCategory::List categories{a, SynCategory::categoryWithLabel("B"), SynCategory::categoryWithLabel("A"),
        SynCategory::categoryWithScheme(std::nullopt, "plain")};
    // The second A is a repeat and the plain category has no label, so two labels remain.
    EXPECT_EQ(SynCategory::categoryLabelsFromCategories(categories), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SynCategory::categoriesWithScheme(std::nullopt, categories).size(), 1u);
    // The three label categories share a scheme that begins with the common URI; the plain one has
    // no scheme.
    EXPECT_EQ(SynCategory::categoriesWithSchemePrefix(SynNamespaces::Common.uri, categories).size(), 3u);
    EXPECT_TRUE(SynCategory::categoriesContainsCategoryWithLabel(categories, "B"));
    EXPECT_FALSE(SynCategory::categoriesContainsCategoryWithLabel(categories, "C"));
    EXPECT_TRUE(SynCategory::categoriesContainsCategoryWithScheme(categories, std::nullopt, "plain", std::nullopt));
}

TEST(SynFeedLink, AttributesAndComments)
{
    auto link = SynFeedLink::feedLinkWithHref("http://x/comments", true);
    link->setCountHint(3);
    EXPECT_TRUE(link->isReadOnly());
    EXPECT_EQ(link->countHint(), 3);
    auto comment = SynComment::commentWithFeedLink(link);
    EXPECT_EQ(comment->feedLink(), link);
    EXPECT_EQ(comment->XMLElement()->XMLString(),
        "<gd:comments><gd:feedLink href=\"http://x/comments\" readOnly=\"true\" countHint=\"3\"/></gd:comments>");
    EXPECT_FALSE(SynComment::object()->feedLink());
}

}
