#include "os/data/property_list_bounds.h"

#include "os/data/property_list.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace os {

namespace {

Error tooLarge(std::string what)
{
    return Error::withMessage(std::string(PropertyListErrorDomain), PropertyListTooLarge,
        "property list refused, too large to read: " + std::move(what));
}

Error damaged(std::string what)
{
    return Error::withMessage(std::string(PropertyListErrorDomain), PropertyListNotAPropertyList,
        "damaged property list: " + std::move(what));
}

std::string overLimit(const char* what, uint64_t limit)
{
    return std::string(what) + " (at most " + std::to_string(limit) + ")";
}

// The XML form, read as libplist's reader sees it: elements, the keys of
// each open dictionary, and the text of each element (comments and CDATA
// sections inside it included) with its entities.
class XmlScan {
public:
    explicit XmlScan(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<Error> run()
    {
        size_t at = 0;
        while (at < m_text.size()) {
            const size_t open = m_text.find('<', at);
            addText(at, open == std::string_view::npos ? m_text.size() : open);
            if (open == std::string_view::npos)
                break;
            std::optional<size_t> next = markup(open);
            if (m_refusal)
                return m_refusal;
            if (!next)
                break; // unterminated: libplist refuses it itself
            at = *next;
        }
        endText();
        return m_refusal;
    }

private:
    // The markup starting at `open` ('<'); the offset after it.
    std::optional<size_t> markup(size_t open)
    {
        const std::string_view rest = m_text.substr(open);
        if (rest.starts_with("<!--"))
            return skipWithin(open, "-->");
        if (rest.starts_with("<![CDATA["))
            return skipWithin(open, "]]>");
        if (rest.starts_with("<?"))
            return skipPast(open, "?>");
        if (rest.starts_with("<!"))
            return skipPast(open, ">");
        const size_t close = m_text.find('>', open);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view tag = m_text.substr(open + 1, close - open - 1);
        endText();
        if (tag.starts_with('/'))
            endTag(name(tag.substr(1)));
        else
            startTag(name(tag), tag.ends_with('/'));
        return close + 1;
    }

    static std::string_view name(std::string_view tag)
    {
        const size_t end = tag.find_first_of(" \t\r\n/");
        return tag.substr(0, end);
    }

    // A comment or CDATA section: part of the surrounding text.
    std::optional<size_t> skipWithin(size_t open, std::string_view terminator)
    {
        const size_t end = m_text.find(terminator, open);
        if (end == std::string_view::npos)
            return std::nullopt;
        addText(open, end + terminator.size());
        return end + terminator.size();
    }

    std::optional<size_t> skipPast(size_t open, std::string_view terminator)
    {
        const size_t end = m_text.find(terminator, open);
        if (end == std::string_view::npos)
            return std::nullopt;
        return end + terminator.size();
    }

    void startTag(std::string_view tagName, bool empty)
    {
        if (++m_elements > PropertyListBounds::MaxElements) {
            refuse(tooLarge(overLimit("too many elements", PropertyListBounds::MaxElements)));
            return;
        }
        if (tagName == "key" && !m_dictionaryKeys.empty() &&
            ++m_dictionaryKeys.back() > PropertyListBounds::MaxKeysPerDictionary) {
            refuse(tooLarge(overLimit("too many keys in one dictionary", PropertyListBounds::MaxKeysPerDictionary)));
            return;
        }
        if (empty)
            return;
        // The root's <plist> and a leaf element sit outside the nested
        // containers.
        if (++m_depth > PropertyListBounds::MaxDepth + 2) {
            refuse(tooLarge(overLimit("nested too deeply", PropertyListBounds::MaxDepth)));
            return;
        }
        if (tagName == "dict")
            m_dictionaryKeys.push_back(0);
    }

    void endTag(std::string_view tagName)
    {
        if (m_depth > 0)
            --m_depth;
        if (tagName == "dict" && !m_dictionaryKeys.empty())
            m_dictionaryKeys.pop_back();
    }

    void addText(size_t from, size_t to)
    {
        const char* begin = m_text.data() + from;
        m_textLength += to - from;
        m_entities += static_cast<uint64_t>(std::count(begin, m_text.data() + to, '&'));
    }

    void endText()
    {
        if (m_entities > 0 && m_entities * m_textLength > PropertyListBounds::MaxEntityWork)
            refuse(tooLarge(std::to_string(m_entities) + " entities in a string of " + std::to_string(m_textLength) +
                " bytes (at most " + std::to_string(PropertyListBounds::MaxEntityWork) + " for the two multiplied)"));
        m_entities = 0;
        m_textLength = 0;
    }

    void refuse(Error error)
    {
        if (!m_refusal)
            m_refusal = std::move(error);
    }

    std::string_view m_text;
    uint64_t m_elements = 0;
    int m_depth = 0;
    std::vector<uint64_t> m_dictionaryKeys; // of each open dictionary
    uint64_t m_entities = 0;                // of the current element's text
    uint64_t m_textLength = 0;
    std::optional<Error> m_refusal;
};

// The binary form: a 32-byte trailer (sizes of offsets and object
// references, object count, top object, offset of the offset table), the
// offset table, and objects that start with a marker byte (type in the high
// nibble, count in the low one, or 15 and an integer object holding the
// count). Anything that does not fit this layout is left to libplist, which
// refuses it.
class BinaryScan {
public:
    explicit BinaryScan(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    std::optional<Error> run()
    {
        if (m_bytes.size() < HeaderSize + TrailerSize)
            return std::nullopt;
        const uint64_t trailer = m_bytes.size() - TrailerSize;
        m_offsetSize = byteAt(trailer + 6);
        m_referenceSize = byteAt(trailer + 7);
        const auto count = number(trailer + 8, 8);
        const auto top = number(trailer + 16, 8);
        const auto table = number(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8 || !count || !top ||
            !table || *table > trailer || *count > (trailer - *table) / m_offsetSize)
            return std::nullopt;
        m_count = *count;
        m_table = *table;
        if (m_count > PropertyListBounds::MaxElements)
            return tooLarge(overLimit("too many objects", PropertyListBounds::MaxElements));
        if (*top >= m_count)
            return std::nullopt;
        m_elements.assign(m_count, Unknown);
        elements(*top, 0);
        return m_refusal;
    }

private:
    static constexpr size_t HeaderSize = 8;
    static constexpr size_t TrailerSize = 32;
    static constexpr uint8_t AsciiType = 0x5;
    static constexpr uint8_t Utf16Type = 0x6;
    static constexpr uint8_t Utf8Type = 0x7;
    static constexpr uint8_t ArrayType = 0xA;
    static constexpr uint8_t SetType = 0xC;
    static constexpr uint8_t DictionaryType = 0xD;
    static constexpr uint32_t Unknown = 0;
    static constexpr uint32_t Visiting = UINT32_MAX;
    // Counts stop growing here: anything above is refused anyway.
    static constexpr uint64_t Saturated = PropertyListBounds::MaxElements + 1;

    struct Object {
        uint8_t type = 0;
        uint64_t count = 0;
        uint64_t content = 0; // offset of what follows the marker and count
    };

    uint8_t byteAt(uint64_t offset) const
    {
        return offset < m_bytes.size() ? static_cast<uint8_t>(m_bytes[offset]) : 0;
    }

    std::optional<uint64_t> number(uint64_t offset, uint64_t width) const
    {
        if (width < 1 || width > 8 || offset > m_bytes.size() || m_bytes.size() - offset < width)
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_bytes.data()) + offset;
        uint64_t value = 0;
        for (uint64_t i = 0; i < width; ++i)
            value = value << 8 | bytes[i];
        return value;
    }

