/*
 * Turns text into other text or into values: percent escaping, removal of control characters, form
 * answers, version comparison and number reading. Nothing here keeps state between calls, so they
 * need no order. The escaping functions differ only in the escape set they hand to
 * os::addPercentEscapes, and feed_text does the scanning of white space and numbers. A form answer
 * goes from bytes through a UTF-8 check to text, is cut at line feeds, and each piece goes to
 * addResponseLine, which fills one dictionary.
 */
#include "clients/feed/SynUtilities.h"

#include "clients/feed/feed_text.h"

#include "os/core/percent_escape.h"
#include "os/core/utf16.h"

#include <array>
#include <cstdio>
#include <limits>

namespace {

constexpr int MajorVersion = 1;
constexpr int MinorVersion = 12;

// Both ends belong to the range, so a single character has `first` equal to `last`.
struct CodeRange {
    char32_t first;
    char32_t last;
};

// The characters of categories Cc and Cf that are not white space or line
// breaks, plus vertical tab and form feed.
constexpr std::array<CodeRange, 26> FilteredRanges{{
    {0x00, 0x08},
    {0x0B, 0x0C},
    {0x0E, 0x1F},
    {0x7F, 0x84},
    {0x86, 0x9F},
    {0xAD, 0xAD},
    {0x600, 0x605},
    {0x61C, 0x61C},
    {0x6DD, 0x6DD},
    {0x70F, 0x70F},
    {0x890, 0x891},
    {0x8E2, 0x8E2},
    {0x180E, 0x180E},
    {0x200B, 0x200F},
    {0x202A, 0x202E},
    {0x2060, 0x2064},
    {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD},
    {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

// The early exit needs FilteredRanges in ascending order without overlaps; a range added out of
// place could be missed. For "a" (0x61) the first three ranges lie below and the fourth starts at
// 0x7F, so the search ends there.
bool isFiltered(char32_t c)
{
    for (const CodeRange& range : FilteredRanges) {
        if (c < range.first)
            return false;
        if (c <= range.last)
            return true;
    }
    return false;
}

// One line of a form answer: key, "=", value, each after white space.
void addResponseLine(std::string_view line, os::Dictionary& out)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    size_t keyStart = feed_text::skipWhitespace(line, 0);
    // The first "=" ends the key, so later ones belong to the value. White space between the key
    // and "=" stays in the key.
    size_t equals = line.find('=', keyStart);
    if (equals == std::string_view::npos || equals == keyStart)
        return;
    size_t valueStart = feed_text::skipWhitespace(line, equals + 1);
    if (valueStart >= line.size())
        return;
    out.set(std::string(line.substr(keyStart, equals - keyStart)), std::string(line.substr(valueStart)));
}

// Components not reached keep their initial 0. For "1.x" the scan reads 1, steps over the dot,
// finds no number at "x" and stops, which leaves 1, 0, 0, 0. A run of dots counts as one
// separator.
std::array<int64_t, 4> versionComponents(std::string_view text)
{
    std::array<int64_t, 4> components{};
    size_t pos = 0;
    for (int64_t& component : components) {
        while (pos < text.size() && text[pos] == '.')
            ++pos;
        int64_t value = 0;
        feed_text::Scan scan = feed_text::scanInteger(text, pos, value);
        if (scan == feed_text::Scan::None)
            break;
        // A number that does not fit takes the largest int64_t, so it still ranks above ordinary
        // versions; two such numbers compare as the same.
        component = scan == feed_text::Scan::Value ? value : std::numeric_limits<int64_t>::max();
    }
    return components;
}

}

std::string libraryVersionString()
{
    // Two 32-bit integers of at most 11 characters, the dot and the terminator need 24 bytes, so
    // the text is not cut short.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", MajorVersion, MinorVersion);
    return text;
}

std::string SynUtilities::MIMETypeForFileAtPath(std::string_view, std::string_view defaultMIMEType)
{
    return std::string(defaultMIMEType);
}

std::string SynUtilities::stringByURLEncodingString(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::UrlLegal);
}

std::string SynUtilities::stringByURLEncodingForURI(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::Unreserved);
}

std::string SynUtilities::stringByURLEncodingStringParameter(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::UnreservedSpaceAsPlus);
}

// Since "%" is escaped too, a second pass changes the text again: "50%" becomes "50%25", then
// "50%2525".
std::string SynUtilities::stringByPercentEncodingUTF8ForString(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::ControlAndNonAscii);
}

std::string SynUtilities::stringWithControlsFilteredForString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t start = at;
        char32_t c = os::decodeUTF8(text, at);
        // A real U+FFFD takes three bytes in UTF-8, so a step of one byte marks an invalid byte
        // instead. Copying the source bytes, not re-encoding `c`, keeps such a byte as it was.
        bool invalid = c == 0xFFFD && at - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80;
        if (invalid || !isFiltered(c))
            out.append(text.substr(start, at - start));
    }
    return out;
}

os::Dictionary SynUtilities::dictionaryWithResponseString(std::string_view text)
{
    os::Dictionary result;
    size_t start = 0;
    // With "<=" the text after the last line feed gets its turn even when empty. "a=1\n" gives the
    // line "a=1", then an empty line at 4 that adds nothing; `start` becomes 5 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        addResponseLine(text.substr(start, end - start), result);
        start = end + 1;
    }
    return result;
}

std::optional<os::Dictionary> SynUtilities::dictionaryWithResponseData(const os::Bytes& data)
{
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!os::isValidUTF8(text))
        return std::nullopt;
    return dictionaryWithResponseString(text);
}

int SynUtilities::compareVersion(std::string_view a, std::string_view b)
{
    auto first = versionComponents(a);
    auto second = versionComponents(b);
    for (size_t k = 0; k < first.size(); ++k) {
        if (first[k] != second[k])
            return first[k] < second[k] ? -1 : 1;
    }
    return 0;
}

std::optional<double> SynUtilities::doubleNumberOrInfForString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Zero is ambiguous here: it may be a real zero or text without a number, so the infinity
    // words are tried only then. Text that matches neither, such as "abc", gives 0.0 and not
    // nullopt.
    double value = feed_text::leadingDouble(text);
    if (value != 0)
        return value;
    if (feed_text::equalsIgnoringCase(text, "INF"))
        return std::numeric_limits<double>::infinity();
    if (feed_text::equalsIgnoringCase(text, "-INF"))
        return -std::numeric_limits<double>::infinity();
    return 0.0;
}
