#pragma once

#include "os/core/Calendar.h"
#include "os/core/Date.h"

#include <string>
#include <string_view>

// Dates written the way a locale writes them, for texts and names the user
// sees (saved-face names, for instance).

namespace os {

// The user's locale for formats: LC_ALL, else LC_TIME, else LANG, as
// "language" or "language_REGION" ("ja_JP.UTF-8" gives "ja_JP",
// "de_DE@euro" gives "de_DE"); "C", "POSIX" and none give "en_US_POSIX".
std::string currentLocaleIdentifier();

// `date` in `calendar`'s time zone with the locale's short date and medium
// time, separated by a space: "12/8/26 10:26:16 PM" in en_US,
// "2026/12/08 22:26:16" in ja_JP, "08.12.26 22:26:16" in de_DE. A locale the
// table does not know writes "2026-12-08 22:26:16".
std::string formatShortDateMediumTime(
    Date date, std::string_view localeIdentifier, const Calendar& calendar = Calendar::local());

}