    std::optional<uint64_t> offsetOf(uint64_t index) const
    {
        auto offset = number(m_table + index * m_offsetSize, m_offsetSize);
        if (!offset || *offset >= m_bytes.size())
            return std::nullopt;
        return offset;
    }

    std::optional<Object> objectAt(uint64_t offset) const
    {
        Object object{
            static_cast<uint8_t>(byteAt(offset) >> 4), static_cast<uint64_t>(byteAt(offset) & 0xF), offset + 1};
        if (object.count == 0xF && object.type != 0x0) {
            const uint8_t integerMarker = byteAt(offset + 1);
            const uint64_t width = uint64_t{1} << (integerMarker & 0xF);
            const auto stored = (integerMarker >> 4) == 0x1 ? number(offset + 2, width) : std::nullopt;
            if (!stored)
                return std::nullopt;
            object.count = *stored;
            object.content = offset + 2 + width;
        }
        return object;
    }

    // libplist aborts the process when a dictionary key holds a zero
    // character (it hands the key out as a C string and asserts that its
    // length is the string's), and cuts string values at one: every text
    // object it reads is checked. False also when one runs past the end.
    bool textHasNoZero(const Object& object) const
    {
        const uint64_t unit = object.type == Utf16Type ? 2 : 1;
        if (object.content > m_bytes.size() || object.count > (m_bytes.size() - object.content) / unit)
            return false;
        const std::string_view text = m_bytes.substr(object.content, object.count * unit);
        if (unit == 1)
            return text.find('\0') == std::string_view::npos;
        for (size_t at = 0; at < text.size(); at += 2) {
            if (text[at] == 0 && text[at + 1] == 0)
                return false;
        }
        return true;
    }

