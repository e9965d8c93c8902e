#pragma once

// What the album picker knows of the user's albums: the album list (name,
// id, photo count per album) and, per album, the photo and thumbnail URL of
// each photo slot, read from the network's answers. No screen, no thread:
// the picker feeds it the answers on the main thread and reads it back.
//
// Hostile answers are bounded: at most MaxAlbums albums and MaxPhotoSlots
// slots per album are taken (a count beyond is clamped, a negative or
// unreadable one is 0), and only slots that an answer filled take memory.

#include "os/core/Value.h"

#include <string>
#include <vector>

class SocialNetAlbumTables {
public:
    static constexpr int MaxAlbums = 1000;
    static constexpr int MaxPhotoSlots = 1000;

    enum class ListResult {
        Ignored, // not a dictionary, no "data", or "data" not an array: nothing changes
        Empty,   // no album at all
        Read,    // albumNum() albums, every photo slot empty
    };

    // What a photo answer did for its album.
    enum class PhotosResult {
        Ignored,     // not a dictionary (or no such album): no slot filled
        Read,        // slots filled, but the album had a stored photo before, or still has none
        FirstStored, // the album's first photo was stored: its row is due
    };

    // The album-list answer: {"data": [{"id", "name", "count"}, ...]}.
    // Logs "album num = %d" with the number of entries once "data" is an
    // array (the taken number when more than MaxAlbums came).
    ListResult readAlbumList(const os::Value& answer);

    // The photo answer of `album`: {"data": [{"images": [{"source"}, ...]},
    // ...]}, at most photoCount(album) entries read. A photo's URL is the
    // "source" of element 1 of two or more images, else of element 0; its
    // thumbnail the "source" of the last element. Entries that are not
    // objects, "images" that is not an array, or an empty one leave the slot
    // empty; a "source" that is not a string is an empty URL.
    PhotosResult readPhotos(int album, const os::Value& answer);

    // A "count" as the tables take it: a number or a numeric text clamped to
    // [0, MaxPhotoSlots]; anything else (missing, "abc") is 0.
    static int clampedCount(const os::Value* count);

    int albumNum() const { return static_cast<int>(m_albums.size()); }
    const std::string& albumName(int album) const { return m_albums.at(album).name; }
    const std::string& albumId(int album) const { return m_albums.at(album).id; }
    int photoCount(int album) const { return m_albums.at(album).count; }
    // Empty for a slot no answer filled.
    const std::string& photoURL(int album, int slot) const;
    const std::string& thumbURL(int album, int slot) const;
    // The thumbnail URLs of the slots an answer reached (empty ones
    // included); every later slot is empty.
    std::vector<std::string> thumbURLs(int album) const;

private:
    struct Slot {
        std::string photo;
        std::string thumb;
    };
    struct Album {
        std::string name;
        std::string id;
        int count = 0;
        std::vector<Slot> slots; // the slots an answer reached; later ones are empty
        bool hasStoredPhoto = false;
    };

    const Slot* slot(int album, int slot) const;

    std::vector<Album> m_albums;
};
