/*
 * Tests the archive functions in memory and through files: a round trip, then truncated, damaged
 * and foreign input. Most checks look at the error's domain or code as well as the failure, since
 * these tell a missing file from an undecodable one.
 */
#include "os/data/keyed_archive.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "tests/support/test_data.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace os {
namespace {

std::string_view text(const Bytes& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The half second is exact both as a double and as 500000 microseconds, so the date survives the
// binary form and the whole value can be compared with ==.
Value session()
{
    return Dictionary{
        {"startTime", Date(347155200.5)},
        {"events", Array{Dictionary{{"name", "launch"}, {"parameters", Dictionary{{"k", "v"}}}}}},
        {"serializationVersion", 1},
        {"records", Array{Bytes{1, 2, 3}, Bytes{4}}},
    };
}

TEST(KeyedArchive, RoundTripsTheRootValue)
{
    TemporaryHome home;
    auto path = home.path() / ".tallyCurrent123_89.archive";
    ASSERT_TRUE(archiveValueToFile(path, session()));
    auto back = unarchiveValueFromFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, session());

    // The file is a binary property list with the version key.
    PropertyListFormat format;
    // Reads with the property-list function so that the wrapper's own keys, which
    // unarchiveValueFromFile strips, can be seen.
    auto raw = readPropertyList(path, nullptr, &format);
    ASSERT_TRUE(raw);
    EXPECT_EQ(format, PropertyListFormat::Binary);
    EXPECT_EQ(raw->get("$version")->asInteger(), KeyedArchiveVersion);
}

TEST(KeyedArchive, TruncatedArchiveReadsAsUndecodable)
{
    auto bytes = archiveValue(session());
    ASSERT_TRUE(bytes);
    // Lengths 0 to 7 fail the header test; from 8 on the header is whole and the refusal has to
    // come from parsing or the key checks.
    for (size_t length = 0; length < bytes->size(); ++length) {
        Error error;
        auto value = unarchiveValue(text(*bytes).substr(0, length), &error);
        EXPECT_FALSE(value) << length;
        EXPECT_EQ(error.domain, KeyedArchiveErrorDomain) << length;
        EXPECT_EQ(error.code, KeyedArchiveUndecodable) << length;
    }
}

TEST(KeyedArchive, DamagedArchiveNeverCrashesTheReader)
{
    auto bytes = archiveValue(session());
    ASSERT_TRUE(bytes);
    // Damage every byte after the header in turn, in several ways: each
    // result is an error or a value, never a crash.
    for (uint8_t mask : {0x01, 0x5A, 0x80, 0xFF}) {
        // Starts after the eight header bytes, since damage there is refused before the parser
        // runs.
        for (size_t i = 8; i < bytes->size(); ++i) {
            Bytes damaged = *bytes;
            damaged[i] ^= mask;
            Error error;
            auto value = unarchiveValue(text(damaged), &error);
            // A changed byte inside stored data or text can still leave a valid archive, so
            // success is allowed here.
            if (!value) {
                EXPECT_EQ(error.domain, KeyedArchiveErrorDomain);
            }
        }
    }
}

TEST(KeyedArchive, KeyWithAZeroCharacterIsUndecodable)
{
    Error error;
    EXPECT_FALSE(unarchiveValueFromFile(test_support::testDataPath("badinput/utf16-key-with-nul.archive"), &error));
    EXPECT_EQ(error.domain, KeyedArchiveErrorDomain);
    EXPECT_EQ(error.code, KeyedArchiveUndecodable);
}

TEST(KeyedArchive, ReportsOtherFormatsVersionsAndMissingFiles)
{
    Error error;
    auto xml = serializePropertyList(Dictionary{{"$top", 1}}, PropertyListFormat::Xml);
    EXPECT_FALSE(unarchiveValue(text(*xml), &error));
    EXPECT_EQ(error.code, KeyedArchiveUndecodable);

    // Binary this time, so it passes the header test and is refused for its absent "$archiver".
    auto alien = serializePropertyList(Dictionary{{"$top", 1}}, PropertyListFormat::Binary);
    EXPECT_FALSE(unarchiveValue(text(*alien), &error));
    EXPECT_EQ(error.code, KeyedArchiveUndecodable);

    auto later = serializePropertyList(
        Dictionary{{"$archiver", "VesperineKeyedArchive"}, {"$version", 2}, {"$top", 1}}, PropertyListFormat::Binary);
    EXPECT_FALSE(unarchiveValue(text(*later), &error));
    EXPECT_EQ(error.code, KeyedArchiveUnsupportedVersion);

    // The null sits inside an array to show that one such item fails the whole root.
    EXPECT_FALSE(archiveValue(Array{Value()}, &error));
    EXPECT_EQ(error.code, KeyedArchiveUnarchivable);

    TemporaryHome home;
    EXPECT_FALSE(unarchiveValueFromFile(home.path() / "absent.archive", &error));
    EXPECT_EQ(error.domain, FileErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
}

}
}
