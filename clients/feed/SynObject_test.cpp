/*
 * Checks how feed XML becomes typed objects and returns to text, and how a registry picks the
 * class for an element. The classes in the anonymous namespace form a small schema, and parse()
 * takes a string through an element to an object, whose accessors or written text the tests then
 * check. The later tests build a registry for the test, put it in scope and ask which class an
 * element gets. The suite at the end runs one shared round-trip check over several of the schema
 * classes.
 */
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynObject.h"
#include "clients/feed/feed_round_trip_test.h"

#include "os/core/assertion.h"
#include "os/core/log.h"

#include <gtest/gtest.h>
#include <thread>

// A small family of classes in a namespace of the test's own: a parent that
// holds a child element (one or many), an attribute extension, a content
// class and a child-XML class; an outer class that declares more for the
// parent; an Atom class; a class with an undeclared prefix.
namespace {

// The prefix is a default spelling. Where a document declares its prefixes the URI decides, so a
// test can bind p or q to urn:test and still reach these classes.
constexpr SynNamespace TestNS{"t", "urn:test"};

// Matched as the attribute t:attr and not as a child element: TestParent lists it through
// synAttributeChild, and its value is read with attributeValueForExtensionClass.
class TestAttribute : public SynAttribute {
    SYN_ATTRIBUTE_CLASS(TestAttribute)
};

// Declares the attributes a and b, so a further one such as c ends up among the unknown
// attributes.
class TestChild : public SynObject {
    SYN_CLASS(TestChild)
};

// Adds nothing to its parent's definition, yet isEqual tells the two apart in one direction, as
// EqualityAndCopies checks.
class TestChildSubclass : public TestChild {
    SYN_CLASS(TestChildSubclass)
};

// Its definition sets .content, which setContentStringValue needs; on a class without it, such as
// TestChild, that call fails an assertion.
class TestContent : public SynObject {
    SYN_CLASS(TestContent)
};

// With .childXML set, the elements below it are not matched to classes but come back from
// childXMLElements as XML.
class TestXML : public SynObject {
    SYN_CLASS(TestXML)
};

// Belongs to the Atom namespace, so it is written without a prefix when Atom is the default
// namespace.
class TestAtomTitle : public SynObject {
    SYN_CLASS(TestAtomTitle)
};

// No test document binds its prefix, so it is written as nowhere:thing with no declaration for
// nowhere.
class TestUndeclared : public SynObject {
    SYN_CLASS(TestUndeclared)
};

// Expects one t:once child and reads it itself.
class TestOnce : public SynObject {
    SYN_CLASS(TestOnce)
public:
    // The class definition lists no children, so this lookup is what finds t:once. A single match
    // is stored in once; with two matches the field stays null and both elements are left among
    // the unknown children.
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override
    {
        SynObject::initWithXMLElement(element, parent);
        once = objectForChildOfElement(*element, "t:once", std::string(TestNS.uri), &TestChild::staticClass());
    }
    std::shared_ptr<SynObject> once;
};

class TestParent : public SynObject {
    SYN_CLASS(TestParent)
};

class TestOuter : public SynObject {
    // The third member of the second child declaration, &TestParent::staticClass, directs it at
    // parents below the outer object and not at the outer object itself.
    SYN_CLASS(TestOuter)
};

// More declared attributes than an element usually carries, one prefixed.
class TestWide : public SynObject {
    // The definition lists twenty names, a0 to a18 and t:a19; the loops in the wide-element test
    // count on exactly these.
    SYN_CLASS(TestWide)
};

// The braces hold designated initialisers, so members must follow the order in which the
// definition struct declares them, and an omitted member takes its default.
SYN_DEFINE_CLASS(TestAttribute, SynAttribute, {.ns = TestNS, .localName = "attr"})
SYN_DEFINE_CLASS(TestChild, SynObject, {.ns = TestNS, .localName = "child", .attributes = {"a", "b"}})
SYN_DEFINE_CLASS(TestChildSubclass, TestChild, {})
SYN_DEFINE_CLASS(TestContent, SynObject, {.ns = TestNS, .localName = "text", .content = true})
SYN_DEFINE_CLASS(TestXML, SynObject, {.ns = TestNS, .localName = "xml", .childXML = true})
SYN_DEFINE_CLASS(TestAtomTitle, SynObject, {.ns = SynNamespaces::Atom, .localName = "title", .content = true})
SYN_DEFINE_CLASS(TestUndeclared, SynObject, {.ns = {"nowhere", "urn:nowhere"}, .localName = "thing"})
SYN_DEFINE_CLASS(TestOnce, SynObject, {.ns = TestNS, .localName = "holder"})
SYN_DEFINE_CLASS(TestWide, SynObject,
    {.ns = TestNS,
        .localName = "wide",
        .attributes = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12", "a13", "a14",
            "a15", "a16", "a17", "a18", "t:a19"}})
