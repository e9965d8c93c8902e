#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The mail recipients of one share screen, as kept under "mail_addresses" in
// its settings file: entries "name,address" joined by ";". The name is the
// first name, "." and the first character of the last name; the address is
// lower case. Neither part holds "," or ";", so the stored text always splits
// back into the same entries.
class MailRecipientList {
public:
    struct Entry {
        std::string name;
        std::string address;
        bool operator==(const Entry&) const = default;
    };

    enum class AddResult {
        Added,
        Duplicate, // the address is in the list already (any letter case)
        Refused,   // the address is empty, has no "@", or holds "," or ";"
    };

    MailRecipientList() = default;
    // The entries of a stored text: each piece between ";" split at ",",
    // piece 0 the name and piece 1 the address. Pieces without an address
    // are left out, so a damaged text gives fewer entries, never a broken one.
    static MailRecipientList parse(std::string_view stored);

    const std::vector<Entry>& entries() const { return m_entries; }
    size_t count() const { return m_entries.size(); }
    // The stored form: the entries in order joined by ";".
    std::string joined() const;

    // The entry made from what the user gave (see the class comment): ","
    // and ";" are dropped from the names, no last name gives the first name
    // alone, and the last name's first character is a whole UTF-8 character.
    static Entry makeEntry(std::string_view firstName, std::string_view lastName, std::string_view address);
    static bool isAcceptableAddress(std::string_view address);

    // Appends the entry made from the three texts unless refused or a
    // duplicate. Ensures: on Added, the entry is last.
    AddResult add(std::string_view firstName, std::string_view lastName, std::string_view address);
    // Requires: index < count().
    void remove(size_t index);

private:
    std::vector<Entry> m_entries;
};
