/*
 * Checks an upload entry from both ends: the XML it produces and the upload fields that stay
 * outside that XML. The first test builds a full entry through a shared helper and queries its
 * document by XPath, counting nodes so that stray elements or attributes show up too. The second
 * covers missing parts, the presence-only flags and the three states of the duration.
 */
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/video/SynEntryVideoSiteUpload.h"
#include "clients/feed/video/SynVideoSiteConstants.h"

#include <gtest/gtest.h>

namespace {

// The upload as the movie share screen builds it.
std::shared_ptr<SynEntryVideoSiteUpload> shareScreenUpload()
{
    // The template argument makes the video site's own group, which setIsPrivate and the upload
    // factory below need.
    auto group = SynMediaGroup::mediaGroup<SynVideoSiteMediaGroup>();
    group->setMediaTitle(SynMediaTitle::textConstructWithString("Vesperine"));
    auto category = SynMediaCategory::mediaCategoryWithString("Entertainment");
    category->setScheme(SynVideoSiteConstants::categoryScheme());
    group->setMediaDescription(SynMediaDescription::textConstructWithString("My face http://vesperine.example"));
    group->addMediaCategory(category);
    // Untidy on purpose: the pieces are " a", " ", "b", "" and "c ", of which a, b and c remain
    // after trimming.
    group->setMediaKeywords(SynMediaKeywords::keywordsWithString(" a, ,b,,c "));
    group->setIsPrivate(true);
    auto movie = std::make_shared<const os::Bytes>(1024, uint8_t{0x42});
    return SynEntryVideoSiteUpload::uploadEntryWithMediaGroup(group, movie, "video/mov", "rs_movie.mov");
}

TEST(SynEntryVideoSiteUpload, WritesTheGroupAndNothingElse)
{
    auto entry = shareScreenUpload();
    auto document = entry->XMLDocument();
    ASSERT_TRUE(document);
    // Matched by namespace, in any order of the children.
    const SynXPathNamespaces ns{{"atom", std::string(SynNamespaces::Atom.uri)},
        {"media", std::string(SynNamespaces::MediaRSS.uri)}, {"yt", std::string(SynNamespaces::VideoSite.uri)}};
    auto nodes = [&](const std::string& path) {
        auto found = document->nodesForXPath(path, &ns);
        return found ? *found : std::vector<std::shared_ptr<SynXMLNode>>();
    };
    auto count = [&](const std::string& path) { return nodes(path).size(); };
    auto text = [&](const std::string& path) {
        auto found = nodes(path);
        // A value comes back only for exactly one match, so each text check below also fails on a
        // duplicate element.
        return found.size() == 1 ? found[0]->stringValue() : std::nullopt;
    };
    EXPECT_EQ(count("/atom:entry"), 1u);
    EXPECT_EQ(count("/atom:entry/*"), 1u);
    // XPath does not count namespace declarations as attributes, so the declarations tested
    // further down do not disturb this zero.
    EXPECT_EQ(count("/atom:entry/@*"), 0u);
    // Title, description, category, keywords and the private flag.
    EXPECT_EQ(count("/atom:entry/media:group/*"), 5u);
    EXPECT_EQ(text("/atom:entry/media:group/media:title"), "Vesperine");
    EXPECT_EQ(text("/atom:entry/media:group/media:description"), "My face http://vesperine.example");
    EXPECT_EQ(text("/atom:entry/media:group/media:category"), "Entertainment");
    EXPECT_EQ(text("/atom:entry/media:group/media:category/@scheme"),
        std::string(SynNamespaces::VideoSite.uri) + "/categories.cat");
    EXPECT_EQ(text("/atom:entry/media:group/media:keywords"), "a, b, c");
    EXPECT_EQ(count("/atom:entry/media:group/yt:private"), 1u);
    // The flag is expressed by the element's presence alone, so it must have no text or children.
    EXPECT_EQ(count("/atom:entry/media:group/yt:private/node()"), 0u);
    // The one attribute is the category's scheme.
    EXPECT_EQ(count("/atom:entry/media:group/*/@*"), 1u);

    // The eight declarations on the entry, and only there.
    auto root = document->rootElement();
    SynStringDictionary declared;
    for (const auto& declaration : root->namespaces())
        declared.set(declaration->name(), declaration->stringValue().value_or(""));
    EXPECT_EQ(declared, SynVideoSiteConstants::videoSiteNamespaces());
    EXPECT_EQ(SynVideoSiteConstants::videoSiteNamespaces().size(), 8u);
    // The path selects descendants of the entry, not the entry itself, which does carry
    // declarations.
    for (const auto& node : nodes("/atom:entry//*")) {
        // ASSERT leaves the test on a mismatch, so the cast below is reached only for elements.
        ASSERT_EQ(node->kind(), SynXMLNode::Kind::Element);
        EXPECT_TRUE(static_cast<const SynXMLElement&>(*node).namespaces().empty()) << node->name();
    }

    EXPECT_EQ(entry->uploadMIMEType(), "video/mov");
    EXPECT_EQ(entry->uploadSlug(), "rs_movie.mov");
    EXPECT_EQ(entry->uploadData()->size(), 1024u);
    EXPECT_EQ(entry->serviceVersion(), "2.0");
}

TEST(SynEntryVideoSiteUpload, FlagsAndEmptyParts)
{
    // The typed null handle selects the file overload; the null group must leave no group element
    // behind.
    auto entry = SynEntryVideoSiteUpload::uploadEntryWithMediaGroup(
        nullptr, std::shared_ptr<os::FileHandle>(), std::nullopt, std::nullopt);
    EXPECT_EQ(entry->XMLElement()->XMLString().value().find("group"), std::string::npos);
    entry->setIsIncomplete(true);
    EXPECT_NE(entry->XMLElement()->XMLString().value().find("<yt:incomplete/>"), std::string::npos);

    auto group = SynMediaGroup::mediaGroup<SynVideoSiteMediaGroup>();
    group->setIsPrivate(false);
    EXPECT_TRUE(group->extensions().empty());
    group->setIsPrivate(true);
    // Setting the flag twice must still leave a single element.
    group->setIsPrivate(true);
    EXPECT_EQ(group->objectsForExtension<SynVideoSitePrivate>().size(), 1u);
    group->setDuration(95);
    std::string xml = group->XMLElement()->XMLString().value();
    EXPECT_NE(xml.find("<yt:duration seconds=\"95\"/>"), std::string::npos) << xml;
    EXPECT_EQ(group->duration(), 95);
    // A duration element whose value is no integer reads as 0, while a removed one, below, reads
    // as nullopt.
    group->setObjectForExtensionClass(
        SynVideoSiteDuration::valueWithString("long"), SynVideoSiteDuration::staticClass());
    EXPECT_EQ(group->duration(), 0);
    group->setDuration(std::nullopt);
    EXPECT_EQ(group->duration(), std::nullopt);
}

}
