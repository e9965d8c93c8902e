/*
 * Checks feeds through small XML documents: parsing and writing, copying and equality, which feed
 * owns an entry, and how long parsed objects live. Most tests build their input with feedXML and
 * hand it to parsedFeed, which picks the feed class from the root element as the registry sees it.
 * The last test applies the same path to access rule feeds and also builds a rule in code.
 */
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynEntryACL.h"
#include "clients/feed/SynFeedLink.h"
#include "clients/feed/SynNamespaces.h"

#include "os/core/assertion.h"

#include <gtest/gtest.h>

namespace {

// Atom is the default namespace, so test bodies write entry and title without a prefix, and gd and
// openSearch are bound for everything inside.
const std::string FeedOpen = "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:gd='" +
    std::string(SynNamespaces::Common.uri) + "' xmlns:openSearch='" + std::string(SynNamespaces::OpenSearch.uri) + "'>";

std::string feedXML(std::string_view body)
{
    return FeedOpen + std::string(body) + "</feed>";
}

// The feed of the class the registry chooses for the document's root.
std::shared_ptr<SynFeedBase> parsedFeed(const std::string& xml)
{
    // The classes have to be registered before one can be chosen for the root. This runs on every
    // parse, so repeated registration must be harmless.
    registerFeedClasses();
    // The text is parsed twice: here only to choose the class, then again by the feed, which keeps
    // its own document.
    auto root = SynXMLElement::initWithXMLString(xml);
    const SynClass* cls = root ? SynObject::objectClassForXMLElement(SynObject::staticClass(), *root) : nullptr;
    return cls ? SynFeedBase::feedOfClassWithXMLData(*cls, xml) : nullptr;
}

// The first entry holds an element no class knows and the second only an id, so one input covers
// both kinds.
constexpr std::string_view TwoEntries = "<title>Videos</title><generator version='1'>G</generator>"
                                        "<openSearch:totalResults>2</openSearch:totalResults>"
                                        "<link rel='next' href='http://x/2'/>"
                                        "<entry><id>e1</id><unknown xmlns='urn:u'>kept</unknown></entry>"
                                        "<entry><id>e2</id></entry>";

TEST(SynFeedBase, EntriesOfAParsedFeed)
{
    auto one = parsedFeed(feedXML("<entry><id>only</id></entry>"));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->entries().size(), 1u);
    EXPECT_EQ(one->firstEntry()->identifier(), "only");
    EXPECT_EQ(one->firstEntry()->parent(), one.get());
    // With a single entry, index 1 is the first one out of range.
    EXPECT_EQ(one->entryAtIndex(1), nullptr);

    auto none = parsedFeed(feedXML("<title>t</title>"));
    ASSERT_TRUE(none);
    // A feed without entries is still a valid feed; its list is empty and lookups give null.
    EXPECT_TRUE(none->entries().empty());
    EXPECT_EQ(none->firstEntry(), nullptr);
    EXPECT_EQ(none->nextLink(), nullptr);

    auto two = parsedFeed(feedXML(TwoEntries));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->totalResults(), 2);
    EXPECT_EQ(two->generator()->contentStringValue(), "G");
    EXPECT_EQ(two->nextLink()->href(), "http://x/2");
    // Comparing pointers shows that the lookup returns the held entry and not a copy.
    EXPECT_EQ(two->entryForIdentifier("e2"), two->entryAtIndex(1));
    // Descriptors are compared by address, since staticClass() returns a reference to the class's
    // own descriptor. These entries carry no category, so they get the base class.
    EXPECT_EQ(&two->firstEntry()->synClass(), &SynEntryBase::staticClass());
    // Written back: generator after the feed's children, then the entries
    // with what nobody knew.
    std::string xml = two->XMLElement()->XMLString().value();
    EXPECT_LT(xml.find("<link"), xml.find("<generator"));
    EXPECT_LT(xml.find("<generator"), xml.find("<entry><id>e1</id><unknown"));

    // Text that is not XML and empty input both end in a null feed.
    EXPECT_EQ(SynFeedBase::feedWithXMLData("not XML"), nullptr);
    EXPECT_EQ(SynFeedBase::feedWithXMLData(""), nullptr);
}

