#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The user's contacts, read from vCard files (RFC 6350): the formatted name
// (FN), the structured name (N: family and given name) and the mail
// addresses (EMAIL) of each card; every other property is passed over.

namespace os {

struct Contact {
    std::string formattedName;
    std::string firstName;
    std::string lastName;
    std::vector<std::string> emails;

    bool operator==(const Contact&) const = default;
};

// A logical line (after unfolding) longer than this makes its card unreadable.
inline constexpr size_t VCardMaxLineBytes = 1 << 20;

// The cards of a vCard text, in order. Folded lines are joined, property
// names compared without regard to case (a group prefix such as "item1." is
// ignored) and the escapes "\n", "\,", "\;", "\\" decoded. A card that does
// not parse (no END, a line without ":", a line over VCardMaxLineBytes, no
// name at all) is left out with a log line naming `source`. A card without N
// takes its formatted name as first name.
std::vector<Contact> parseVCards(std::string_view text, std::string_view source = {});

// VESPERINE_CONTACTS when set, else Contacts/ of the application home.
std::filesystem::path contactsDirectory();

// The cards of every ".vcf" file in contactsDirectory() (files in name
// order), sorted by formatted name; a file that cannot be read is logged
// and passed over.
std::vector<Contact> readContacts();

}