SYN_DEFINE_CLASS(TestParent, SynObject,
    {.ns = TestNS,
        .localName = "parent",
        .attributes = {"id", "flag"},
        .children = {synChild<TestChild>(), synChild<TestContent>(), synChild<TestXML>(), synChild<TestAtomTitle>(),
            synChild<TestUndeclared>(), synAttributeChild<TestAttribute>()}})
// Declares t:child as an attribute of parents below it: the parent's own
// element declaration is nearer and wins.
SYN_DEFINE_CLASS(TestOuter, SynObject,
    {.ns = TestNS,
        .localName = "outer",
        .children = {
            synChild<TestParent>(), SynChildDeclaration{&TestChild::staticClass, true, &TestParent::staticClass}}})

std::shared_ptr<SynObject> parse(const SynClass& cls, std::string_view xml, bool ignoreUnknowns = false)
{
    auto element = SynXMLElement::initWithXMLString(xml);
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot stand in a
    // function that returns one. A malformed document is reported with its text, and the call
    // below still runs with the null element.
    EXPECT_TRUE(element) << xml;
    return SynObject::objectWithXMLElement(cls, element, std::nullopt, nullptr, ignoreUnknowns);
}

// Also serves as the start of the expected output, so quotes and the order of the declarations
// must match what the writer produces.
constexpr std::string_view Open = "<t:parent xmlns:t=\"urn:test\" xmlns=\"http://www.w3.org/2005/Atom\">";

// Builds input and expected output alike. A body used for comparison has to be spelled as the
// writer spells it, with double-quoted attributes for instance.
std::string parentXML(std::string_view body)
{
    return std::string(Open) + std::string(body) + "</t:parent>";
}

// The stored shape follows the number of matches: two give a list of two, one gives a lone object
// in an entry that is not a list, and none leaves no entry, so the accessor returns nothing rather
// than an empty list.
TEST(SynObject, ChildrenBecomeObjectsListsOrNothing)
{
    auto two = parse(TestParent::staticClass(), parentXML("<t:child a='1'/><t:child a='2'/>"));
    ASSERT_EQ(two->objectsForExtensionClass(TestChild::staticClass())->size(), 2u);
    // Index 1 is the second child in the document, so the value 2 shows that document order is
    // kept.
    EXPECT_EQ(two->objectsForExtension<TestChild>()[1]->stringValueForAttribute("a"), "2");
    auto one = parse(TestParent::staticClass(), parentXML("<t:child a='1'/>"));
    EXPECT_TRUE(one->objectForExtension<TestChild>());
    EXPECT_EQ(one->extensions().size(), 1u);
    EXPECT_FALSE(one->extensions()[0].isList());
    EXPECT_EQ(one->objectForExtension<TestChild>()->parent(), one.get());
    auto none = parse(TestParent::staticClass(), parentXML(""));
    EXPECT_FALSE(none->objectsForExtensionClass(TestChild::staticClass()));
}

TEST(SynObject, TheNearestEarliestDeclarationWins)
{
    // Both forms of t:child are present at once: the attribute fits the declaration made by
    // TestOuter, the element fits the one made by TestParent.
    auto outer = parse(
        TestOuter::staticClass(), "<t:outer xmlns:t='urn:test'><t:parent t:child='x'><t:child/></t:parent></t:outer>");
    auto parent = outer->objectForExtension<TestParent>();
    ASSERT_TRUE(parent);
    EXPECT_TRUE(parent->objectForExtension<TestChild>());
    // The attribute loses to the element declaration, so it is kept as an unknown attribute and
    // not turned into a TestChild.
    ASSERT_EQ(parent->unknownAttributes().size(), 1u);
    EXPECT_EQ(parent->unknownAttributes()[0]->name(), "t:child");
}

