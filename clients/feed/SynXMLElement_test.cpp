#include "clients/feed/SynXMLDocument.h"
#include "os/core/xml_input_bounds.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<SynXMLDocument> parse(std::string_view text)
{
    auto document = SynXMLDocument::initWithData(text);
    EXPECT_TRUE(document) << text;
    return document;
}

TEST(SynXMLElement, NamesSplitAtTheFirstColonAndFixUpAtTheLast)
{
    EXPECT_EQ(SynXMLNode::localNameForName("a:b:c"), "b:c");
    EXPECT_EQ(SynXMLNode::prefixForName("a:b:c"), "a");
    EXPECT_EQ(SynXMLNode::localNameForName("ends:"), "ends:");
    EXPECT_EQ(SynXMLNode::prefixForName("plain"), std::nullopt);

    auto root = SynXMLNode::elementWithName("root");
    root->addNamespace(*SynXMLNode::namespaceWithName("a:b", "urn:ab"));
    root->addChild(*SynXMLNode::elementWithName("a:b:c"));
    root->addChild(*SynXMLNode::elementWithName("ends:"));
    auto child = std::static_pointer_cast<SynXMLElement>(root->childAtIndex(0));
    EXPECT_EQ(child->localName(), "c");
    EXPECT_EQ(child->prefix(), "a:b");
    EXPECT_EQ(child->URI(), "urn:ab");
    EXPECT_EQ(root->childAtIndex(1)->name(), "ends:");
    EXPECT_EQ(root->childAtIndex(1)->URI(), std::nullopt);
}

TEST(SynXMLElement, ProvisionalNamesResolveWhenGrafted)
{
    auto provisional = SynXMLNode::elementWithNameURI("yt:duration", "urn:yt");
    EXPECT_EQ(provisional->name(), "{urn:yt}:duration");
    EXPECT_EQ(provisional->URI(), std::nullopt);

    auto undeclared = SynXMLNode::elementWithName("root");
    undeclared->addChild(*provisional);
    EXPECT_EQ(undeclared->childAtIndex(0)->name(), "{urn:yt}:duration");

    auto root = SynXMLNode::elementWithName("root");
    root->addNamespace(*SynXMLNode::namespaceWithName("yt", "urn:yt"));
    root->addChild(*provisional);
    auto grafted = root->childAtIndex(0);
    EXPECT_EQ(grafted->name(), "yt:duration");
    EXPECT_EQ(grafted->localName(), "duration");
    EXPECT_EQ(grafted->URI(), "urn:yt");
    EXPECT_EQ(root->XMLString(), "<root xmlns:yt=\"urn:yt\"><yt:duration/></root>");
    // The caller's wrapper keeps its own, unresolved node.
    EXPECT_EQ(provisional->name(), "{urn:yt}:duration");
}

TEST(SynXMLElement, AnAttributeWithAnEmptyPrefixKeepsItsName)
{
    // A reader's recovery names the attribute of `:term=''` ":term". Added
    // under a default namespace it stays ":term": written as "term", it was
    // read back as another attribute, and a feed object wrote its
    // attributes in another order on each round trip.
    auto parsed = SynXMLElement::initWithXMLString("<r xmlns=''><c e='' :term=''/></r>");
    ASSERT_TRUE(parsed);
    auto source = std::static_pointer_cast<SynXMLElement>(parsed->childAtIndex(0));
    parsed->addChild(*SynXMLNode::elementWithName("c"));
    auto grafted = std::static_pointer_cast<SynXMLElement>(parsed->childAtIndex(1));
    for (const auto& attribute : source->attributes())
        grafted->addAttribute(*attribute);
    EXPECT_EQ(grafted->attributes().at(1)->name(), ":term");
    EXPECT_EQ(grafted->XMLString(), "<c e=\"\" :term=\"\"/>");
}

