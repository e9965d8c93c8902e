/*
 * Tests the entry base class through its public interface: upload bodies, upload fields, kinds,
 * flags, named links and embedded entries. Most upload tests start from movieEntry() and change
 * one thing at a time, then use bodyOf() to collect the result, stream text, length and headers of
 * one generated body. SynEntryACL stands in where a class with a kind is needed, since the plain
 * base has none.
 */
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynEntryACL.h"
#include "clients/feed/SynNamespaces.h"

#include "os/data/sandbox.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const os::Bytes> bytes(std::string_view text)
{
    return std::make_shared<const os::Bytes>(text.begin(), text.end());
}

// Opens the stream and reads until a count of 0. The seven-byte buffer forces many short reads, so
// a multipart body is also read across the borders between its pieces.
std::string readAll(os::InputStream& stream)
{
    std::string all;
    uint8_t buffer[7];
    stream.open();
    while (int64_t count = stream.read(buffer, sizeof buffer))
        all.append(buffer, buffer + count);
    return all;
}

struct Body {
    bool made = false;
    std::string text;
    uint64_t length = 0;
    SynStringDictionary headers;
};

// When no body is made the stream stays null, so text is empty and length 0.
Body bodyOf(const SynEntryBase& entry)
{
    Body body;
    std::shared_ptr<os::InputStream> stream;
    body.made = entry.generateContentInputStream(&stream, &body.length, &body.headers);
    if (stream)
        body.text = readAll(*stream);
    return body;
}

std::shared_ptr<SynEntryBase> movieEntry()
{
    auto entry = SynEntryBase::entry();
    entry->setTitleWithString("Movie");
    // The media contains a complete delimiter line for "END_OF_PART"; with that boundary a reader
    // would end the part in the middle of the media.
    entry->setUploadData(bytes("MOVIE\r\n--END_OF_PART\r\nBYTES"));
    entry->setUploadMIMEType("video/mov");
    entry->setUploadSlug("rs_movie.mov");
    return entry;
}

TEST(SynEntryBase, MultipartBodyOfEntryAndMedia)
{
    auto entry = movieEntry();
    Body body = bodyOf(*entry);
    ASSERT_TRUE(body.made);
    // The media holds "END_OF_PART", so the boundary is another.
    std::string boundary = body.headers.valueForKey("Content-Type").value_or("");
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // value begins with this prefix.
    ASSERT_EQ(boundary.rfind("multipart/related; boundary=\"END_OF_PART_", 0), 0u) << boundary;
    // Cuts after the opening quote, then drops the closing one, leaving the bare boundary for the
    // expected text.
    boundary = boundary.substr(boundary.find('"') + 1);
    boundary.pop_back();
    // Each delimiter starts with its own line break, the first included, and the last one ends in
    // "--". The media part's headers are expected in name order, Content-Transfer-Encoding before
    // Content-Type, although the entry passes them the other way round.
    const std::string expected = "\r\n--" + boundary +
        "\r\n"
        "Content-Type: application/atom+xml; charset=UTF-8\r\n\r\n" +
        entry->XMLElement()->XMLString().value() + "\r\n--" + boundary +
        "\r\n"
        "Content-Transfer-Encoding: binary\r\nContent-Type: video/mov\r\n\r\n"
        "MOVIE\r\n--END_OF_PART\r\nBYTES"
        "\r\n--" +
        boundary + "--\r\n";
    EXPECT_EQ(body.text, expected);
    EXPECT_EQ(body.length, expected.size());
    EXPECT_EQ(body.headers,
        (SynStringDictionary{{"Content-Type", "multipart/related; boundary=\"" + boundary + "\""},
            {"MIME-Version", "1.0"}, {"Slug", "rs_movie.mov"}}));
    // The expected text is built from the entry's own XML, so it would match even if the title
    // were lost; this check rules that out.
    EXPECT_NE(body.text.find("<title>Movie</title>"), std::string::npos);

    entry->setShouldUploadDataOnly(true);
    Body dataOnly = bodyOf(*entry);
    EXPECT_TRUE(dataOnly.made);
    EXPECT_EQ(dataOnly.text, "MOVIE\r\n--END_OF_PART\r\nBYTES");
    EXPECT_EQ(dataOnly.length, dataOnly.text.size());
    EXPECT_EQ(dataOnly.headers, entry->contentHeaders());
}