    // The values and keys libplist makes of object `index`, each referenced
    // object counted as often as it is referenced; saturates at Saturated.
    uint64_t elements(uint64_t index, int depth)
    {
        if (m_refusal)
            return Saturated;
        uint32_t& known = m_elements[index];
        if (known == Visiting) {
            m_refusal = damaged("an object contains itself");
            return Saturated;
        }
        if (known != Unknown) {
            if (known > 1 && (m_copies += known) > PropertyListBounds::MaxSharedCopies)
                m_refusal = tooLarge(
                    overLimit("too many values in containers referenced twice", PropertyListBounds::MaxSharedCopies));
            return known;
        }
        const auto offset = offsetOf(index);
        const uint8_t type = offset ? byteAt(*offset) >> 4 : 0;
        const bool text = type == AsciiType || type == Utf8Type || type == Utf16Type;
        const bool container = type == ArrayType || type == SetType || type == DictionaryType;
        const auto object = text || container ? objectAt(*offset) : std::nullopt;
        if (text && (!object || !textHasNoZero(*object))) {
            m_refusal = damaged("text holds a zero character");
            return Saturated;
        }
        if (!container || !object) {
            known = 1;
            return 1;
        }
        if (depth > PropertyListBounds::MaxDepth) {
            m_refusal = tooLarge(overLimit("nested too deeply", PropertyListBounds::MaxDepth));
            return Saturated;
        }
        const uint64_t references = object->type == DictionaryType ? object->count * 2 : object->count;
        if (object->content > m_bytes.size() || references > (m_bytes.size() - object->content) / m_referenceSize) {
            known = 1; // runs past the end: libplist refuses it
            return 1;
        }
        known = Visiting;
        uint64_t total = 1;
        for (uint64_t i = 0; i < references && total < Saturated; ++i) {
            const auto child = number(object->content + i * m_referenceSize, m_referenceSize);
            total += child && *child < m_count ? elements(*child, depth + 1) : 1;
        }
        total = std::min(total, Saturated);
        if (total > PropertyListBounds::MaxElements && !m_refusal)
            m_refusal = tooLarge(overLimit("too many values and keys", PropertyListBounds::MaxElements));
        known = static_cast<uint32_t>(total);
        return total;
    }

    std::string_view m_bytes;
    uint64_t m_offsetSize = 0;
    uint64_t m_referenceSize = 0;
    uint64_t m_count = 0;
    uint64_t m_table = 0;
    std::vector<uint32_t> m_elements; // by object: Unknown, Visiting, or the count
    uint64_t m_copies = 0;
    std::optional<Error> m_refusal;
};

}

std::optional<Error> PropertyListBounds::check(std::string_view bytes)
{
    if (bytes.size() > MaxBytes)
        return tooLarge(overLimit("too many bytes", MaxBytes));
    if (bytes.starts_with("bplist00"))
        return BinaryScan(bytes).run();
    return XmlScan(bytes).run();
}

}
