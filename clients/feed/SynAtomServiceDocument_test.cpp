/*
 * Checks that a parsed service document becomes the right tree of objects and that it is written
 * back under the right name. Both tests get their parsed input from one helper, which wraps a body
 * in a root element declaring the AtomPub and Atom namespaces, looks up the class for that root
 * and builds the object from it.
 */
#include "clients/feed/SynAtomServiceDocument.h"
#include "clients/feed/SynClassRegistry.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<SynAtomServiceDocument> parsedService(std::string_view body)
{
    // The lookup below finds the service class by the root's name through the registry, so
    // registration has to come first. It runs on each call, so it must bear being repeated.
    registerFeedClasses();
    auto document = SynXMLDocument::initWithData("<service xmlns='http://www.w3.org/2007/app' "
                                                 "xmlns:atom='http://www.w3.org/2005/Atom'>" +
        std::string(body) + "</service>");
    auto root = document->rootElement();
    // The static cast at the end does no check of its own and relies on this class.
    const SynClass* cls = SynObject::objectClassForXMLElement(SynObject::staticClass(), *root);
    EXPECT_EQ(cls, &SynAtomServiceDocument::staticClass());
    return std::static_pointer_cast<SynAtomServiceDocument>(
        SynObject::objectWithXMLElement(*cls, root, std::nullopt, nullptr, false));
}

TEST(SynAtomServiceDocument, WorkspacesCollectionsAndAccepts)
{
    // The second, empty workspace shows that the primary one is the first, and the upper-case
    // 'YES' that letter case is ignored.
    auto service = parsedService("<workspace><atom:title>First</atom:title>"
                                 "<collection href='h'><accept>image/png</accept><accept>image/*</accept>"
                                 "<accept>video/mp4</accept><categories fixed='YES' scheme='s'>"
                                 "<atom:category term='t'/></categories></collection></workspace>"
                                 "<workspace/>");
    EXPECT_EQ(service->workspaces().size(), 2u);
    auto primary = service->primaryWorkspace();
    EXPECT_EQ(primary->title()->stringValue(), "First");
    auto collection = primary->primaryCollection();
    EXPECT_EQ(collection->href(), "h");
    EXPECT_EQ(collection->serviceAcceptStrings(), (std::vector<std::string>{"image/png", "image/*", "video/mp4"}));
    EXPECT_TRUE(collection->categoryGroup()->isFixed());
    EXPECT_EQ(collection->categoryGroup()->categories().size(), 1u);
    EXPECT_FALSE(parsedService("")->primaryWorkspace());

    collection->setServiceAcceptStrings({});
    EXPECT_TRUE(collection->serviceAcceptStrings().empty());
    // Clearing the flag must remove the attribute, not write "no".
    collection->categoryGroup()->setIsFixed(false);
    EXPECT_FALSE(collection->categoryGroup()->stringValueForAttribute("fixed"));
}

TEST(SynAtomServiceDocument, WrittenUnderItsNameOrItsClass)
{
    // An object built in code has no element name, so its class name appears, while the version
    // comes from the class definition's default.
    auto made = SynAtomServiceDocument::object();
    EXPECT_EQ(made->XMLElement()->XMLString(), "<SynAtomServiceDocument/>");
    EXPECT_EQ(made->serviceVersion(), "2.0");
    auto parsed = parsedService("<workspace/>");
    // A parsed object keeps its root name and both namespace declarations, even the atom prefix
    // that nothing in the body uses.
    EXPECT_EQ(parsed->XMLElement()->XMLString(),
        "<service xmlns=\"http://www.w3.org/2007/app\" xmlns:atom=\"http://www.w3.org/2005/Atom\"><workspace/>"
        "</service>");
}

}