TEST(SynXMLElement, AttributesAndDeclarations)
{
    auto root = SynXMLNode::elementWithName("root");
    root->addNamespace(*SynXMLNode::namespaceWithName("", "urn:default"));
    root->addAttribute(*SynXMLNode::attributeWithNameStringValue("href", "first"));
    root->addAttribute(*SynXMLNode::attributeWithNameStringValue("href", "second"));
    ASSERT_EQ(root->attributes().size(), 1u);
    EXPECT_EQ(root->attributeForName("href")->stringValue(), "first");
    // An unprefixed attribute takes the default namespace in scope, yet is
    // written without a prefix.
    EXPECT_EQ(root->attributes()[0]->URI(), "urn:default");
    EXPECT_EQ(root->XMLString(), "<root xmlns=\"urn:default\" href=\"first\"/>");

    auto child = SynXMLNode::elementWithName("gd:child");
    child->addNamespace(*SynXMLNode::namespaceWithName("gd", "urn:gd"));
    child->addAttribute(*SynXMLNode::attributeWithNameURIStringValue("gd:etag", "urn:gd", "W/1"));
    auto parent = SynXMLNode::elementWithName("parent");
    parent->addNamespace(*SynXMLNode::namespaceWithName("gd", "urn:gd"));
    parent->addChild(*child);
    EXPECT_EQ(parent->XMLString(), "<parent xmlns:gd=\"urn:gd\"><gd:child gd:etag=\"W/1\"/></parent>");
    auto grafted = std::static_pointer_cast<SynXMLElement>(parent->childAtIndex(0));
    EXPECT_TRUE(grafted->namespaces().empty());
    EXPECT_EQ(grafted->attributeForLocalNameURI("etag", "urn:gd")->stringValue(), "W/1");
    EXPECT_EQ(grafted->attributeForName("gd:etag")->stringValue(), "W/1");
    EXPECT_EQ(parent->resolvePrefixForNamespaceURI("urn:gd"), "gd");

    // An attribute of the XML namespace ("xml" is never declared) is copied
    // under its prefixed name, once.
    auto parsed = SynXMLElement::initWithXMLString("<a xml:lang='en'/>");
    auto copy = SynXMLNode::elementWithName("b");
    copy->addAttribute(*parsed->attributes()[0]);
    copy->addAttribute(*parsed->attributes()[0]);
    EXPECT_EQ(copy->XMLString(), "<b xml:lang=\"en\"/>");
    EXPECT_EQ(parent->resolvePrefixForNamespaceURI("urn:none"), std::nullopt);
}