// A prefix declared for another namespace does not stand for the class
// whose prefix it borrows; an undeclared one still matches by name.
TEST(SynObject, APrefixOfAnotherNamespaceIsNotTheClass)
{
    // Here p is bound to urn:test and t to urn:other, so t:child and t:attr have the familiar
    // names in a foreign namespace. The root is still read as a TestParent because the caller
    // names the class.
    auto other = parse(
        TestParent::staticClass(), "<p:parent xmlns:p='urn:test' xmlns:t='urn:other' t:attr='x'><t:child/></p:parent>");
    EXPECT_FALSE(other->objectForExtension<TestChild>());
    EXPECT_FALSE(other->attributeValueForExtensionClass(TestAttribute::staticClass()));
    EXPECT_EQ(other->unknownChildren().size(), 1u);
    EXPECT_EQ(other->unknownAttributes().size(), 1u);
    // With no namespace declaration there is no URI to compare, and the qualified name alone
    // decides.
    auto undeclared = parse(TestParent::staticClass(), "<parent><t:child/></parent>");
    EXPECT_TRUE(undeclared->objectForExtension<TestChild>());
}

// Two prefixes bound to one namespace: an element under either is read as
// the class, and what is left unknown is written under its own prefix
// without a declaration that repeats the one in scope, the same each time.
TEST(SynObject, EitherPrefixOfANamespaceBoundTwice)
{
    const std::string xml =
        "<p:parent xmlns:p=\"urn:test\" xmlns:q=\"urn:test\"><q:child a=\"1\"/><q:other/></p:parent>";
    auto parent = parse(TestParent::staticClass(), xml);
    auto child = parent->objectForExtension<TestChild>();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->stringValueForAttribute("a"), "1");
    ASSERT_EQ(parent->unknownChildren().size(), 1u);
    // The first writing must equal the input, and reading that text and writing it again must give
    // the same once more, so declarations cannot pile up from pass to pass.
    const std::string once = written(*parent);
    EXPECT_EQ(once, "<p:parent xmlns:p=\"urn:test\" xmlns:q=\"urn:test\"><q:child a=\"1\"/><q:other/></p:parent>");
    EXPECT_EQ(written(*parse(TestParent::staticClass(), once)), once);
}

TEST(SynObject, UnknownNodesAreKeptAndWrittenAfterTheExtensions)
{
    std::string xml = parentXML("<!-- note -->loose text<t:text>hello</t:text><t:other x='1'/>");
    auto parent = parse(TestParent::staticClass(), xml);
    // The three are the comment, the loose text and t:other; t:text is missing because it became a
    // TestContent.
    EXPECT_EQ(parent->unknownChildren().size(), 3u);
    EXPECT_EQ(parent->objectForExtension<TestContent>()->contentStringValue(), "hello");
    // In the input t:text stands between the loose text and t:other. Written, it comes first and
    // the unknown nodes follow in document order.
    EXPECT_EQ(written(*parent),
        std::string(Open) + "<t:text>hello</t:text><!-- note -->loose text<t:other x=\"1\"/></t:parent>");
    // std::any_cast throws when the stored type differs, so this checks the type of the property
    // as well as the pointer.
    EXPECT_TRUE(std::any_cast<std::shared_ptr<SynXMLElement>>(parent->propertyForKey("_XMLElement")));

    // The last argument drops unknown nodes: the same document is now written without the comment,
    // the loose text and t:other, and the source element is not stored as a property either.
    auto ignoring = parse(TestParent::staticClass(), xml, true);
    EXPECT_TRUE(ignoring->unknownChildren().empty());
    EXPECT_EQ(written(*ignoring), std::string(Open) + "<t:text>hello</t:text></t:parent>");
    EXPECT_FALSE(ignoring->propertyForKey("_XMLElement").has_value());
    // The setting passes down from the parsed object to its children.
    EXPECT_TRUE(ignoring->objectForExtension<TestContent>()->shouldIgnoreUnknowns());
}

// Layout text among unknown nodes is not kept: the parser keeps it only
// beside other text, and written after the extensions it would be dropped
// on the next reading, so that a second writing differs from the first.
TEST(SynObject, LayoutTextAmongUnknownNodesIsNotKept)
{
    auto parent = parse(TestParent::staticClass(), parentXML("loose<t:other/>\n \t<t:text>hello</t:text>\n<t:more/>"));
    // The three are the text loose, t:other and t:more; the two whitespace runs around t:text are
    // gone.
    EXPECT_EQ(parent->unknownChildren().size(), 3u);
    const std::string once = written(*parent);
    EXPECT_EQ(once, parentXML("<t:text>hello</t:text>loose<t:other/><t:more/>"));
    EXPECT_EQ(written(*parse(TestParent::staticClass(), once)), once);
}

