/*
 * Turns keys into text in the user's language from the bundle's .strings tables. A Localization
 * settles on one language when built, the first preferred one with an .lproj directory; table()
 * then reads, decodes and parses a table on first use and keeps it, and localizedString() looks
 * keys up in it. With a missing table or an unknown key the caller still gets the default text or
 * the key itself. s_sharedMutex guards the shared instance, m_mutex the tables inside an instance.
 */
#include "os/data/Localization.h"

#include "os/core/log.h"
#include "os/core/utf16.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace os {

namespace {

std::string languageCode(std::string_view locale)
{
    // Cuts region, encoding and modifier before the comparison, so "de_DE.UTF-8" gives "de" and
    // "C.UTF-8" counts as "C", which names no language.
    locale = locale.substr(0, locale.find_first_of("_.@-"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    std::string code(locale);
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    return code;
}

void addLanguage(std::vector<std::string>& languages, std::string_view locale)
{
    std::string code = languageCode(locale);
    if (!code.empty() && std::find(languages.begin(), languages.end(), code) == languages.end())
        languages.push_back(code);
}

// Reads the table text: UTF-8 (with or without a byte-order mark) or UTF-16
// with a byte-order mark.
std::string decodeTableText(const Bytes& bytes)
{
    auto text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::string(text.substr(3));
    bool little = text.starts_with("\xFF\xFE");
    if (!little && !text.starts_with("\xFE\xFF"))
        return std::string(text);
    std::u16string units;
    // Starts after the two mark bytes and takes whole pairs, so an odd last byte is dropped.
    // Little-endian 41 00 gives 0x00 << 8 | 0x41, the letter A.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        auto a = static_cast<unsigned char>(text[i]);
        auto b = static_cast<unsigned char>(text[i + 1]);
        units += static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
    }
    return fromUTF16(units);
}

// Reads entries of the form key = value; or key; with blanks and comments allowed between the
// parts. m_position only moves forward and stays where parsing stopped, which is what line()
// relies on.
class TableParser {
public:
    explicit TableParser(std::string_view text)
        : m_text(text)
    {
    }

    // Returns false at a syntax error.
    bool parse(std::map<std::string, std::string>& entries)
    {
        for (;;) {
            skipBlanksAndComments();
            if (atEnd())
                return true;
            std::string key, value;
            if (!readString(key))
                return false;
            skipBlanksAndComments();
            if (peek() == '=') {
                ++m_position;
                skipBlanksAndComments();
                if (!readString(value))
                    return false;
                skipBlanksAndComments();
            } else {
                // An entry without "=" stands for itself: "OK"; maps OK to OK.
                value = key;
            }
            // peek() gives a null character at the end of the text, so a last entry without its
            // semicolon is an error too.
            if (peek() != ';')
                return false;
            ++m_position;
            // A key that appears twice keeps its last value, and entries stored before a syntax
            // error stay in the map.
            entries[std::move(key)] = std::move(value);
        }
    }

    int line() const
    {
        return 1 +
            static_cast<int>(
                std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(m_position), '\n'));
    }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_position]; }

    void skipBlanksAndComments()
    {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_position;
            } else if (m_text.substr(m_position).starts_with("//")) {
                size_t end = m_text.find('\n', m_position);
                m_position = end == std::string_view::npos ? m_text.size() : end;
            } else if (m_text.substr(m_position).starts_with("/*")) {
                // The search starts after the two opening characters, so their star cannot also
                // serve as the closing one. An unclosed comment swallows the rest of the text.
                size_t end = m_text.find("*/", m_position + 2);
                m_position = end == std::string_view::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Reads exactly four digits: 00e9 builds up as 0, 0, 14, then 14 * 16 + 9 = 233. A wrong
    // character is not consumed.
    bool readHex(char32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = peek();
            int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'       ? c - 'a' + 10
                : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                             : -1;
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<char32_t>(digit);
            ++m_position;
        }
        return true;
    }

    bool readString(std::string& out)
    {
        if (peek() != '"') {
            // An unquoted key or value: letters, digits and _ . - only.
            size_t start = m_position;
            while (!atEnd() &&
                (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '.' || peek() == '-'))
                ++m_position;
            out = m_text.substr(start, m_position - start);
            return !out.empty();
        }
        ++m_position;
        std::u16string pendingSurrogate;
        while (!atEnd()) {
            char c = m_text[m_position++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return false; // a backslash that ends the text escapes nothing
            char escape = m_text[m_position++];
            switch (escape) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'u':
            case 'U': {
                char32_t unit;
                if (!readHex(unit))
                    return false;
                // Characters past U+FFFF are written as two escapes, and neither half is a
                // character on its own. D834 followed by DD1E is therefore joined before the
                // conversion, which gives U+1D11E.
                if (unit >= 0xD800 && unit <= 0xDBFF && m_text.substr(m_position).starts_with("\\u")) {
                    m_position += 2;
                    char32_t low;
                    if (!readHex(low))
                        return false;
                    out += fromUTF16(std::u16string{static_cast<char16_t>(unit), static_cast<char16_t>(low)});
                } else {
                    appendUTF8(out, unit);
                }
                break;
            }
            default:
                out += escape; // \" \\ \' and any other character stand for themselves
                break;
            }
        }
        return false; // no closing quote
    }

    std::string_view m_text;
    size_t m_position = 0;
};