// A grafted element drops a declaration only where its prefix is bound to
// the same URI in the scope it lands in.
TEST(SynXMLElement, GraftedDeclarationsDroppedOnlyWhereTheyRepeatTheScope)
{
    struct Case {
        const char* name;
        const char* source;
        const char* written;
    };
    const Case cases[] = {
        // The second of two prefixes for a URI is no new declaration.
        {"second prefix", "<s xmlns:a='urn:u' xmlns:b='urn:u'><b:c/></s>",
            "<root xmlns:a=\"urn:u\" xmlns:b=\"urn:u\"><b:c/></root>"},
        // A prefix rebound by a grafted element is declared again below it.
        {"rebound prefix", "<s xmlns:a='urn:u'><a:c xmlns:a='urn:v'><a:d xmlns:a='urn:u'/></a:c></s>",
            "<root xmlns:a=\"urn:u\" xmlns:b=\"urn:u\"><a:c xmlns:a=\"urn:v\"><a:d xmlns:a=\"urn:u\"/></a:c></root>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = SynXMLElement::initWithXMLString(c.source);
        ASSERT_TRUE(source);
        auto root = SynXMLNode::elementWithName("root");
        root->addNamespace(*SynXMLNode::namespaceWithName("a", "urn:u"));
        root->addNamespace(*SynXMLNode::namespaceWithName("b", "urn:u"));
        root->addChild(*source->childAtIndex(0));
        EXPECT_EQ(root->XMLString(), c.written);
        auto reparsed = SynXMLElement::initWithXMLString(root->XMLString().value_or(""));
        ASSERT_TRUE(reparsed);
        EXPECT_EQ(reparsed->childAtIndex(0)->URI(), source->childAtIndex(0)->URI());
    }
}

TEST(SynXMLElement, ChildrenAreFoundByNamespaceUnderWhicheverPrefixBindsIt)
{
    auto document = parse("<r xmlns:a='urn:u' xmlns:b='urn:u' xmlns:o='urn:o'>"
                          "<a:x n='1'/><o:x/><b:x n='2'/><x/><x xmlns='urn:u' n='3'/><a:y/>"
                          "<c:x xmlns:c='urn:u' n='4'/><a:x xmlns:a='urn:o'/><x xmlns:a='urn:o' n='5'/></r>");
    auto root = document->rootElement();
    std::vector<std::string> found;
    for (const auto& child : root->elementsForLocalNameURI("x", "urn:u"))
        found.push_back(child->attributeForName("n") ? child->attributeForName("n")->stringValue().value_or("?") : "?");
    EXPECT_EQ(found, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(root->elementsForLocalNameURI("x", "urn:o").size(), 2u);
    EXPECT_TRUE(root->elementsForLocalNameURI("x", "urn:none").empty());

    // A child in no namespace is found by the provisional name of one that
    // is declared nowhere in its scope.
    auto undeclared = SynXMLNode::elementWithName("root");
    undeclared->addChild(*SynXMLNode::elementWithNameURI("v:x", "urn:v"));
    undeclared->addChild(*SynXMLNode::elementWithName("x"));
    ASSERT_EQ(undeclared->elementsForLocalNameURI("x", "urn:v").size(), 1u);
    EXPECT_EQ(undeclared->elementsForLocalNameURI("x", "urn:v").front()->name(), "{urn:v}:x");
}

TEST(SynXMLElement, LookupsOfAParsedDocument)
{
    auto document = parse("<feed xmlns='urn:atom' xmlns:gd='urn:gd' xml:lang='en'>\n  <entry gd:kind='k'/>\n"
                          "  <!-- note -->\n  <gd:entry/><entry/>\n</feed>");
    auto root = document->rootElement();
    EXPECT_EQ(root->childCount(), 4u);
    EXPECT_EQ(root->elementsForLocalNameURI("entry", "urn:atom").size(), 2u);
    EXPECT_EQ(root->elementsForLocalNameURI("entry", "urn:gd").size(), 1u);
    EXPECT_EQ(root->elementsForName("gd:entry").size(), 1u);
    EXPECT_EQ(root->elementsForName("entry").size(), 2u);
    EXPECT_TRUE(root->elementsForName("missing").empty());
    // Lookups hand out the wrappers of the cached children.
    EXPECT_EQ(root->elementsForName("entry")[0], root->children()[0]);
    EXPECT_EQ(root->attributes()[0]->name(), "xml:lang");
    auto entry = root->elementsForName("entry")[0];
    EXPECT_EQ(entry->attributeForLocalNameURI("kind", "urn:gd")->stringValue(), "k");
    EXPECT_EQ(root->namespaces().size(), 2u);
    EXPECT_EQ(root->namespaces()[0]->name(), "");
    EXPECT_EQ(root->namespaces()[0]->stringValue(), "urn:atom");

    EXPECT_FALSE(SynXMLDocument::initWithData(""));
    os::Error error;
    EXPECT_FALSE(SynXMLDocument::initWithData("<a>", &error));
    EXPECT_EQ(error.domain, SynXMLErrorDomain);
    EXPECT_EQ(error.code, -1);
}

TEST(SynXMLElement, NamespacesNeverListXml)
{
    auto element = SynXMLNode::elementWithName("a");
    // libxml2 puts an "xml" declaration on an element outside a document
    // when it is asked for that prefix.
    ASSERT_TRUE(xmlSearchNs(nullptr, element->XMLNode(), BAD_CAST "xml"));
    EXPECT_TRUE(element->namespaces().empty());
}

TEST(SynXMLElement, XPathNeedsThePrefixForTheDefaultNamespace)
{
    auto document = parse("<feed xmlns='urn:atom'><entry><id>1</id></entry><entry/></feed>");
    auto plain = document->nodesForXPath("//entry");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->empty());
    auto prefixed = document->nodesForXPath("//_def_ns:entry");
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->size(), 2u);
    SynXPathNamespaces mine{{"a", "urn:atom"}};
    EXPECT_EQ(document->nodesForXPath("/a:feed/a:entry/a:id", &mine)->at(0)->stringValue(), "1");
    os::Error error;
    EXPECT_FALSE(document->nodesForXPath("//[", &error));
    EXPECT_EQ(error.domain, SynXMLErrorDomain);
    // A standalone node is evaluated in a temporary document.
    auto standalone = SynXMLNode::elementWithName("a");
    standalone->addChild(*SynXMLNode::elementWithName("b"));
    EXPECT_EQ(standalone->nodesForXPath("b")->size(), 1u);
    EXPECT_EQ(standalone->XMLNode()->doc, nullptr);
}

TEST(SynXMLElement, WhitespaceAndCDataAndContent)
{
    auto document = parse("<a>\n  <b/>\n  <c><![CDATA[x<y]]></c>\n</a>");
    auto root = document->rootElement();
    ASSERT_EQ(root->childCount(), 2u);
    EXPECT_EQ(root->childAtIndex(1)->children()[0]->kind(), SynXMLNode::Kind::Text);
    EXPECT_EQ(root->childAtIndex(1)->stringValue(), "x<y");
    auto text = SynXMLNode::elementWithName("t");
    text->setStringValue("a&b<c");
    EXPECT_EQ(text->XMLString(), "<t>a&amp;b&lt;c</t>");
    text->addStringValue(std::string("d\x1b", 2));
    EXPECT_EQ(text->stringValue(), "a&b<cd");
}

// Borrowed wrappers keep their tree: a document released, or a node removed
// while cached children and other lists still hold it (ASan checks).
TEST(SynXMLElement, BorrowedWrappersOutliveTheirDocument)
{
    std::shared_ptr<SynXMLNode> child;
    std::shared_ptr<SynXMLElement> root;
    {
        auto document = parse("<a><b>text</b><c/></a>");
        root = document->rootElement();
        child = root->childAtIndex(0);
    }
    EXPECT_EQ(child->stringValue(), "text");
    auto cached = root->children();
    root->removeChild(*child);
    EXPECT_EQ(root->childCount(), 1u);
    EXPECT_EQ(cached[0]->stringValue(), "text");
    EXPECT_EQ(child->XMLString(), "<b>text</b>");

    auto owner = SynXMLElement::initWithXMLString("<x><y/></x>");
    auto inner = owner->childAtIndex(0);
    owner.reset();
    EXPECT_EQ(inner->name(), "y");
}