TEST(SynObject, AttributesContentAndChildXMLRoundTrip)
{
    // The child lists b before a and adds c, which TestChild does not declare, so the written
    // order a, b, c differs from the input.
    std::string xml = parentXML("<t:child b=\"2\" a=\"1\" c=\"3\"/><t:xml><t:raw>r</t:raw><t:raw2/></t:xml>");
    auto parent = parse(TestParent::staticClass(), xml + "");
    auto child = parent->objectForExtension<TestChild>();
    EXPECT_EQ(child->stringValueForAttribute("a"), "1");
    EXPECT_EQ(child->unknownAttributes().size(), 1u);
    EXPECT_EQ(parent->objectForExtension<TestXML>()->childXMLElements().size(), 2u);
    // Declared attributes come out in declaration order, the rest after.
    EXPECT_EQ(
        written(*parent), parentXML("<t:child a=\"1\" b=\"2\" c=\"3\"/><t:xml><t:raw>r</t:raw><t:raw2/></t:xml>"));
    // Open starts with nine characters, the bracket and t:parent, so index 9 puts the new
    // attributes between the element name and the first declaration. Changing the start of Open
    // means changing this number.
    auto attributed =
        parse(TestParent::staticClass(), std::string(Open).insert(9, " t:attr='v' id='7'") + "</t:parent>");
    EXPECT_EQ(attributed->attributeValueForExtensionClass(TestAttribute::staticClass()), "v");
    EXPECT_EQ(attributed->stringValueForAttribute("id"), "7");
}

TEST(SynObject, EveryDeclaredAttributeOfAWideElementIsRead)
{
    // Declared attributes in reverse order, undeclared ones among them and
    // one whose prefix is not the declared one's; some values hold an
    // entity reference (so they are more than one node), two of them in
    // one turn of the parse. Each value is the one its node reads.
    std::string attributes;
    // Index 13 gives a13 the value v, the entity reference, 13, since 13 % 6 is 1; index 15 gives
    // a15 the value v15 and adds x15, since 15 % 5 is 0. Entities thus fall on 13, 7 and 1, and
    // undeclared names on 15, 10, 5 and 0.
    for (int index = 18; index >= 0; --index)
        attributes += " a" + std::to_string(index) + "='v" + (index % 6 == 1 ? "&e;" : "") + std::to_string(index) +
            "'" + (index % 5 == 0 ? " x" + std::to_string(index) + "='u'" : "");
    // The internal subset defines the entity the values refer to. The two a19 attributes share a
    // local name and differ in namespace, so matching by local name alone would mix them up.
    const std::string xml = "<!DOCTYPE t:wide [<!ENTITY e 'entity'>]><t:wide xmlns:t='urn:test' xmlns:o='urn:other'" +
        attributes + " t:a19='v19' o:a19='o'/>";
    auto wide = parse(TestWide::staticClass(), xml);
    ASSERT_TRUE(wide);
    // A separate parse of the same text supplies the reference values for the loop.
    const auto element = SynXMLElement::initWithXMLString(xml);
    for (int index = 0; index < 20; ++index) {
        const std::string name = (index == 19 ? "t:a" : "a") + std::to_string(index);
        EXPECT_EQ(wide->stringValueForAttribute(name), element->attributeForName(name)->stringValue()) << name;
        EXPECT_TRUE(wide->stringValueForAttribute(name)->ends_with(std::to_string(index))) << name;
    }
    EXPECT_EQ(wide->attributes().size(), 20u);
    std::vector<std::string> unknown;
    for (const auto& node : wide->unknownAttributes())
        unknown.push_back(node->name());
    // Unknown attributes keep document order: the loop above counts down, hence x15 first, and
    // o:a19 was appended last.
    EXPECT_EQ(unknown, (std::vector<std::string>{"x15", "x10", "x5", "x0", "o:a19"}));
}

