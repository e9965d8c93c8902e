// The album picker's answers as the network sends them: the album list and
// then one photo answer per album, parsed as the requests parse them and read
// by the picker's tables. Whatever comes, the tables stay within their
// bounds, every photo URL and thumbnail belongs to a slot below the album's
// count, and an album's row is due at most once.
//
// Input: the album-list body, then the photo bodies of albums 0, 1, ...,
// separated by lines "---".
#include "share/SocialNetAlbumTables.h"

#include "clients/social/PvJsonParser.h"
#include "tests/fuzz/fuzz_support.h"

#include <string_view>
#include <vector>

using fuzz::check;

namespace {

std::vector<std::string_view> bodies(std::string_view input)
{
    std::vector<std::string_view> parts;
    constexpr std::string_view separator = "\n---\n";
    for (size_t at = input.find(separator); at != std::string_view::npos; at = input.find(separator)) {
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    parts.push_back(input);
    return parts;
}

// The answer as a request hands it on: parsed JSON, else the raw text.
os::Value answerOf(std::string_view body)
{
    if (auto value = PvJsonParser().objectWithString(body))
        return *value;
    return os::Value(std::string(body));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = bodies(fuzz::text(data, size));
    SocialNetAlbumTables tables;
    tables.readAlbumList(answerOf(parts[0]));
    check(tables.albumNum() <= SocialNetAlbumTables::MaxAlbums, "too many albums");
    for (int album = 0; album < tables.albumNum(); ++album) {
        const int count = tables.photoCount(album);
        check(count >= 0 && count <= SocialNetAlbumTables::MaxPhotoSlots, "a count outside [0, 1000]");
        if (static_cast<size_t>(album) + 1 >= parts.size())
            continue;
        const auto result = tables.readPhotos(album, answerOf(parts[album + 1]));
        const std::vector<std::string> thumbs = tables.thumbURLs(album);
        check(static_cast<int>(thumbs.size()) <= count, "slots beyond the count");
        check(tables.photoURL(album, count).empty() && tables.thumbURL(album, count).empty(), "a slot past the count");
        bool anyPhoto = false;
        for (size_t slot = 0; slot < thumbs.size(); ++slot) {
            anyPhoto = anyPhoto || !tables.photoURL(album, static_cast<int>(slot)).empty();
            check(thumbs[slot] == tables.thumbURL(album, static_cast<int>(slot)), "two thumbnails for one slot");
        }
        check(
            (result == SocialNetAlbumTables::PhotosResult::FirstStored) == anyPhoto, "a row without a photo, or none");
    }
    return 0;
}
