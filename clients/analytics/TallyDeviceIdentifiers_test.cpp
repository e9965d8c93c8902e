/*
 * Checks the device identifiers against fixed checksums, planted pasteboard contents and replaced
 * network interfaces. The pasteboard tests write and read the stored text directly, under the same
 * name and type as the code under test, so they see what was really kept. The interface tests swap
 * the address source and compare the resulting text and digests.
 */
#include "clients/analytics/TallyDeviceIdentifiers.h"

#include "clients/analytics/TallyAgentFacts.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/services/Pasteboard.h"

#include <gtest/gtest.h>

namespace tally_test {
namespace {

using TallyIdentifiers = TallyTest;

// Plants the text as it is, without adding a checksum, so that a test can store damaged contents.
void storeOnPasteboard(const std::string& text)
{
    auto pasteboard = os::Pasteboard::named(std::string(TallyDeviceIdentifiers::PasteboardName), true);
    pasteboard->setPersistent(true);
    pasteboard->setData(bytesOf(text), std::string(TallyDeviceIdentifiers::PasteboardType));
}

// Gives an empty string when nothing is stored; the tests compare it only with full 46-character
// texts.
std::string storedText()
{
    auto data = os::Pasteboard::named(std::string(TallyDeviceIdentifiers::PasteboardName), true)
                    ->dataForType(TallyDeviceIdentifiers::PasteboardType);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

TEST(TallyChecksum, KnownValues)
{
    struct Case {
        const char* text;
        uint32_t checksum;
    };
    // "abcd" is exactly 32 bits, so it takes one step, and "abcdefgh" takes 33. "abc" has only 24
    // bits and falls under the minimum, which gives 0. The last identifier has a checksum with a
    // leading zero, to cover the padding.
    for (Case c : {Case{"abcd", 0xAEEF2DCB}, {"abcdefgh", 0x38A1C93D}, {"abc", 0}, {"", 0},
             {"ID0F8FAD5B-D9CB-469F-A165-70867728950E", 0x872C60B4},
             {"ID00000000-0000-0000-0000-00000005A03C", 0x0331C01E}})
        EXPECT_EQ(TallyDeviceIdentifiers::generateCFUUIDBasedUIDChecksum(c.text), c.checksum) << c.text;
    EXPECT_EQ(TallyDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum("ID00000000-0000-0000-0000-00000005A03C"),
        "ID00000000-0000-0000-0000-00000005A03C0331C01E");
}

TEST_F(TallyIdentifiers, PasteboardIdentifierStatuses)
{
    int32_t status = 0;
    // Expects an empty pasteboard: the first call must report 1 and store what it returns, so that
    // the second call finds the same identifier with status 2.
    std::string created = TallyDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(created.size(), 38u);
    EXPECT_TRUE(created.starts_with("ID"));
    EXPECT_EQ(storedText(), TallyDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(created));
    EXPECT_EQ(TallyDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status), created);
    EXPECT_EQ(status, 2);

    // A checksum with leading zeros reads back intact.
    std::string low = "ID00000000-0000-0000-0000-00000005A03C";
    storeOnPasteboard(low + "0331C01E");
    EXPECT_EQ(TallyDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status), low);
    EXPECT_EQ(status, 2);

    std::string intact = TallyDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(created);
    struct Case {
        std::string stored;
        int32_t status;
    };
    // The first two are one character short and one too long. The next three have the right length
    // but a tail that is not hexadecimal, a wrong number, or a plus sign that the digit parser
    // refuses. The last keeps 46 bytes but starts with one that is never valid in UTF-8.
    const Case cases[] = {
        {intact.substr(0, 45), 4},
        {intact + "0", 4},
        {intact.substr(0, 38) + "XYZXYZXY", 3},
        {intact.substr(0, 38) + "00000000", 3},
        {intact.substr(0, 38) + "+872C60B", 3},
        {std::string("\xff", 1) + intact.substr(1), 4},
    };
    for (const Case& c : cases) {
        storeOnPasteboard(c.stored);
        std::string identifier = TallyDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
        EXPECT_EQ(status, c.status) << c.stored;
        // Even where the first 38 characters are undamaged, the old identifier must not come back.
        EXPECT_NE(identifier, created) << c.stored;
        // A new identifier was stored in place of the damaged text.
        EXPECT_EQ(storedText(), TallyDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(identifier));
    }
}

TEST_F(TallyIdentifiers, HardwareDigestsFollowTheInterfaceEn0)
{
    // The fixture's own interface is in place until the loop below replaces it.
    EXPECT_EQ(TallyDeviceIdentifiers::interfaceAddressText(), "00:11:22:33:44:55");
    EXPECT_EQ(TallyDeviceIdentifiers::getMACUID(), fromHex("dc65c1338865eb1dd851d97295d29de90cfd4756"));
    EXPECT_EQ(TallyDeviceIdentifiers::getMACBasedUID(),
        TallyDeviceIdentifiers::hashData("IPHONE00:11:22:33:44:55" + TallyAgentFacts::devicePlatform()));

    struct Case {
        std::vector<os::LinkLevelAddress> interfaces;
        const char* text;
    };
    // In turn: no interface, a wrong name, a wrong link type, a match that is not first in the
    // list, and an address of eight bytes cut to six.
    const Case cases[] = {
        {{}, ""},
        {{{"eth0", true, {1, 2, 3, 4, 5, 6}}}, ""},
        {{{"en0", false, {1, 2, 3, 4, 5, 6}}}, ""},
        {{{"en1", true, {9}}, {"en0", true, {0xab, 0xcd, 0xef, 1, 2, 3}}}, "AB:CD:EF:01:02:03"},
        {{{"en0", true, {1, 2, 3, 4, 5, 6, 7, 8}}}, "01:02:03:04:05:06"},
    };
    for (const Case& c : cases) {
        os::setLinkLevelAddressSource([&] { return c.interfaces; });
        EXPECT_EQ(TallyDeviceIdentifiers::interfaceAddressText(), c.text);
    }
    // Without an address the digests are taken over the rest.
    os::setLinkLevelAddressSource([] { return std::vector<os::LinkLevelAddress>{}; });
    EXPECT_EQ(TallyDeviceIdentifiers::getMACUID(), TallyDeviceIdentifiers::hashData(""));
    EXPECT_EQ(TallyDeviceIdentifiers::getMACBasedUID(),
        TallyDeviceIdentifiers::hashData("IPHONE" + TallyAgentFacts::devicePlatform()));
}

TEST_F(TallyIdentifiers, IdentifierListNamesAllThree)
{
    int32_t status = 0;
    // Called first so that an identifier is already stored; the list must then read back that one
    // and not make another.
    std::string identifier = TallyDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
    os::Bytes digest = TallyDeviceIdentifiers::getMACUID();
    std::string list = TallyDeviceIdentifiers::tallyIDsList();
    EXPECT_TRUE(list.starts_with("2:")) << list;
    // The leading comma and the trailing ",3:" pin the order of the entries as well as the digest.
    EXPECT_NE(list.find(",4:" + TallyDeviceIdentifiers::hashDataToHexString(digest.data(), digest.size()) + ",3:"),
        std::string::npos)
        << list;
    EXPECT_TRUE(list.ends_with(",3:" + identifier)) << list;
}

}
}
