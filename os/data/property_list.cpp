#include "os/data/property_list.h"

#include "os/core/utf16.h"
#include "os/data/atomic_file.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>
#include <vector>

namespace os {

namespace {

// Deeper nesting than any file of ours has; guards the recursion against
// hostile input.
constexpr int MaxDepth = 512;
// The last and first whole seconds a date may have (libplist's 32-bit
// seconds; it marks dates it cannot hold with INT32_MIN).
constexpr int32_t LatestDateSeconds = INT32_MAX;
constexpr int32_t EarliestDateSeconds = INT32_MIN + 1;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

Error plistError(int code, std::string message)
{
    return Error::withMessage(std::string(PropertyListErrorDomain), code, std::move(message));
}

// libplist takes text as C strings: a zero character would cut it short.
bool writableText(const std::string& text, Error* error)
{
    if (text.find('\0') == std::string::npos)
        return true;
    setError(
        error, plistError(PropertyListUnsupportedValue, "a string with a zero character has no property-list form"));
    return false;
}

plist_t toPlist(const Value& value, int depth, Error* error)
{
    if (depth > MaxDepth) {
        setError(error, plistError(PropertyListUnsupportedValue, "nested too deeply"));
        return nullptr;
    }
    switch (value.type()) {
    case Value::Type::Null:
        setError(error, plistError(PropertyListUnsupportedValue, "null has no property-list form"));
        return nullptr;
    case Value::Type::Boolean:
        return plist_new_bool(value.asBoolean());
    case Value::Type::Integer:
        // libplist keeps integers unsigned: store the two's complement.
        return plist_new_uint(static_cast<uint64_t>(value.asInteger()));
    case Value::Type::Decimal: {
        const Decimal& decimal = value.asDecimal();
        int64_t integer = decimal.toInteger();
        if (decimal.isInteger() && Decimal::fromInteger(integer) == decimal)
            return plist_new_uint(static_cast<uint64_t>(integer));
        return plist_new_real(decimal.toDouble());
    }
    case Value::Type::Real:
        return plist_new_real(value.asReal());
    case Value::Type::String:
        if (!writableText(value.asString(), error))
            return nullptr;
        return plist_new_string(value.asString().c_str());
    case Value::Type::Data: {
        const Bytes& bytes = value.asData();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Type::Date: {
        double seconds = value.asDate().secondsSinceReferenceDate();
        double whole = std::floor(seconds);
        if (std::isnan(seconds)) {
            setError(error, plistError(PropertyListUnsupportedValue, "date out of range: " + value.description()));
            return nullptr;
        }
        // Beyond its 32-bit seconds libplist holds no date: the last (and
        // first) second it holds stand for any later (earlier) one.
        if (whole >= LatestDateSeconds)
            return plist_new_date(LatestDateSeconds, 0);
        if (whole <= EarliestDateSeconds)
            return plist_new_date(EarliestDateSeconds, 0);
        int32_t microseconds = static_cast<int32_t>(std::lround((seconds - whole) * 1e6));
        if (microseconds >= 1000000) {
            whole += 1;
            microseconds -= 1000000;
        }
        return plist_new_date(static_cast<int32_t>(whole), microseconds);
    }
    case Value::Type::Array: {
        PlistPtr array(plist_new_array());
        for (auto& item : value.asArray()) {
            plist_t node = toPlist(item, depth + 1, error);
            if (!node)
                return nullptr;
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }
    case Value::Type::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (auto& [key, item] : value.asDictionary()) {
            if (!writableText(key, error))
                return nullptr;
            plist_t node = toPlist(item, depth + 1, error);
            if (!node)
                return nullptr;
            plist_dict_set_item(dictionary.get(), key.c_str(), node);
        }
        return dictionary.release();
    }
    }
    return nullptr;
}

// libplist aborts the process when a dictionary key of a binary property
// list holds a zero character (it hands the key out as a C string and
// asserts that its length is the string's), and cuts string values at one.
// The text objects are checked here before the library sees the bytes. The
// walk follows the binary layout: a 32-byte trailer (sizes of offsets and
// object references, object count, offset of the offset table), the offset
// table, and objects that start with a marker byte (type in the high nibble,
// count in the low one, or 15 and an integer object holding the count).
class BinaryTextCheck {
public:
    explicit BinaryTextCheck(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    // False when some text object holds a zero character or runs past the
    // end. Everything else the library checks itself.
    bool textHasNoZero() const
    {
        constexpr size_t TrailerSize = 32;
        constexpr size_t HeaderSize = 8;
        if (m_bytes.size() < HeaderSize + TrailerSize)
            return true;
        const uint64_t trailer = m_bytes.size() - TrailerSize;
        const uint64_t offsetSize = byteAt(trailer + 6);
        const auto count = number(trailer + 8, 8);
        const auto table = number(trailer + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || !count || !table || *table > trailer ||
            *count > (trailer - *table) / offsetSize)
            return true;
        std::vector<bool> checked(m_bytes.size(), false); // objects by offset
        for (uint64_t object = 0; object < *count; ++object) {
            const auto offset = number(*table + object * offsetSize, offsetSize);
            if (!offset || *offset >= m_bytes.size() || checked[*offset])
                continue;
            checked[*offset] = true;
            if (!textHasNoZero(*offset))
                return false;
        }
        return true;
    }

private:
    static constexpr uint8_t AsciiType = 0x5;
    static constexpr uint8_t Utf16Type = 0x6;
    static constexpr uint8_t Utf8Type = 0x7;

    uint8_t byteAt(uint64_t offset) const
    {
        return offset < m_bytes.size() ? static_cast<uint8_t>(m_bytes[offset]) : 0;
    }

    std::optional<uint64_t> number(uint64_t offset, uint64_t width) const
    {
        if (width < 1 || width > 8 || offset > m_bytes.size() || m_bytes.size() - offset < width)
            return std::nullopt;
        uint64_t value = 0;
        for (uint64_t i = 0; i < width; ++i)
            value = value << 8 | byteAt(offset + i);
        return value;
    }

    // The object at `offset` when it is text; any other object passes.
    bool textHasNoZero(uint64_t offset) const
    {
        const uint8_t type = byteAt(offset) >> 4;
        if (type != AsciiType && type != Utf8Type && type != Utf16Type)
            return true;
        uint64_t count = byteAt(offset) & 0xF;
        uint64_t content = offset + 1;
        if (count == 0xF) {
            const uint8_t integerMarker = byteAt(offset + 1);
            const uint64_t width = uint64_t{1} << (integerMarker & 0xF);
            const auto stored = (integerMarker >> 4) == 0x1 ? number(offset + 2, width) : std::nullopt;
            if (!stored)
                return false;
            count = *stored;
            content = offset + 2 + width;
        }
        const uint64_t unit = type == Utf16Type ? 2 : 1;
        if (content > m_bytes.size() || count > (m_bytes.size() - content) / unit)
            return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (byteAt(content + i * unit) == 0 && (unit == 1 || byteAt(content + i * unit + 1) == 0))
                return false;
        }
        return true;
    }

    std::string_view m_bytes;
};

// Text is read as UTF-8 without zero characters, as values hold it and the
// writer writes it: anything else (bytes of another encoding in an ASCII
// string, a zero character from UTF-16 text) marks a damaged list.
bool readableText(std::string_view text)
{
    return text.find('\0') == std::string_view::npos && isValidUTF8(text);
}

std::optional<Value> fromPlist(plist_t node, int depth)
{
    if (!node || depth > MaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return Value(flag != 0);
    }
    case PLIST_UINT:
    case PLIST_UID: {
        uint64_t bits = 0;
        if (plist_get_node_type(node) == PLIST_UID)
            plist_get_uid_val(node, &bits);
        else
            plist_get_uint_val(node, &bits);
        return Value(static_cast<int64_t>(bits));
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return Value(real);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        std::string string(text ? text : "", text ? length : 0);
        if (!readableText(string))
            return std::nullopt;
        return Value(std::move(string));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return Value(Bytes(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length));
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // libplist gives the lowest second for dates beyond what its 32-bit
        // seconds hold (about 68 years either side of 2001), which the
        // writer could not write back either.
        if (seconds == INT32_MIN)
            return std::nullopt;
        if (seconds == LatestDateSeconds && microseconds == 0)
            return Value(Date::distantFuture());
        if (seconds == EarliestDateSeconds && microseconds == 0)
            return Value(Date::distantPast());
        // libplist truncates toward zero and drops the sign of the fraction.
        double fraction = std::fabs(static_cast<double>(microseconds)) / 1e6;
        return Value(Date(seconds < 0 ? seconds - fraction : seconds + fraction));
    }
    case PLIST_ARRAY: {
        Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = fromPlist(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dictionary;
        dictionary.reserve(plist_dict_get_size(node));
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!key)
                break;
            std::string name = key;
            std::free(key);
            auto converted = readableText(name) ? fromPlist(item, depth + 1) : std::nullopt;
            if (!converted) {
                std::free(iterator);
                return std::nullopt;
            }
            dictionary.set(std::move(name), std::move(*converted));
        }
        std::free(iterator);
        return Value(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

}

std::optional<Bytes> serializePropertyList(const Value& value, PropertyListFormat format, Error* error)
{
    PlistPtr root(toPlist(value, 0, error));
    if (!root)
        return std::nullopt;
    char* bytes = nullptr; // libplist only writes into a null pointer
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes) {
        setError(error, plistError(PropertyListUnsupportedValue, "libplist could not write the value"));
        return std::nullopt;
    }
    Bytes result(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
    std::free(bytes);
    return result;
}

std::optional<Value> parsePropertyList(std::string_view bytes, Error* error, PropertyListFormat* format)
{
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        setError(error, plistError(PropertyListNotAPropertyList, "not a property list"));
        return std::nullopt;
    }
    bool binary = bytes.starts_with("bplist00");
    if (binary && !BinaryTextCheck(bytes).textHasNoZero()) {
        setError(error, plistError(PropertyListNotAPropertyList, "damaged property list: text holds a zero character"));
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    PlistPtr root(parsed);
    std::optional<Value> value = root ? fromPlist(root.get(), 0) : std::nullopt;
    if (!value) {
        setError(error, plistError(PropertyListNotAPropertyList, "not a property list, or a damaged one"));
        return std::nullopt;
    }
    if (format)
        *format = binary ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    return value;
}

bool writePropertyList(
    const std::filesystem::path& path, const Value& value, PropertyListFormat format, Error* error, FileAccess access)
{
    auto bytes = serializePropertyList(value, format, error);
    if (!bytes)
        return false;
    return writeFileAtomically(path, *bytes, error, Durability::Durable, access);
}

std::optional<Value> readPropertyList(const std::filesystem::path& path, Error* error, PropertyListFormat* format)
{
    auto bytes = readFile(path, error);
    if (!bytes)
        return std::nullopt;
    return parsePropertyList(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error, format);
}

}
