/*
 * Turns vCard text into Contact values. readContacts lists the ".vcf" files of contactsDirectory,
 * hands the bytes of each to parseVCards and sorts the joined result. parseVCards pulls unfolded
 * lines from a LineReader and feeds them to a CardReader that lives from one BEGIN to its END.
 * Trouble inside a card is noted in that CardReader and judged at END, so a bad card costs a log
 * line and the cards around it survive.
 */
#include "os/data/vcard.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace os {

namespace {

// Bytes outside a-z pass unchanged, so UTF-8 text stays intact and the result does not depend on
// the locale.
std::string uppercaseAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// The value with its escapes decoded.
std::string unescape(std::string_view value)
{
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        char next = value[++i];
        result += next == 'n' || next == 'N' ? '\n' : next;
    }
    return result;
}

// The components of a structured value, split at ";" not escaped.
std::vector<std::string> components(std::string_view value)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The index runs up to value.size() itself, to close the last component, which no ";" follows:
    // "Lee;Ann" is cut at 3 and again at 7.
    for (size_t i = 0; i <= value.size(); ++i) {
        // Steps over the escaped character but leaves the escape in the slice. Decoding waits
        // until after the split, or the ";" of "O\;Brien" would divide the name.
        if (i < value.size() && value[i] == '\\') {
            ++i;
            continue;
        }
        if (i == value.size() || value[i] == ';') {
            parts.push_back(unescape(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// The logical lines of the text: CRLF or LF line ends, a line that begins
// with a space or a tab continues the one before it.
class LineReader {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit LineReader(std::string_view text)
        : m_text(text)
    {
    }

    // The next logical line, or nullopt at the end. `tooLong` is set when
    // the line went over the limit (its text is then cut).
    std::optional<std::string> next(bool& tooLong)
    {
        tooLong = false;
        if (m_position >= m_text.size())
            return std::nullopt;
        std::string line;
        append(line, physicalLine(), tooLong);
        // Just the one folding character is dropped; a second space belongs to the text and stays.
        while (m_position < m_text.size() && (m_text[m_position] == ' ' || m_text[m_position] == '\t'))
            append(line, physicalLine().substr(1), tooLong);
        return line;
    }

private:
    static void append(std::string& line, std::string_view piece, bool& tooLong)
    {
        // Once a piece has been refused, later ones are refused too, even if they would fit, so
        // the text has no gap in its middle. The caller has still consumed them, and the next
        // logical line starts in the right place.
        if (tooLong || line.size() + piece.size() > VCardMaxLineBytes) {
            tooLong = true;
            return;
        }
        line.append(piece);
    }

    std::string_view physicalLine()
    {
        size_t end = m_text.find('\n', m_position);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view line = m_text.substr(m_position, end - m_position);
        // Without a final line feed this lands one past the end of the text, which is why next()
        // tests with ">=".
        m_position = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

    std::string_view m_text;
    size_t m_position = 0;
};

struct CardReader {
    Contact contact;
    bool hasStructuredName = false;
    std::string failure;

    // A repeated FN or N replaces the earlier one, while addresses add up in the order of their
    // lines.
    void take(std::string_view name, std::string_view value)
    {
        if (name == "FN") {
            contact.formattedName = unescape(value);
        } else if (name == "N") {
            auto parts = components(value);
            contact.lastName = parts.empty() ? std::string() : parts[0];
            contact.firstName = parts.size() < 2 ? std::string() : parts[1];
            // Set even when N is empty, so finish() then leaves the first name alone.
            hasStructuredName = true;
        } else if (name == "EMAIL") {
            std::string email = unescape(value);
            if (!email.empty())
                contact.emails.push_back(std::move(email));
        }
    }

    // Judged on the card's last values: a later empty FN or N takes back
    // the name an earlier line gave.
    bool hasName() const
    {
        return !contact.formattedName.empty() || !contact.firstName.empty() || !contact.lastName.empty();
    }

    // Call it once, after hasName() has said yes: it moves the contact out. A card with
    // "N:Lee;Ann" and no FN gets the formatted name "Ann Lee".
    Contact finish()
    {
        if (!hasStructuredName)
            contact.firstName = contact.formattedName;
        if (contact.formattedName.empty())
            contact.formattedName =
                contact.lastName.empty() ? contact.firstName : contact.firstName + " " + contact.lastName;
        return std::move(contact);
    }
};

// "item1.EMAIL;TYPE=work" -> "EMAIL".
std::string propertyName(std::string_view head)
{
    // Parameters are cut off before the group prefix is looked for, so a dot inside a parameter is
    // not taken for the end of a group.
    std::string_view name = head.substr(0, head.find(';'));
    if (auto dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(dot + 1);
    return uppercaseAscii(name);
}

void skipped(std::string_view source, size_t cardNumber, const std::string& why)
{
    // The view need not end in a null byte, so its length is passed along with it.
    log("contacts: card %zu of %.*s left out: %s", cardNumber, static_cast<int>(source.size()), source.data(),
        why.c_str());
}

}

std::vector<Contact> parseVCards(std::string_view text, std::string_view source)
{
    std::vector<Contact> contacts;
    LineReader lines(text);
    std::optional<CardReader> card;
    size_t cardNumber = 0;
    bool tooLong = false;
    while (auto line = lines.next(tooLong)) {
        // Has to come before the test for an empty line: when the very first piece is over the
        // limit, the line comes back empty. Only the first failure of a card is kept.
        if (tooLong && card && card->failure.empty())
            card->failure = "a line longer than the limit";
        if (line->empty())
            continue;
        size_t colon = line->find(':');
        std::string name = propertyName(std::string_view(*line).substr(0, colon));
        std::string_view value =
            colon == std::string::npos ? std::string_view() : std::string_view(*line).substr(colon + 1);
        if (name == "BEGIN" && uppercaseAscii(value) == "VCARD") {
            if (card)
                skipped(source, cardNumber, "no END before the next card");
            // Replaces a card still open. The number counts every BEGIN, dropped cards included,
            // so the log gives the card's place in the text.
            card.emplace();
            ++cardNumber;
            continue;
        }
        // Lines outside a card are ignored, with or without a colon.
        if (!card)
            continue;
        if (name == "END" && uppercaseAscii(value) == "VCARD") {
            if (!card->failure.empty())
                skipped(source, cardNumber, card->failure);
            else if (!card->hasName())
                skipped(source, cardNumber, "no name");
            else
                contacts.push_back(card->finish());
            card.reset();
            continue;
        }
        if (colon == std::string::npos && card->failure.empty())
            card->failure = "a line without \":\"";
        else if (colon != std::string::npos)
            card->take(name, value);
    }
    if (card)
        skipped(source, cardNumber, "no END");
    return contacts;
}

std::filesystem::path contactsDirectory()
{
    // A variable that is set but empty counts as unset.
    if (const char* directory = std::getenv("VESPERINE_CONTACTS"); directory && *directory)
        return directory;
    return homeDirectory() / "Contacts";
}

std::vector<Contact> readContacts()
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty range instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(contactsDirectory(), error)) {
        std::string extension = uppercaseAscii(entry.path().extension().string());
        if (extension == ".VCF" && entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting the paths makes the order of contacts with equal
    // names repeatable.
    std::sort(files.begin(), files.end());
    std::vector<Contact> contacts;
    for (const auto& file : files) {
        Error failure;
        auto bytes = readFile(file, &failure);
        if (!bytes) {
            log("contacts: cannot read %s: %s", file.c_str(), failure.localizedDescription().c_str());
            continue;
        }
        auto cards = parseVCards(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), file.filename().string());
        contacts.insert(contacts.end(), std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
    }
    // Compares bytes, so "Zed" comes before "amy". Equal names keep the order of their files, then
    // of their cards.
    std::stable_sort(contacts.begin(), contacts.end(),
        [](const Contact& a, const Contact& b) { return a.formattedName < b.formattedName; });
    return contacts;
}

}
