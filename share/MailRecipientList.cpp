/*
 * Turns the stored recipient text into entries and back, and decides which new ones get in. add()
 * tests the raw address, builds the entry with makeEntry() and appends it if its address is new.
 * Names lose their separators and addresses holding one are refused, which is what lets parse()
 * split the output of joined() again.
 */
#include "share/MailRecipientList.h"

#include "os/core/log.h"

#include <algorithm>

namespace {

std::string withoutSeparators(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != ',' && c != ';')
            result += c;
    }
    return result;
}

std::string lowercaseAscii(std::string_view text)
{
    std::string result(text);
    // Bytes from 0x80 up belong to longer UTF-8 characters and pass unchanged. The unsigned char
    // parameter keeps them from reaching the test as negative numbers.
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
    return result;
}

// The length in bytes of the UTF-8 character that `text` begins with: a lead
// byte and the continuation bytes that follow it, so a character is never
// cut; a stray byte counts as one.
size_t firstCharacterLength(std::string_view text)
{
    if (text.empty())
        return 0;
    size_t length = 1;
    // Continuation bytes have 10 as their top two bits, and a UTF-8 character has at most 4 bytes.
    // The bytes C3 89 give length 2, while "Lee" gives 1.
    while (length < text.size() && length < 4 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

}

MailRecipientList MailRecipientList::parse(std::string_view stored)
{
    MailRecipientList list;
    size_t start = 0;
    // With <=, the empty piece after a final ";" is still visited and skipped silently; `start`
    // then becomes size + 1 and ends the loop. An empty text takes the same path.
    while (start <= stored.size()) {
        size_t end = stored.find(';', start);
        if (end == std::string_view::npos)
            end = stored.size();
        std::string_view piece = stored.substr(start, end - start);
        // Piece 0 of the entry is the name and piece 1 the address.
        size_t comma = piece.find(',');
        std::string_view address = comma == std::string_view::npos
            ? std::string_view()
            : piece.substr(comma + 1).substr(0, piece.substr(comma + 1).find(','));
        if (!address.empty())
            list.m_entries.push_back({std::string(piece.substr(0, comma)), std::string(address)});
        else if (!piece.empty())
            os::log("mail recipients: entry without an address left out");
        start = end + 1;
    }
    return list;
}

std::string MailRecipientList::joined() const
{
    std::string result;
    for (const Entry& entry : m_entries) {
        // An entry adds at least its comma, so `result` is empty just before the first one.
        if (!result.empty())
            result += ';';
        result += entry.name + ',' + entry.address;
    }
    return result;
}

MailRecipientList::Entry MailRecipientList::makeEntry(
    std::string_view firstName, std::string_view lastName, std::string_view address)
{
    std::string first = withoutSeparators(firstName);
    std::string last = withoutSeparators(lastName);
    std::string name = first;
    // "Ann" and "Lee" give "Ann.L"; an empty first name gives ".L".
    if (!last.empty())
        name += '.' + last.substr(0, firstCharacterLength(last));
    return {name, lowercaseAscii(address)};
}

bool MailRecipientList::isAcceptableAddress(std::string_view address)
{
    return !address.empty() && address.find('@') != std::string_view::npos &&
        address.find_first_of(",;") == std::string_view::npos;
}

MailRecipientList::AddResult MailRecipientList::add(
    std::string_view firstName, std::string_view lastName, std::string_view address)
{
    if (!isAcceptableAddress(address))
        return AddResult::Refused;
    Entry entry = makeEntry(firstName, lastName, address);
    const std::string joinedEntry = entry.name + ',' + entry.address;
    for (const Entry& existing : m_entries) {
        const std::string existingEntry = existing.name + ',' + existing.address;
        os::logDebug("%s : %s", joinedEntry.c_str(), existingEntry.c_str());
        // The name does not count, so a known address under another name is a duplicate too.
        if (existing.address == entry.address)
            return AddResult::Duplicate;
    }
    m_entries.push_back(std::move(entry));
    return AddResult::Added;
}

void MailRecipientList::remove(size_t index)
{
    // An index at or past the end is undefined behaviour here. Later entries move down by one, so
    // indexes a caller kept for them no longer fit.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}