// Every entry is claimed from the feed's children and the elements nobody
// knows between them stay, in document order, through a copy and a write.
TEST(SynFeedBase, ManyEntriesAmongUnknownElements)
{
    std::string body;
    // Each entry is followed by an unknown element with the same number, so a lost or misplaced
    // element shows up by its n.
    for (int k = 0; k < 300; ++k)
        body +=
            "<entry><id>e" + std::to_string(k) + "</id></entry><u:x xmlns:u='urn:u' n='" + std::to_string(k) + "'/>";
    auto feed = parsedFeed(feedXML("<u:first xmlns:u='urn:u'/><title>t</title>" + body));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 300u);
    EXPECT_EQ(feed->entryAtIndex(299)->identifier(), "e299");
    // The same checks run on a copy and then on the original, which also shows that copying left
    // the original's unknown elements in place.
    for (const auto& object : {std::static_pointer_cast<SynFeedBase>(feed->copy()), feed}) {
        const auto& unknown = object->unknownChildren();
        // One u:first element plus 300 numbered ones.
        ASSERT_EQ(unknown.size(), 301u);
        EXPECT_EQ(unknown.front()->name(), "u:first");
        // Index 0 is u:first, so the numbers lag by one: unknown[1] has n 0 and unknown[300] has n
        // 299.
        for (size_t k = 1; k < unknown.size(); ++k)
            ASSERT_EQ(unknown[k]->XMLString(), "<u:x xmlns:u=\"urn:u\" n=\"" + std::to_string(k - 1) + "\"/>");
    }
    std::string xml = feed->XMLElement()->XMLString().value();
    EXPECT_LT(xml.find("n=\"298\""), xml.find("n=\"299\""));
    // The search starts at the first entry, so it fails if any unknown element is written after
    // that point.
    EXPECT_EQ(xml.find("<u:x", xml.find("<entry")), std::string::npos) << "unknown elements come before the entries";
}

TEST(SynFeedBase, CopiesAndEquality)
{
    auto feed = parsedFeed(feedXML(TwoEntries));
    auto copy = std::static_pointer_cast<SynFeedBase>(feed->copy());
    ASSERT_EQ(copy->entries().size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        // Different pointers prove that the entries were copied, and the two checks below that
        // each set belongs to its own feed.
        EXPECT_NE(copy->entryAtIndex(k), feed->entryAtIndex(k));
        EXPECT_EQ(copy->entryAtIndex(k)->parent(), copy.get());
        EXPECT_EQ(feed->entryAtIndex(k)->parent(), feed.get());
    }
    EXPECT_TRUE(copy->isEqual(*feed));
    // Comparing the written text also covers the generator, which isEqual leaves out.
    EXPECT_EQ(copy->XMLElement()->XMLString(), feed->XMLElement()->XMLString());

    // The generator takes no part; the entries do.
    copy->setGenerator(nullptr);
    EXPECT_TRUE(copy->isEqual(*feed));
    // Only the copy's entry changes, so the feeds now differ in one identifier.
    copy->entryAtIndex(1)->setIdentifier("changed");
    EXPECT_FALSE(copy->isEqual(*feed));

    // A feed embedded in a gd:feedLink is copied with the link.
    auto link = SynFeedLink::feedLinkWithHref("http://x/f", false);
    link->setFeed(feed);
    auto linkCopy = std::static_pointer_cast<SynFeedLink>(link->copy());
    ASSERT_TRUE(linkCopy->feed());
    // The link's copy must hold a feed of its own, which is nevertheless equal to the first.
    EXPECT_NE(linkCopy->feed(), feed);
    EXPECT_TRUE(linkCopy->isEqual(*link));
}

TEST(SynFeedBase, AnEntryBelongsToOneFeed)
{
    auto first = parsedFeed(feedXML(TwoEntries));
    auto second = SynFeedBase::object();
    auto taken = first->firstEntry();
    {
        // Collects the reported assertions so that they can be inspected; the inner block limits
        // this to the two refused calls.
        os::AssertionCapture capture;
        second->addEntry(taken);
        second->setEntries({first->entryAtIndex(1)});
        // One report for each refused entry: one from addEntry and one from setEntries.
        ASSERT_EQ(capture.failures().size(), 2u);
        EXPECT_NE(capture.failures()[0].expression.find("use addEntryWithEntry: instead"), std::string::npos);
        EXPECT_NE(capture.failures()[1].expression.find("use setEntriesWithEntries: instead"), std::string::npos);
    }
    EXPECT_TRUE(second->entries().empty());
    // A refusal leaves the entry with the feed that had it.
    EXPECT_EQ(taken->parent(), first.get());

    // Entries already in this feed are accepted again; a copy is free.
    first->setEntries(first->entries());
    // The call above passes the feed its own list by reference, so this fails if setEntries
    // empties the list before reading it.
    EXPECT_EQ(first->entries().size(), 2u);
    second->addEntryWithEntry(*taken);
    EXPECT_EQ(second->firstEntry()->parent(), second.get());
    EXPECT_TRUE(second->firstEntry()->isEqual(*taken));
}