TEST(SynObject, NamesOfAtomAndUndeclaredPrefixes)
{
    auto parent = SynObject::makeObject<TestParent>();
    // The root writes these bindings as its declarations. The title then needs no prefix, while
    // nowhere has no binding here and gets none in the output.
    parent->setNamespaces(SynStringDictionary{{"t", "urn:test"}, {"", std::string(SynNamespaces::Atom.uri)}});
    auto title = SynObject::makeObject<TestAtomTitle>();
    title->setContentStringValue("T");
    parent->setObjectForExtensionClass(title, TestAtomTitle::staticClass());
    parent->setObjectForExtensionClass(SynObject::makeObject<TestUndeclared>(), TestUndeclared::staticClass());
    EXPECT_EQ(title->elementName(), "title");
    EXPECT_EQ(written(*parent),
        "<t:parent xmlns:t=\"urn:test\" xmlns=\"http://www.w3.org/2005/Atom\"><title>T</title><nowhere:thing/>"
        "</t:parent>");
    // Equal text alone does not prove the binding, so the output is parsed again and the
    // unprefixed title must resolve to the Atom URI.
    auto reparsed = SynXMLElement::initWithXMLString(written(*parent));
    EXPECT_EQ(reparsed->childAtIndex(0)->URI(), SynNamespaces::Atom.uri);
    // An object of a class that names no element is written under its class name.
    EXPECT_EQ(written(*SynObject::objectOfClass(SynObject::staticClass())), "<SynObject/>");
}

TEST(SynObject, ExtensionStore)
{
    auto parent = SynObject::makeObject<TestParent>();
    // An empty list is stored as such: the single-object accessor finds nothing, while the list
    // accessor returns a list of size zero. That differs from the missing entry at the end of this
    // test.
    parent->setObjectsForExtensionClass(std::vector<std::shared_ptr<SynExtensionObject>>{}, TestChild::staticClass());
    EXPECT_FALSE(parent->objectForExtensionClass(TestChild::staticClass()));
    ASSERT_TRUE(parent->objectsForExtensionClass(TestChild::staticClass()));
    EXPECT_TRUE(parent->objectsForExtensionClass(TestChild::staticClass())->empty());

    auto first = TestChild::object();
    // The value comes first and the attribute name second, so this sets x to a. Both objects get
    // the same content, which matters for the removal below.
    first->setStringValueForAttribute("a", "x");
    auto second = TestChild::object();
    second->setStringValueForAttribute("a", "x");
    auto other = SynObject::makeObject<TestParent>();
    other->addObjectForExtensionClass(first, TestChild::staticClass());
    other->addObjectForExtensionClass(second, TestChild::staticClass());
    EXPECT_EQ(other->objectsForExtensionClass(TestChild::staticClass())->size(), 2u);
    // Removal goes by equality and not by identity: passing first takes second out too, and the
    // list goes from two to none.
    other->removeObjectForExtensionClass(*first, TestChild::staticClass());
    EXPECT_TRUE(other->objectsForExtensionClass(TestChild::staticClass())->empty());
    // Setting null deletes the entry itself, so even the empty list is gone.
    other->setObjectForExtensionClass(nullptr, TestChild::staticClass());
    EXPECT_FALSE(other->objectsForExtensionClass(TestChild::staticClass()));
}

TEST(SynObject, BooleanAttributes)
{
    auto object = TestChild::object();
    // Puts an attribute in place first, so that the next call can be seen to remove it.
    object->setStringValueForAttribute("x", "f");
    // The arguments are value, default and name. A value equal to its default removes the
    // attribute; one that differs is written as text, as the second call shows.
    object->setBoolValue(false, false, "f");
    EXPECT_FALSE(object->stringValueForAttribute("f"));
    object->setBoolValue(false, true, "f");
    EXPECT_EQ(object->stringValueForAttribute("f"), "false");
    struct Case {
        const char* value;
        bool withDefaultYes;
        bool withDefaultNo;
    };
    // The columns are the results with default true and default false. Equal columns mean the text
    // was recognised, whatever its case; differing columns, as for yes and for false with a
    // leading space, mean the default came back.
    const Case cases[] = {{"FALSE", false, false}, {" false", true, false}, {"TRUE", true, true}, {"yes", true, false}};
    for (const Case& c : cases) {
        object->setStringValueForAttribute(c.value, "f");
        EXPECT_EQ(object->boolValueForAttribute("f", true), c.withDefaultYes) << c.value;
        EXPECT_EQ(object->boolValueForAttribute("f", false), c.withDefaultNo) << c.value;
    }
}

