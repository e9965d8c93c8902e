// The album picker's reading of the network's answers: which URLs a photo
// gives, how many slots an album takes, and what hostile answers leave.

#include "share/SocialNetAlbumTables.h"

#include "clients/social/PvJsonParser.h"
#include "os/core/log.h"

#include <gtest/gtest.h>

namespace {

// Text that does not parse fails the test but still yields a default value, so the remaining cases
// run.
os::Value parsed(const std::string& json)
{
    auto value = PvJsonParser().objectWithString(json);
    EXPECT_TRUE(value) << json;
    return value ? *value : os::Value();
}

// One album "a" of `count` photos.
SocialNetAlbumTables albumOf(const std::string& count)
{
    // The count goes into the JSON as it stands, so a caller can pass a number, a quoted text,
    // null or an array.
    SocialNetAlbumTables tables;
    EXPECT_EQ(tables.readAlbumList(parsed("{\"data\":[{\"id\":\"a\",\"name\":\"A\",\"count\":" + count + "}]}")),
        SocialNetAlbumTables::ListResult::Read);
    return tables;
}

TEST(SocialNetAlbumTables, PhotoAndThumbnailOfEachEntry)
{
    struct Case {
        const char* entry;
        const char* photo;
        const char* thumb;
    };
    // With three images the photo is element 1 ("mid") and the thumbnail the last ("small"); with
    // two, both rules meet at element 1, and with one, at element 0. The other entries have no
    // usable source and must leave both URLs empty.
    const Case cases[] = {
        {R"({"images":[{"source":"big"},{"source":"mid"},{"source":"small"}]})", "mid", "small"},
        {R"({"images":[{"source":"big"},{"source":"small"}]})", "small", "small"},
        {R"({"images":[{"source":"only"}]})", "only", "only"},
        {R"({"images":[]})", "", ""},
        {R"({"picture":"x"})", "", ""},
        {R"({"images":{"source":"x"}})", "", ""},
        {R"({"images":"x"})", "", ""},
        {R"({"images":[{"source":7},{"source":["x"]}]})", "", ""},
        {R"({"images":[1,2]})", "", ""},
        {R"("not an object")", "", ""},
    };
    for (const Case& c : cases) {
        SocialNetAlbumTables tables = albumOf("1");
        const auto result = tables.readPhotos(0, parsed(std::string("{\"data\":[") + c.entry + "]}"));
        EXPECT_EQ(tables.photoURL(0, 0), c.photo) << c.entry;
        EXPECT_EQ(tables.thumbURL(0, 0), c.thumb) << c.entry;
        // A row is due once a photo can be chosen.
        EXPECT_EQ(result == SocialNetAlbumTables::PhotosResult::FirstStored, *c.photo != 0) << c.entry;
    }
}

TEST(SocialNetAlbumTables, CountsAreClampedAndBoundTheAnswer)
{
    struct Case {
        const char* count;
        int slots;
    };
    // The values cover both ends of the clamp and the types that do not count: 3.9 loses its
    // fraction, "7" in quotes is read as a number, true and [2] give 0, and 1e30, far beyond 64
    // bits, still has to end at 1000.
    const Case counts[] = {
        {"-5", 0},
        {"\"abc\"", 0},
        {"1000000000000", 1000},
        {"\"7\"", 7},
        {"3.9", 3},
        {"null", 0},
        {"true", 0},
        {"[2]", 0},
        {"1e30", 1000},
    };
    for (const Case& c : counts)
        EXPECT_EQ(albumOf(c.count).photoCount(0), c.slots) << c.count;

    const std::string photo = R"({"images":[{"source":"p"}]})";
    const auto answerOf = [&](int photos) {
        std::string data;
        for (int j = 0; j < photos; ++j)
            data += (j ? "," : "") + photo;
        return parsed("{\"data\":[" + data + "]}");
    };
    // A count above the answer leaves the rest empty; an answer above the
    // count is read up to the count.
    SocialNetAlbumTables five = albumOf("5");
    // Three entries against a count of 5 make three slots; slot 3 is within the count but has no
    // entry, and reads as empty.
    five.readPhotos(0, answerOf(3));
    EXPECT_EQ(five.thumbURLs(0), (std::vector<std::string>{"p", "p", "p"}));
    EXPECT_EQ(five.thumbURL(0, 3), "");
    SocialNetAlbumTables two = albumOf("2");
    // Four entries against a count of 2: slots 0 and 1 are filled, and slot 2 does not exist.
    two.readPhotos(0, answerOf(4));
    EXPECT_EQ(two.thumbURLs(0).size(), 2u);
    EXPECT_EQ(two.photoURL(0, 2), "");
}

TEST(SocialNetAlbumTables, HostileAnswersAreIgnoredOrBounded)
{
    using List = SocialNetAlbumTables::ListResult;
    struct Case {
        const char* answer;
        List result;
        const char* logged;
    };
    // Elements that are not objects still count as albums, so the last list gives four. A null in
    // the third column means that nothing is checked about the log.
    const Case lists[] = {
        {"[1,2]", List::Ignored, nullptr},
        {R"({"albums":[]})", List::Ignored, nullptr},
        {R"({"data":{"id":"a"}})", List::Ignored, "obj0 is not an array"},
        {R"({"data":[]})", List::Empty, "album num = 0"},
        {R"({"data":[1,"x",null,{"id":5,"name":["n"]}]})", List::Read, "album num = 4"},
    };
    for (const Case& c : lists) {
        os::LogCapture log;
        SocialNetAlbumTables tables;
        EXPECT_EQ(tables.readAlbumList(parsed(c.answer)), c.result) << c.answer;
        EXPECT_TRUE(!c.logged || log.contains(c.logged)) << c.answer;
    }

    SocialNetAlbumTables odd;
    // Album 0 is a bare number and gets empty texts and count 0. Album 1 shows each field judged
    // by itself: the numeric id becomes "5", the array name is empty, the quoted count is 2.
    odd.readAlbumList(parsed(R"({"data":[1,{"id":5,"name":["n"],"count":"2"}]})"));
    EXPECT_EQ(odd.albumId(0), "");
    EXPECT_EQ(odd.photoCount(0), 0);
    EXPECT_EQ(odd.albumId(1), "5");
    EXPECT_EQ(odd.albumName(1), "");
    EXPECT_EQ(odd.photoCount(1), 2);
    // A photo answer that is no dictionary fills nothing.
    EXPECT_EQ(
        odd.readPhotos(1, parsed(R"([{"images":[{"source":"p"}]}])")), SocialNetAlbumTables::PhotosResult::Ignored);
    // A dictionary whose "data" is no array is Read with no slots, unlike the array answer above,
    // which is Ignored; index 7 is beyond the two albums.
    EXPECT_EQ(odd.readPhotos(1, parsed(R"({"data":"x"})")), SocialNetAlbumTables::PhotosResult::Read);
    EXPECT_EQ(odd.readPhotos(7, parsed(R"({"data":[]})")), SocialNetAlbumTables::PhotosResult::Ignored);

    // Ten thousand albums of a thousand photos each: the first thousand
    // albums are taken, and no slot exists before an answer fills it.
    std::string many = "{\"data\":[";
    for (int i = 0; i < 10000; ++i)
        many += std::string(i ? "," : "") + R"({"id":"a)" + std::to_string(i) + R"(","count":1000})";
    os::LogCapture log;
    SocialNetAlbumTables big;
    EXPECT_EQ(big.readAlbumList(parsed(many + "]}")), List::Read);
    EXPECT_EQ(big.albumNum(), SocialNetAlbumTables::MaxAlbums);
    EXPECT_TRUE(log.contains("album num = 1000"));
    EXPECT_EQ(big.photoCount(999), 1000);
    // The count of 1000 is only a limit: the last album taken still has no slots, as no photo
    // answer was read for it.
    EXPECT_TRUE(big.thumbURLs(999).empty());
}

}