// The objects of a parse share one arena, which each of them keeps alive:
// an entry kept after its feed, the feed's document and every other entry
// are gone reads and writes all it was parsed with.
TEST(SynFeedBase, AKeptEntryIsReadAfterItsFeedIsGone)
{
    // Declared outside the block so that they outlive the feed.
    std::shared_ptr<SynEntryBase> kept;
    std::shared_ptr<SynObject> keptTitle;
    std::optional<std::string> written;
    {
        auto feed =
            parsedFeed(feedXML("<entry gd:etag='W/1'><id>e1</id><title>T</title>"
                               "<link rel='alternate' href='http://x/1'/><u:x xmlns:u='urn:u'>kept</u:x></entry>"
                               "<entry><id>e2</id></entry>"));
        ASSERT_TRUE(feed);
        kept = feed->firstEntry();
        keptTitle = kept->objectForExtension<SynAtomTitle>();
        written = kept->XMLElement()->XMLString();
        // Makes sure the written text holds the unknown element; otherwise the comparison after
        // the block could succeed with that element missing from both sides.
        ASSERT_NE(written.value_or("").find("<u:x xmlns:u=\"urn:u\">kept</u:x>"), std::string::npos);
    }
    // The feed is gone, so the entry must no longer point to it as its parent.
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->identifier(), "e1");
    EXPECT_EQ(kept->ETag(), "W/1");
    EXPECT_EQ(kept->alternateLink()->href(), "http://x/1");
    ASSERT_EQ(kept->unknownChildren().size(), 1u);
    EXPECT_EQ(kept->unknownChildren()[0]->stringValue(), "kept");
    EXPECT_EQ(kept->XMLElement()->XMLString(), written);
    // A child kept alone outlives its entry as well.
    kept.reset();
    // The title is now the only object of the parse still held by the test, and its text must
    // still be readable.
    EXPECT_EQ(keptTitle->contentStringValue(), "T");
    EXPECT_EQ(keptTitle->parent(), nullptr);
}

// The feed service gathers the pages of a feed: entries leave their own
// parsed feed, which is then released, and live on in the first one.
TEST(SynFeedBase, EntriesMovedOutOfAReleasedFeedStayValid)
{
    auto gathered = parsedFeed(feedXML("<entry><id>page 1</id></entry>"));
    {
        auto page = parsedFeed(feedXML(TwoEntries));
        for (const auto& entry : page->entries()) {
            // Clearing the parent is what makes addEntry accept the entry. It does not alter the
            // page's own list, so the loop over that list stays valid, and both feeds share the
            // entry until the page is released.
            entry->setParent(nullptr);
            gathered->addEntry(entry);
        }
    }
    // One entry from the first page and two from the second.
    ASSERT_EQ(gathered->entries().size(), 3u);
    std::string xml = gathered->XMLElement()->XMLString().value();
    // The unknown element has to be written in full even though the feed it was parsed with no
    // longer exists.
    EXPECT_NE(xml.find("<entry><id>e1</id><unknown xmlns=\"urn:u\">kept</unknown></entry>"), std::string::npos) << xml;
    EXPECT_TRUE(gathered->copy()->isEqual(*gathered));
}

TEST(SynFeedACL, AccessRuleFeedsAndEntries)
{
    const std::string acl = std::string(SynNamespaces::AccessControl.uri);
    // This kind category is what makes the registry choose the access rule feed class for the
    // root.
    const std::string kind = "<category scheme='" + SynNamespaces::KindScheme + "' term='" + acl + "#accessRule'/>";
    auto feed = parsedFeed(feedXML(kind + "<entry xmlns:gAcl='" + acl +
        "'><gAcl:withKey key='k'><gAcl:role value='reader'/></gAcl:withKey>"
        "<gAcl:additionalRole value='a'/><gAcl:additionalRole value='b'/></entry>"));
    ASSERT_TRUE(feed);
    EXPECT_EQ(&feed->synClass(), &SynFeedACL::staticClass());
    // The entry has no category of its own, so its class can only come from the feed.
    auto rule = std::dynamic_pointer_cast<SynEntryACL>(feed->firstEntry());
    ASSERT_TRUE(rule);
    // The role lies inside withKey, so the rule itself has none and it is reached through
    // keyedRole().
    EXPECT_EQ(rule->role(), nullptr);
    EXPECT_EQ(rule->keyedRole()->role()->value(), "reader");
    EXPECT_EQ(rule->additionalRoles().size(), 2u);

    auto made = SynEntryACL::ACLEntryWithScope(
        SynACLScope::scopeWithType("user", "a@example.org"), SynACLRole::roleWithValue("writer"));
    std::string xml = made->XMLElement()->XMLString().value();
    // Only the opening tag is searched, so a declaration placed on a child element would not
    // count.
    std::string entryTag = xml.substr(0, xml.find('>'));
    for (const auto& [prefix, uri] : SynEntryACL::ACLNamespaces()) {
        // An empty prefix gives xmlns="..." and the prefix gAcl gives xmlns:gAcl="...".
        std::string declaration = (prefix.empty() ? "xmlns" : "xmlns:" + prefix) + "=\"" + uri + "\"";
        EXPECT_NE(entryTag.find(declaration), std::string::npos) << declaration << " in " << entryTag;
    }
    EXPECT_NE(xml.find("<gAcl:scope type=\"user\" value=\"a@example.org\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<gAcl:role value=\"writer\"/>"), std::string::npos) << xml;
    // A feed made in code has to declare the same namespaces as the entries it will hold.
    EXPECT_EQ(SynFeedACL::ACLFeed()->namespaces(), SynEntryACL::ACLNamespaces());
}

}
