#pragma once

#include "os/core/Date.h"

#include <optional>
#include <string>
#include <string_view>

// Reading the dates of HTTP headers, in the three forms HTTP/1.1 allows:
//   RFC 1123  "Sun, 06 Nov 1994 08:49:37 GMT"
//   RFC 850   "Sunday, 06-Nov-94 08:49:37 GMT"
//   asctime   "Sun Nov  6 08:49:37 1994" (always GMT)
// Names of days and months in English, either case; the zone "GMT", "UTC",
// "UT" or a numeric offset "+0900"; blanks around the text ignored. The
// day name is not checked against the date. Pure and thread-safe: no
// locale, no shared state.

// The date, or nullopt when `text` is in none of the forms or names a day
// that does not exist (31 April, a five-digit year). A two-digit year is
// the one nearest before `now` + 50 years (RFC 7231: a year that would lie
// more than 50 years ahead is taken from the century before).
std::optional<os::Date> dateFromHttpDate(std::string_view text, os::Date now);

// `date` in the HTTP form "Sun, 06 Nov 1994 08:49:37" (UTC, whole seconds
// rounded down, English names whatever the locale), without the zone: the
// caller appends " GMT". Empty for a date outside years 1-9999.
std::string httpDateText(os::Date date);