TEST(SynObject, EqualityAndCopies)
{
    // The two documents differ in their default namespace, a comment and an unknown element and
    // still compare equal, so isEqual leaves namespace declarations and unknown nodes out.
    auto a = parse(TestParent::staticClass(), parentXML("<t:child a='1'/><!-- one -->"));
    auto b = parse(TestParent::staticClass(), "<t:parent xmlns:t='urn:test'><t:child a='1'/><t:unknown/></t:parent>");
    EXPECT_TRUE(a->isEqual(*b));
    auto child = TestChild::object();
    child->setStringValueForAttribute("1", "a");
    auto subclass = TestChildSubclass::object();
    subclass->setStringValueForAttribute("1", "a");
    // A TestChild accepts an equal object of a subclass, but the subclass object does not accept a
    // plain TestChild. The receiver's class decides, so isEqual is not symmetric.
    EXPECT_TRUE(child->isEqual(*subclass));
    EXPECT_FALSE(subclass->isEqual(*child));

    a->setUserData(42);
    auto copy = std::static_pointer_cast<SynObject>(a->objectForExtension<TestChild>()->copy());
    EXPECT_EQ(copy->parent(), nullptr);
    auto whole = std::static_pointer_cast<SynObject>(a->copy());
    // User data stays behind in a copy, while the unknown comment is carried over, as the equal
    // written text below shows.
    EXPECT_FALSE(whole->userData().has_value());
    EXPECT_TRUE(whole->isEqual(*a));
    EXPECT_EQ(written(*whole), written(*a));
    auto described = child->description();
    // Ten characters are the nine of the class name and a space; the attribute part is searched
    // for separately, as name and then value.
    EXPECT_EQ(described.substr(0, 10), "TestChild ");
    EXPECT_NE(described.find(": {a:1}"), std::string::npos) << described;
    EXPECT_NE(a->description().find("extensions:(t:child)"), std::string::npos);
}

// Outside data may repeat a child its class expects once: that is logged
// and the child stays unknown, under the default assertion mode too.
TEST(SynObject, RepeatedSingleChildIsLoggedNotAsserted)
{
    // In this mode a failed assertion would end the process, so reaching the checks below is part
    // of the proof; under another mode they would prove less.
    ASSERT_EQ(os::assertionMode(), os::AssertionMode::Abort);
    os::LogCapture log;
    auto holder = std::static_pointer_cast<TestOnce>(
        parse(TestOnce::staticClass(), "<t:holder xmlns:t='urn:test'><t:once/><t:once/></t:holder>"));
    EXPECT_FALSE(holder->once);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(holder->unknownChildren().size(), 2u);
    auto single = std::static_pointer_cast<TestOnce>(
        parse(TestOnce::staticClass(), "<t:holder xmlns:t='urn:test'><t:once/></t:holder>"));
    EXPECT_TRUE(single->once);
}

TEST(SynObject, ContentOfAClassWithoutItIsAProgrammingError)
{
    // Records the failure instead of letting it end the process, so it must exist before the call.
    os::AssertionCapture capture;
    TestChild::object()->setContentStringValue("x");
    ASSERT_EQ(capture.failures().size(), 1u);
    EXPECT_NE(capture.failures()[0].expression.find("TestChild setting undeclared content value"), std::string::npos);
}