std::mutex s_sharedMutex;
std::unique_ptr<Localization> s_shared;

}

std::vector<std::string> preferredLanguagesFromEnvironment()
{
    std::vector<std::string> languages;
    const char* list = std::getenv("LANGUAGE");
    if (list && *list) {
        std::string_view rest = list;
        // A list such as "de_AT:de:fr" gives de and fr, as the second de is a duplicate.
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            addLanguage(languages, rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (languages.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* locale = std::getenv(name);
            if (locale && *locale) {
                addLanguage(languages, locale);
                // The first variable that is set decides, even when it names no language: LC_ALL=C
                // hides LANG=de_DE and leaves only English.
                break;
            }
        }
    }
    addLanguage(languages, "en");
    return languages;
}

std::map<std::string, std::string> Localization::parseTable(std::string_view text, int* errorLine)
{
    std::map<std::string, std::string> entries;
    TableParser parser(text);
    bool complete = parser.parse(entries);
    if (errorLine)
        *errorLine = complete ? 0 : parser.line();
    return entries;
}

Localization::Localization(Bundle bundle, const std::vector<std::string>& preferredLanguages)
    : m_bundle(std::move(bundle))
    , m_language("en")
{
    for (auto& language : preferredLanguages) {
        // pathForResource() also finds directories, so this asks for one such as "de.lproj". With
        // no match the language stays English, whether en.lproj exists or not.
        if (m_bundle.pathForResource(language, "lproj")) {
            m_language = language;
            break;
        }
    }
}

Localization& Localization::shared()
{
    // The mutex is not recursive and stays locked while the defaults are read and the instance is
    // built, so nothing called from here may call shared() or resetShared().
    std::lock_guard lock(s_sharedMutex);
    if (!s_shared) {
        std::vector<std::string> languages;
        for (auto& language : UserDefaults::standard().array("AppleLanguages")) {
            if (language.isString())
                languages.push_back(language.asString());
        }
        s_shared = std::make_unique<Localization>(Bundle::main(), languages);
    }
    return *s_shared;
}

// Destroys the shared instance, so references from earlier shared() calls must no longer be used.
// The next call reads the language preference and the tables anew.
void Localization::resetShared()
{
    std::lock_guard lock(s_sharedMutex);
    s_shared.reset();
}

const std::map<std::string, std::string>& Localization::table(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_tables.find(name); it != m_tables.end())
        return it->second;
    std::map<std::string, std::string> entries;
    auto path = m_bundle.pathForResource(name, "strings", m_language + ".lproj");
    if (path) {
        Error error;
        if (auto bytes = readFile(*path, &error)) {
            int errorLine = 0;
            entries = parseTable(decodeTableText(*bytes), &errorLine);
            if (errorLine)
                log("localisation table %s: syntax error at line %d", path->c_str(), errorLine);
        } else {
            log("localisation table %s: %s", path->c_str(), error.localizedDescription().c_str());
        }
    }
    // A missing or unreadable table is stored as an empty map, so it is neither searched for nor
    // logged again by this instance.
    return m_tables.emplace(std::string(name), std::move(entries)).first->second;
}

std::string Localization::localizedString(
    std::string_view key, std::string_view defaultText, std::string_view tableName) const
{
    const auto& entries = table(tableName.empty() ? DefaultTable : tableName);
    if (auto it = entries.find(std::string(key)); it != entries.end())
        return it->second;
    return std::string(defaultText.empty() ? key : defaultText);
}

std::string localizedString(std::string_view key, std::string_view defaultText)
{
    return Localization::shared().localizedString(key, defaultText);
}

}