TEST(SynXMLElement, EqualityCopyAndDescription)
{
    auto a = SynXMLNode::elementWithNameStringValue("t", "one");
    auto b = SynXMLNode::elementWithNameStringValue("t", "two");
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*SynXMLNode::elementWithName("u")));
    auto copy = a->copy();
    EXPECT_TRUE(copy->shouldFreeXMLNode());
    EXPECT_NE(copy->XMLNode(), a->XMLNode());
    EXPECT_EQ(copy->XMLString(), "<t>one</t>");
    EXPECT_NE(a->description().find("name:t xml:\"<t>one</t>\"}"), std::string::npos);
}

TEST(SynXMLElement, RootDocumentsWriteDeclarations)
{
    auto root = SynXMLNode::elementWithNameStringValue("r", "x");
    auto document = SynXMLDocument::initWithRootElement(*root);
    document->setCharacterEncoding("UTF-8");
    EXPECT_EQ(document->XMLData(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>x</r>\n");
    EXPECT_EQ(document->rootElement()->stringValue(), "x");
}

TEST(SynXMLElement, DocumentsInUnreadableEncodingsAreWrittenAsUtf8)
{
    // UTF-7 would write "+ADw?xml ...", which no reader can start on.
    auto document = SynXMLDocument::initWithData(
        "<?xml version='1.0' encoding='UTF-7'?><feed><content type='html'>&lt;b&gt;</content></feed>");
    ASSERT_TRUE(document);
    std::string written = document->XMLData();
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << written;
    auto again = SynXMLDocument::initWithData(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rootElement()->XMLString(), document->rootElement()->XMLString());
}

}

TEST(SynXMLElement, NamespaceURIsWithMarkupCharactersAreWrittenEscaped)
{
    // "&lt;" in a declaration is read as "<", which must be escaped again
    // when written, by the document and by an element; an escaped "&" is
    // kept by the reader as "&#38;" and must stay so.
    auto document = SynXMLDocument::initWithData("<r xmlns:a='x&lt;y' xmlns:d='p&amp;q'><a:b xmlns:c='&lt;'/></r>");
    ASSERT_TRUE(document);
    auto again = SynXMLDocument::initWithData(document->XMLData());
    ASSERT_TRUE(again) << document->XMLData();
    EXPECT_EQ(again->rootElement()->resolvePrefixForNamespaceURI("x<y"), "a");
    EXPECT_EQ(again->rootElement()->XMLString(), document->rootElement()->XMLString());
    EXPECT_TRUE(SynXMLDocument::initWithData(document->rootElement()->XMLString().value_or("")));
    // The tree keeps its values after writing.
    EXPECT_EQ(document->rootElement()->resolvePrefixForNamespaceURI("x<y"), "a");
}

namespace {

// Documents past the XML input bounds are refused before libxml2 reads
// them, with a parse error that names the bound; one element of 40,000
// attributes took the parser alone seconds.
TEST(SynXMLInputBounds, DocumentsPastTheBoundsAreRefusedWithTheirReason)
{
    std::string attributes;
    for (int index = 0; index < 40000; ++index)
        attributes += " a" + std::to_string(index) + "='1'";
    struct Case {
        std::string xml;
        os::XMLInputErrorCode code;
    };
    const Case cases[] = {
        {"<feed xmlns='http://www.w3.org/2005/Atom'" + attributes + "/>", os::XMLInputErrorCode::TooManyAttributes},
        {"<feed><entry><title" + attributes + ">t</title></entry></feed>", os::XMLInputErrorCode::TooManyAttributes},
        {"<feed>" + std::string(size_t{65} << 20, ' ') + "</feed>", os::XMLInputErrorCode::TooLarge},
    };
    for (const Case& test : cases) {
        for (int entry = 0; entry < 2; ++entry) {
            os::Error error;
            const bool parsed = entry == 0 ? SynXMLDocument::initWithData(test.xml, &error) != nullptr
                                           : SynXMLElement::initWithXMLString(test.xml, &error) != nullptr;
            EXPECT_FALSE(parsed) << test.xml.substr(0, 60);
            EXPECT_EQ(error.domain, SynXMLErrorDomain);
            ASSERT_TRUE(error.underlying);
            EXPECT_EQ(error.underlying->domain, os::XMLInputErrorDomain);
            EXPECT_EQ(error.underlying->code, static_cast<int64_t>(test.code));
            EXPECT_EQ(error.localizedDescription(), error.underlying->localizedDescription());
        }
    }
}

}
