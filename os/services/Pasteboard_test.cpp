#include "os/services/Pasteboard.h"

#include "os/data/TemporaryHome.h"
#include "os/data/sandbox.h"
#include "os/services/digest.h"
#include "os/services/network_interfaces.h"
#include "tests/support/bytes_of.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace os {
namespace {

using test_support::bytesOf;

TEST(Pasteboard, PersistentItemsOutliveTheHandleTransientOnesStayInMemory)
{
    TemporaryHome home;
    EXPECT_EQ(Pasteboard::named("org.example.board", false), nullptr);

    auto board = Pasteboard::named("org.example.board", true);
    ASSERT_TRUE(board);
    EXPECT_FALSE(board->isPersistent());
    EXPECT_TRUE(board->setData(bytesOf("first"), "org.example.text"));
    auto store = libraryDirectory() / "Pasteboards" / "org.example.board.plist";
    EXPECT_FALSE(std::filesystem::exists(store));

    ASSERT_TRUE(board->setPersistent(true));
    EXPECT_TRUE(std::filesystem::exists(store));
    board.reset();

    // A new handle (as in the next run of the program) reads the stored items.
    auto again = Pasteboard::named("org.example.board", false);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isPersistent());
    EXPECT_EQ(again->dataForType("org.example.text"), bytesOf("first"));
    EXPECT_EQ(again->dataForType("org.example.other"), std::nullopt);
    EXPECT_TRUE(again->setData(bytesOf("second"), "org.example.text"));
    EXPECT_EQ(Pasteboard::named("org.example.board", false)->dataForType("org.example.text"), bytesOf("second"));

    ASSERT_TRUE(again->setPersistent(false));
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_EQ(again->dataForType("org.example.text"), bytesOf("second"));

    Pasteboard::remove("org.example.board");
    EXPECT_EQ(Pasteboard::named("org.example.board", false), nullptr);
}

TEST(Pasteboard, DamagedStoreIsMovedAsideAndReadsEmpty)
{
    TemporaryHome home;
    auto board = Pasteboard::named("a/b c", true);
    board->setPersistent(true);
    board->setData(bytesOf("x"), "t");
    auto store = libraryDirectory() / "Pasteboards" / "a%2Fb%20c.plist";
    ASSERT_TRUE(std::filesystem::exists(store));
    std::ofstream(store, std::ios::trunc) << "bplist00 damaged";

    EXPECT_EQ(board->dataForType("t"), std::nullopt);
    auto aside = store;
    aside += ".damaged";
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_TRUE(board->setData(bytesOf("y"), "t"));
    EXPECT_EQ(board->dataForType("t"), bytesOf("y"));
}

TEST(LinkLevelAddresses, ListsTheSystemsInterfacesUnlessATestGivesItsOwn)
{
    auto system = linkLevelAddresses();
    auto loopback = std::find_if(system.begin(), system.end(), [](auto& a) { return a.interfaceName == "lo"; });
    if (loopback != system.end()) {
        EXPECT_FALSE(loopback->ethernet);
        EXPECT_EQ(loopback->hardwareAddress, Bytes(6, 0));
    }

    setLinkLevelAddressSource([] { return std::vector<LinkLevelAddress>{{"en0", true, {1, 2, 3, 4, 5, 6}}}; });
    auto given = linkLevelAddresses();
    setLinkLevelAddressSource(nullptr);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].interfaceName, "en0");
    EXPECT_EQ(given[0].hardwareAddress, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(Digest, Sha1OfKnownTexts)
{
    EXPECT_EQ(lowercaseHex(sha1Digest(std::string_view(""))), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(lowercaseHex(sha1Digest(std::string_view("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}
}
