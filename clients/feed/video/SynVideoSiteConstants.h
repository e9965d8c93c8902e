#pragma once

#include "clients/feed/SynStringDictionary.h"

#include <string>
#include <string_view>

// The video site's namespace dictionary, terms and schemes.
class SynVideoSiteConstants {
public:
    SynVideoSiteConstants() = delete;

    // The entry base's namespaces, then "yt", "media" and the three geo
    // prefixes: eight in all.
    static SynStringDictionary videoSiteNamespaces();
    // The video site's namespace URI followed by `suffix` ("#video",
    // "/channeltypes.cat").
    static std::string term(std::string_view suffix);
    // The scheme of a video's category: term("/categories.cat").
    static std::string categoryScheme() { return term("/categories.cat"); }
};
