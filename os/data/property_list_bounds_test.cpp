/*
 * Builds property lists in memory, as XML text and as binary bytes assembled by hand, sized just
 * under or just over the parser's limits. One table then gives each list to parsePropertyList
 * rather than to the bounds check itself, so the test also shows that the parser applies the check
 * and passes its refusal on. Lists within the limits must come back as values; the others must
 * fail with the expected code, message and logging.
 */
#include "os/data/property_list_bounds.h"

#include "os/core/log.h"
#include "os/data/property_list.h"

#include <gtest/gtest.h>

namespace os {
namespace {

std::string xml(std::string_view root)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + std::string(root) + "</plist>";
}

// Reserves the full size first, so that the larger cases, with a million or more pieces, are built
// without repeated regrowth.
std::string repeated(std::string_view piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The keys are numbered k0, k1, ... so that they are all different and the dictionary really holds
// `keys` entries.
std::string xmlDictionary(size_t keys)
{
    std::string text = "<dict>";
    for (size_t i = 0; i < keys; ++i)
        text += "<key>k" + std::to_string(i) + "</key><true/>";
    return xml(text + "</dict>");
}

// `depth` counts the root array too: 513 gives the root and 512 containers below it, which is
// exactly MaxDepth.
std::string xmlNested(size_t depth)
{
    return xml(repeated("<array>", depth) + repeated("</array>", depth));
}

// A binary list of `objects` (marker and content; references are two bytes,
// offsets four), object 0 on top.
std::string binary(const std::vector<std::string>& objects)
{
    std::string bytes = "bplist00";
    std::vector<uint32_t> offsets;
    for (const std::string& object : objects) {
        // Offsets count from the start of the list, header included, so the first object is at 8.
        // Each must be taken before its object is appended.
        offsets.push_back(uint32_t(bytes.size()));
        bytes += object;
    }
    // The offset table starts where the objects end; this has to be noted before the table itself
    // is appended.
    const uint64_t table = bytes.size();
    auto bigEndian = [&bytes](uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bytes += char(value >> (8 * i) & 0xFF);
    };
    for (uint32_t offset : offsets)
        bigEndian(offset, 4);
    // Six zero bytes, the two sizes and three 8-byte numbers make up the 32-byte trailer.
    bytes += std::string(6, '\0');
    bytes += char(4); // offset size
    bytes += char(2); // reference size
    bigEndian(objects.size(), 8);
    bigEndian(0, 8); // top object
    bigEndian(table, 8);
    return bytes;
}

// An array (fewer than 15 items) of object references.
std::string binaryArray(std::initializer_list<uint16_t> references)
{
    // The low half of the marker is the item count, so {1, 2} becomes A2 00 01 00 02. A count of
    // 15 would mean that the length follows separately.
    std::string object(1, char(0xA0 | references.size()));
    for (uint16_t reference : references) {
        object += char(reference >> 8);
        object += char(reference & 0xFF);
    }
    return object;
}

// `levels` arrays each holding the next one twice: 2^levels values in a few
// hundred bytes.
std::string binarySharedLevels(uint16_t levels)
{
    // Object i refers to object i + 1 twice and the last object is a plain value. With 17 levels
    // this expands to 2^18 - 1 = 262,143 values, far below MaxElements, so only the limit on
    // shared copies can refuse it.
    std::vector<std::string> objects;
    for (uint16_t i = 0; i < levels; ++i)
        objects.push_back(binaryArray({uint16_t(i + 1), uint16_t(i + 1)}));
    objects.push_back("\x09"); // true
    return binary(objects);
}

std::string binaryNested(uint16_t depth)
{
    // All arrays but the last hold one reference to the next; the last is empty, so `depth` counts
    // it and the root.
    std::vector<std::string> objects;
    for (uint16_t i = 0; i + 1 < depth; ++i)
        objects.push_back(binaryArray({uint16_t(i + 1)}));
    objects.push_back(binaryArray({}));
    return binary(objects);
}

// Lists that would take libplist seconds to minutes, all its memory, or
// crash it, are refused before it sees them, with what was over the limit;
// lists at the limits read.
TEST(PropertyListBounds, ListsOverTheLimitsAreRefusedUnparsedAndThoseAtThemRead)
{
    struct Case {
        const char* what;
        std::string bytes;
        int64_t code; // 0: reads
        const char* message;
    };
    // The entity cases multiply entities by bytes of text: 1,000 * 1,053,576 stays just below
    // 2^30, while 40,000 * 200,000 is far over it. A comment inside a string must not split the
    // count, and separate strings must not be added together.
    const Case cases[] = {
        {"10,000 keys", xmlDictionary(10'000), 0, ""},
        {"10,001 keys", xmlDictionary(10'001), PropertyListTooLarge, "too many keys in one dictionary"},
        {"1,000 entities in 1 MB of text",
            xml("<string>" + repeated("&amp;", 1000) + std::string(1 << 20, 'a') + "</string>"), 0, ""},
        {"40,000 entities in one string", xml("<string>" + repeated("&amp;", 40'000) + "</string>"),
            PropertyListTooLarge, "40000 entities in a string of 200000 bytes"},
        {"entities around a comment",
            xml("<string>" + repeated("&lt;", 20'000) + "<!-- - -->" + repeated("&lt;", 20'000) + "</string>"),
            PropertyListTooLarge, "40000 entities"},
        {"40,000 entities over many strings", xml("<array>" + repeated("<string>&amp;</string>", 40'000) + "</array>"),
            0, ""},
        {"2,000,001 elements", xml("<array>" + repeated("<true/>", 2'000'000) + "</array>"), PropertyListTooLarge,
            "too many elements"},
        {"513 nested arrays", xmlNested(513), 0, ""},
        {"1,000,000 nested arrays", xmlNested(1'000'000), PropertyListTooLarge, "nested too deeply"},
        {"binary: 2^16 values, half of them copies", binarySharedLevels(15), 0, ""},
        {"binary: 2^18 values, half of them copies", binarySharedLevels(17), PropertyListTooLarge, "referenced twice"},
        {"binary: 2^40 values, most of them copies", binarySharedLevels(40), PropertyListTooLarge, "referenced twice"},
        {"binary: 513 nested arrays", binaryNested(513), 0, ""},
        {"binary: 514 nested arrays", binaryNested(514), PropertyListTooLarge, "nested too deeply"},
        {"binary: an array holding itself", binary({binaryArray({1}), binaryArray({0})}), PropertyListNotAPropertyList,
            "contains itself"},
        {"over 64 MiB", xml("<string>" + std::string(PropertyListBounds::MaxBytes, 'a') + "</string>"),
            PropertyListTooLarge, "too many bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so that a refusal logged by an earlier one cannot count
        // here.
        LogCapture logged;
        Error error;
        const auto value = parsePropertyList(c.bytes, &error);
        if (c.code == 0) {
            EXPECT_TRUE(value) << error.localizedDescription();
            continue;
        }
        EXPECT_FALSE(value);
        EXPECT_EQ(error.domain, PropertyListErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.localizedDescription().find(c.message), std::string::npos) << error.localizedDescription();
        // Checks both directions: a list that is too large must be logged, a malformed one must
        // not.
        EXPECT_EQ(logged.contains(error.localizedDescription()), c.code == PropertyListTooLarge);
    }
}

}
}