TEST(SynEntryBase, NothingToUploadLeavesTheOutputsAlone)
{
    struct Case {
        const char* name;
        void (*change)(SynEntryBase&);
    };
    const Case cases[] = {
        {"no MIME type", [](SynEntryBase& entry) { entry.setUploadMIMEType(std::nullopt); }},
        {"empty MIME type", [](SynEntryBase& entry) { entry.setUploadMIMEType(""); }},
        {"data-only, empty media",
            [](SynEntryBase& entry) {
                // The flag is set as well, to show that empty media is refused on the data-only
                // path too, not sent as a body of length 0.
                entry.setShouldUploadDataOnly(true);
                entry.setUploadData(bytes(""));
            }},
        {"no media", [](SynEntryBase& entry) { entry.setUploadData(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = movieEntry();
        c.change(*entry);
        std::shared_ptr<os::InputStream> stream;
        // Values that a generated body would not leave in place, so any write to the outputs shows
        // up below.
        uint64_t length = 99;
        SynStringDictionary headers{{"kept", "yes"}};
        EXPECT_FALSE(entry->generateContentInputStream(&stream, &length, &headers));
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(length, 99u);
        EXPECT_EQ(headers, (SynStringDictionary{{"kept", "yes"}}));
    }
}

TEST(SynEntryBase, MediaFromAFileHandle)
{
    auto handle = os::FileHandle::createUnique(os::temporaryDirectory(), "upload_");
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->writeData(*bytes("FILE BYTES")));
    auto entry = movieEntry();
    entry->setShouldUploadDataOnly(true);
    entry->setUploadFileHandle(handle);
    // Data win; the handle is not read (its offset stays at the end).
    EXPECT_EQ(bodyOf(*entry).text, "MOVIE\r\n--END_OF_PART\r\nBYTES");
    // "FILE BYTES" is 10 bytes long, so 10 is where the write left the offset; a read of the file
    // followed by a return to its start would show here.
    EXPECT_EQ(handle->offsetInFile(), 10u);
    // Without data the whole file is read, from its start, each time.
    entry->setUploadData(nullptr);
    EXPECT_EQ(bodyOf(*entry).text, "FILE BYTES");
    // The first read left the offset at the end, so the second gets the text only because the file
    // is read from 0 again.
    EXPECT_EQ(bodyOf(*entry).text, "FILE BYTES");
    // An unreadable handle: nothing to upload.
    handle->closeFile();
    // On the closed handle the read fails, media() returns null, and the entry reports no body
    // although its MIME type is still set.
    EXPECT_FALSE(bodyOf(*entry).made);
    std::filesystem::remove(handle->path());
}

TEST(SynEntryBase, SlugHeadersCopiesAndEquality)
{
    auto entry = movieEntry();
    // The two bytes of the UTF-8 letter are encoded one by one, C3 to "%C3" and A9 to "%A9", and
    // "%" becomes "%25"; ".mov" stays as it is.
    entry->setUploadSlug("\xC3\xA9%.mov");
    EXPECT_EQ(entry->uploadSlug(), "%C3%A9%25.mov");
    // A space is 0x20, just inside the range that is kept, so this slug comes back unchanged.
    entry->setUploadSlug("Plain name 1.mov");
    EXPECT_EQ(entry->uploadSlug(), "Plain name 1.mov");
    entry->setUploadSlug("\xC3\xA9%.mov");
    auto copy = std::static_pointer_cast<SynEntryBase>(entry->copy());
    // Shows that the copy takes the stored form; a second encoding would give
    // "%25C3%25A9%2525.mov".
    EXPECT_EQ(copy->uploadSlug(), "%C3%A9%25.mov");
    EXPECT_TRUE(copy->isEqual(*entry));

    // Neither the file handle nor the location takes part in equality; the
    // data, MIME type, slug and data-only flag do.
    copy->setUploadLocationURL(os::Url::parse("http://127.0.0.1/upload"));
    copy->setUploadFileHandle(os::FileHandle::forReadingAtPath("/dev/null"));
    EXPECT_TRUE(copy->isEqual(*entry));
    copy->setShouldUploadDataOnly(true);
    EXPECT_FALSE(copy->isEqual(*entry));
    // Puts the flag back so that the data are the only difference left for the next check.
    copy->setShouldUploadDataOnly(false);
    copy->setUploadData(bytes("other"));
    EXPECT_FALSE(copy->isEqual(*entry));

    entry->setUploadSlug(std::nullopt);
    EXPECT_FALSE(bodyOf(*entry).headers.get("Slug"));
    EXPECT_EQ(entry->contentHeaders(), (SynStringDictionary{{"Content-Type", "video/mov"}, {"MIME-Version", "1.0"}}));
    // Removing the type empties the headers altogether, MIME-Version included.
    entry->setUploadMIMEType(std::nullopt);
    EXPECT_TRUE(entry->contentHeaders().isEmpty());
}

TEST(SynEntryBase, KindsNamespacesAndFlags)
{
    // object() sets no namespaces, while entry() adds the base ones.
    auto plain = SynEntryBase::object();
    EXPECT_TRUE(plain->categories().empty());
    EXPECT_EQ(plain->kind(), std::nullopt);
    EXPECT_EQ(plain->namespaces(), std::nullopt);
    EXPECT_EQ(SynEntryBase::entry()->namespaces(), SynEntryBase::baseSynNamespaces());

    // A kind class starts with its kind category; a copy keeps exactly one.
    auto rule = SynEntryACL::object();
    ASSERT_TRUE(rule->kindCategory());
    EXPECT_EQ(rule->kindCategory()->term(), std::string(SynNamespaces::AccessControl.uri) + "#accessRule");
    EXPECT_EQ(std::static_pointer_cast<SynEntryACL>(rule->copy())->categories().size(), 1u);

    // Clearing a flag that is not set adds no child, and setting it twice leaves one, not two.
    plain->setIsDeleted(false);
    EXPECT_TRUE(plain->extensions().empty());
    plain->setIsDeleted(true);
    plain->setIsDeleted(true);
    EXPECT_EQ(plain->objectsForExtension<SynDeleted>().size(), 1u);

    // ETag, fields and kind are attributes of the entry, never children.
    auto entry = SynEntryBase::entry();
    entry->setETag("W/1");
    entry->setFieldSelection("title");
    entry->setKind("video");
    std::string xml = entry->XMLElement()->XMLString().value();
    EXPECT_NE(xml.find("gd:etag=\"W/1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("gd:fields=\"title\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("gd:kind=\"video\""), std::string::npos) << xml;
    // The three values appear as gd: attributes above; an element with that prefix would mean one
    // was written as a child as well.
    EXPECT_EQ(xml.find("<gd:"), std::string::npos) << xml;
}

TEST(SynEntryBase, NamedLinks)
{
    auto entry = SynEntryBase::entry();
    auto other = SynLink::linkWithRel("alternate", "application/atom+xml", "http://x/a");
    auto html = SynLink::linkWithRel("alternate", "text/html", "http://x/h");
    auto edit = SynLink::linkWithRel("edit", std::nullopt, "http://x/e");
    auto acl = SynLink::linkWithRel(
        std::string(SynNamespaces::AccessControl.uri) + "#accessControlList", std::nullopt, "http://x/acl");
    // Order matters here: both alternate links match alternateLink(), which returns the first,
    // while HTMLLink() passes over it because of its type.
    entry->setLinks({other, html, edit, acl});
    EXPECT_EQ(entry->HTMLLink(), html);
    EXPECT_EQ(entry->alternateLink(), other);
    EXPECT_EQ(entry->linksWithRelAttributeValue("alternate").size(), 2u);
    EXPECT_TRUE(entry->linksWithRelAttributeValue("next").empty());
    EXPECT_EQ(entry->editLink(), edit);
    EXPECT_TRUE(entry->canEdit());
    EXPECT_EQ(entry->ACLLink(), acl);
    EXPECT_EQ(entry->selfLink(), nullptr);
}

TEST(SynEntryBase, ContentEmbedsAnEntryOnlyForItsType)
{
    registerFeedClasses();
    const std::string open = "<entry xmlns='http://www.w3.org/2005/Atom'><content type='";
    // Both parses get the same markup apart from the content type, so a difference in the result
    // can come only from that attribute.
    auto parse = [&](std::string_view type) {
        auto element = SynXMLElement::initWithXMLString(
            open + std::string(type) + "'><entry><title>Inner</title></entry></content><title>Outer</title></entry>");
        return std::static_pointer_cast<SynEntryBase>(
            SynObject::objectWithXMLElement(SynEntryBase::staticClass(), element, std::nullopt, nullptr, false));
    };
    auto embedding = parse("application/atom+xml;type=entry");
    // The cast gives null both for a missing child and for a child of another class, so the
    // assertion below covers the two.
    auto inner = std::dynamic_pointer_cast<SynEntryBase>(embedding->content()->childObject());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->title()->stringValue(), "Inner");
    EXPECT_EQ(embedding->title()->stringValue(), "Outer");
    std::string xml = embedding->XMLElement()->XMLString().value();
    // The inner entry is expected back without a namespace declaration of its own, as it was in
    // the source text.
    EXPECT_NE(xml.find("<entry><title>Inner</title></entry></content>"), std::string::npos) << xml;
    auto copy = embedding->copy();
    EXPECT_TRUE(copy->isEqual(*embedding));

    // The same inner entry is present, but without "type=entry" no child object is made from it.
    auto bare = parse("application/atom+xml");
    EXPECT_EQ(bare->content()->childObject(), nullptr);
}

}