TEST(SynObject, TwoThreadsParseAtOnce)
{
    std::string xml = parentXML("<t:child a='1'/><t:child a='2'/><t:text>x</t:text><t:xml><t:r/></t:xml>");
    // Captures xml by reference and runs on both threads, so xml must stay unchanged and both
    // joins must come before it goes out of scope.
    auto work = [&] {
        for (int k = 0; k < 200; ++k) {
            auto parsed = parse(TestParent::staticClass(), xml);
            // Both sides are serialised from the parsed object, so the single quotes of the input
            // do not matter.
            EXPECT_EQ(written(*parsed), parsed->XMLElement()->XMLString());
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
}

// --- Registry, with stand-ins for the entry base, feed base and service ---

class TestEntryBase : public SynObject {
    SYN_CLASS(TestEntryBase)
};
class TestVideoEntry : public TestEntryBase {
    SYN_CLASS(TestVideoEntry)
};
// Declares a kind attribute value besides its kind, so gd:kind='rating' can select it without a
// category.
class TestRatingEntry : public TestEntryBase {
    SYN_CLASS(TestRatingEntry)
};
// Declares no kind, so the fixture registers it under a scheme given by hand.
class TestSchemeEntry : public TestEntryBase {
    SYN_CLASS(TestSchemeEntry)
};
class TestFeedBase : public SynObject {
    SYN_CLASS(TestFeedBase)
public:
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override
    {
        SynObject::initWithXMLElement(element, parent);
        // No class is given, so an entry that selects none itself takes the defaultClassForEntries
        // of the feed's class: TestEntryBase in a plain feed, TestVideoEntry in a TestVideoFeed.
        entries = objectOrArrayForChildrenOfElement(*element, "entry", std::string(SynNamespaces::Atom.uri), nullptr);
    }
    std::vector<std::shared_ptr<SynObject>> entries;
};
class TestVideoFeed : public TestFeedBase {
    SYN_CLASS(TestVideoFeed)
};
class TestService : public SynObject {
    SYN_CLASS(TestService)
};

// TestVideoEntry and TestVideoFeed can share the kind urn:test#video because they are registered
// in separate maps, Entry and Feed.
SYN_DEFINE_CLASS(TestEntryBase, SynObject, {})
SYN_DEFINE_CLASS(TestVideoEntry, TestEntryBase, {.standardKind = "urn:test#video", .registersKind = true})
SYN_DEFINE_CLASS(TestRatingEntry, TestEntryBase,
    {.standardKind = "urn:test#rating", .standardKindAttributeValue = "rating", .registersKind = true})
SYN_DEFINE_CLASS(TestSchemeEntry, TestEntryBase, {})
SYN_DEFINE_CLASS(TestFeedBase, SynObject, {.defaultClassForEntries = &TestEntryBase::staticClass})
SYN_DEFINE_CLASS(TestVideoFeed, TestFeedBase,
    {.standardKind = "urn:test#video", .registersKind = true, .defaultClassForEntries = &TestVideoEntry::staticClass})
SYN_DEFINE_CLASS(TestService, SynObject, {})

class SynClassRegistryTest : public testing::Test {
protected:
    // The base and service classes answer for elements that no registration matches.
    // registerKindClass takes the term from the class definition, whereas TestSchemeEntry passes
    // its scheme and no term, which then matches a category with or without one.
    SynClassRegistryTest()
    {
        registry.setEntryBaseClass(TestEntryBase::staticClass());
        registry.setFeedBaseClass(TestFeedBase::staticClass());
        registry.setServiceDocumentClass(TestService::staticClass());
        registry.registerKindClass(TestVideoEntry::staticClass(), SynClassRegistry::Map::Entry);
        registry.registerKindClass(TestRatingEntry::staticClass(), SynClassRegistry::Map::Entry);
        registry.registerClass(
            TestSchemeEntry::staticClass(), SynClassRegistry::Map::Entry, std::string("urn:scheme"), std::nullopt);
        registry.registerKindClass(TestVideoFeed::staticClass(), SynClassRegistry::Map::Feed);
    }

    // Returns the chosen class, or null, without building an object; the tests compare class
    // addresses.
    const SynClass* classOf(std::string_view xml, const SynClass& receiver = SynObject::staticClass())
    {
        auto element = SynXMLElement::initWithXMLString(xml);
        return SynObject::objectClassForXMLElement(receiver, *element);
    }

    // Declared before scope, which refers to it: members are destroyed in reverse order, so the
    // registry outlives the scope.
    SynClassRegistry registry;
    SynClassRegistryScope scope{registry};
};

// Stops before the closing bracket, so that a test can add attributes and must close the tag
// itself.
constexpr std::string_view EntryOpen =
    "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:gd='http://schemas.vesperine.org/feed/2012'";

TEST_F(SynClassRegistryTest, ChoosesEntryClasses)
{
    std::string kindCategory = "<category scheme='" + SynNamespaces::KindScheme + "' term='urn:test#video'/>";
    // The attribute says rating and the category says video; the attribute wins. Without it, in
    // the next check, the category decides.
    EXPECT_EQ(classOf(std::string(EntryOpen) + " gd:kind='rating'>" + kindCategory + "</entry>"),
        &TestRatingEntry::staticClass());
    EXPECT_EQ(classOf(std::string(EntryOpen) + ">" + kindCategory + "</entry>"), &TestVideoEntry::staticClass());
    EXPECT_EQ(
        classOf(std::string(EntryOpen) + "><category scheme='urn:scheme'/></entry>"), &TestSchemeEntry::staticClass());
    EXPECT_EQ(classOf(std::string(EntryOpen) + "><category scheme='urn:scheme' term='t'/></entry>"),
        &TestSchemeEntry::staticClass());
    EXPECT_EQ(classOf(std::string(EntryOpen) + "/>"), &TestEntryBase::staticClass());
    EXPECT_EQ(classOf("<service/>"), &TestService::staticClass());
    // An element that is neither an entry, a feed nor a service document gets null and no fallback
    // class.
    EXPECT_EQ(classOf("<other/>"), nullptr);
}

TEST_F(SynClassRegistryTest, UnknownFeedsAndTheirEntries)
{
    auto feed = std::static_pointer_cast<TestFeedBase>(parse(*classOf("<feed xmlns='http://www.w3.org/2005/Atom'/>"),
        "<feed xmlns='http://www.w3.org/2005/Atom'><entry/><entry/></feed>"));
    EXPECT_EQ(&feed->synClass(), &TestFeedBase::staticClass());
    ASSERT_EQ(feed->entries.size(), 2u);
    EXPECT_EQ(&feed->entries[0]->synClass(), &TestEntryBase::staticClass());

    // The entry has no category of its own, so its class comes from the default that TestVideoFeed
    // declares.
    std::string videoFeed = "<feed xmlns='http://www.w3.org/2005/Atom'><category scheme='" + SynNamespaces::KindScheme +
        "' term='urn:test#video'/><entry/></feed>";
    auto video = std::static_pointer_cast<TestFeedBase>(parse(*classOf(videoFeed), videoFeed));
    EXPECT_EQ(&video->synClass(), &TestVideoFeed::staticClass());
    EXPECT_EQ(&video->entries.at(0)->synClass(), &TestVideoEntry::staticClass());
}

TEST_F(SynClassRegistryTest, ConflictingRegistrationsAreReported)
{
    os::AssertionCapture capture;
    // TestVideoEntry already holds this scheme and term. The message names the newcomer first and
    // the holder second.
    registry.registerClass(TestRatingEntry::staticClass(), SynClassRegistry::Map::Entry, SynNamespaces::KindScheme,
        std::string("urn:test#video"));
    ASSERT_EQ(capture.failures().size(), 1u);
    EXPECT_NE(capture.failures()[0].expression.find("TestRatingEntry registration conflicts with TestVideoEntry"),
        std::string::npos);
}

TEST_F(SynClassRegistryTest, SurrogatesReplaceClassesBelowTheRoot)
{
    // The bare entry would become a TestVideoEntry through the feed's default; the map then puts
    // TestRatingEntry in its place, so surrogates apply to a default class too.
    auto surrogates = std::make_shared<SynSurrogates>();
    (*surrogates)[&TestVideoEntry::staticClass()] = &TestRatingEntry::staticClass();
    std::string videoFeed = "<feed xmlns='http://www.w3.org/2005/Atom'><category scheme='" + SynNamespaces::KindScheme +
        "' term='urn:test#video'/><entry/></feed>";
    auto element = SynXMLElement::initWithXMLString(videoFeed);
    auto feed = std::static_pointer_cast<TestFeedBase>(
        SynObject::objectWithXMLElement(TestVideoFeed::staticClass(), element, std::nullopt, surrogates, false));
    EXPECT_EQ(&feed->entries.at(0)->synClass(), &TestRatingEntry::staticClass());
}

// Every class of the family passes the round trip of the registered
// classes (feed_round_trip_test.h).
class TestFamilyRoundTrip : public testing::TestWithParam<const SynClass*> { };

TEST_P(TestFamilyRoundTrip, WritesParsesBackEqualAndWritesTheSameText)
{
    // Binds the prefixes these classes write, so that their output can be matched by namespace
    // when it is parsed back.
    SynStringDictionary namespaces{{"t", "urn:test"}, {"", std::string(SynNamespaces::Atom.uri)}};
    expectRoundTrip(*GetParam(), namespaces);
}

// The lambda makes the class name the test's suffix. GoogleTest requires suffixes to be unique and
// made of letters, digits or underscores, so a class may be listed once.
INSTANTIATE_TEST_SUITE_P(SynObject, TestFamilyRoundTrip,
    testing::Values(&TestChild::staticClass(), &TestChildSubclass::staticClass(), &TestContent::staticClass(),
        &TestXML::staticClass(), &TestAtomTitle::staticClass(), &TestParent::staticClass(), &TestOuter::staticClass()),
    [](const auto& info) { return info.param->name(); });

}
