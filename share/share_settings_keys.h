#pragma once

#include <string_view>

// The names of a share screen's settings file and the keys it stores. The
// flags hold "yes" or "no"; the mail keys hold ";"-joined text.
namespace share::key {

constexpr std::string_view MovieFileName = "shareMovie.plist";
constexpr std::string_view SnapshotFileName = "shareSnapshot.plist";

constexpr std::string_view SocialNetValid = "socialnet_valid";
constexpr std::string_view SocialNetOn = "socialnet_on";
constexpr std::string_view VideoSiteValid = "videosite_valid";
constexpr std::string_view VideoSiteOn = "videosite_on";
constexpr std::string_view VideoSitePublic = "videosite_public";
constexpr std::string_view MicroblogValid = "microblog_valid";
constexpr std::string_view MicroblogOn = "microblog_on";
constexpr std::string_view SaveOn = "save_on";
constexpr std::string_view MailOn = "mail_on";
constexpr std::string_view MailAddresses = "mail_addresses";
// The addresses marked to receive the share mail, joined by ";".
constexpr std::string_view MailMarked = "mail_marked";
constexpr std::string_view GeotagOn = "geotag_on";

}
