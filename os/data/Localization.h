#pragma once

#include "os/data/Bundle.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The user's languages from the environment, most preferred first, as
// two-letter codes: LANGUAGE (a colon-separated list), else LC_ALL, else
// LC_MESSAGES, else LANG ("ja_JP.UTF-8" gives "ja"; "C" and "POSIX" count as
// none). "en" closes the list when it is not in it.
std::vector<std::string> preferredLanguagesFromEnvironment();

// User-visible texts by key, from the bundle's tables:
//   <bundle>/<language>.lproj/<table>.strings
// in the text format
//   /* comment */  // comment
//   "key" = "text";
// (strings in double quotes with the escapes \" \\ \n \t \r \uXXXX; UTF-8,
// or UTF-16 with a byte-order mark). The language is the first preferred one
// the bundle has a folder for, else English.
class Localization {
public:
    static constexpr std::string_view DefaultTable = "Localizable";

    Localization(Bundle bundle, const std::vector<std::string>& preferredLanguages);

    // The shared localisation: the main bundle and the languages of the
    // standard user defaults ("AppleLanguages").
    static Localization& shared();
    // Forgets the shared localisation (tests that change bundle or language).
    static void resetShared();

    const std::string& language() const { return m_language; }

    // The text for `key`; when the table has none, `defaultText`, or the key
    // itself when `defaultText` is empty.
    std::string localizedString(
        std::string_view key, std::string_view defaultText = {}, std::string_view table = DefaultTable) const;

    // Parses the table format above; entries after a syntax error are
    // dropped and the line of the error is returned in `errorLine`.
    static std::map<std::string, std::string> parseTable(std::string_view text, int* errorLine = nullptr);

private:
    const std::map<std::string, std::string>& table(std::string_view name) const;

    Bundle m_bundle;
    std::string m_language;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::map<std::string, std::string>, std::less<>> m_tables;
};

// Localization::shared().localizedString(key, defaultText).
std::string localizedString(std::string_view key, std::string_view defaultText = {});

}
