#include "os/data/property_list.h"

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

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

Error plistError(int code, std::string message)
{
    return Error::withMessage(std::string(PropertyListErrorDomain), code, std::move(message));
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
        return plist_new_string(value.asString().c_str());
    case Value::Type::Data: {
        const Bytes& bytes = value.asData();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Type::Date: {
        double seconds = value.asDate().secondsSinceReferenceDate();
        double whole = std::floor(seconds);
        if (!(whole >= INT32_MIN && whole <= INT32_MAX)) {
            setError(error, plistError(PropertyListUnsupportedValue, "date out of range: " + value.description()));
            return nullptr;
        }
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
// asserts that its length is the string's). The keys are checked here
// before the library sees the bytes. The walk follows the binary layout: a
// 32-byte trailer (sizes of offsets and object references, object count,
// offset of the offset table), the offset table, and objects that start
// with a marker byte (type in the high nibble, count in the low one, or 15
// and an integer object holding the count).
class BinaryKeyCheck {
public:
    explicit BinaryKeyCheck(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    // False when some dictionary's key holds a zero character or cannot be
    // found. Everything else the library checks itself.
    bool keysAreCStrings()
    {
        constexpr size_t TrailerSize = 32;
        constexpr size_t HeaderSize = 8;
        if (m_bytes.size() < HeaderSize + TrailerSize)
            return true;
        const uint64_t trailer = m_bytes.size() - TrailerSize;
        m_offsetSize = byteAt(trailer + 6);
        m_referenceSize = byteAt(trailer + 7);
        const auto count = number(trailer + 8, 8);
        const auto table = number(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8 || !count || !table ||
            *table > trailer || *count > (trailer - *table) / m_offsetSize)
            return true;
        m_table = *table;
        m_objectCount = *count;
        m_checked.assign(m_objectCount, false);
        std::vector<bool> visited(m_bytes.size(), false); // dictionaries by offset
        for (uint64_t object = 0; object < m_objectCount; ++object) {
            const auto start = objectOffset(object);
            if (!start || visited[*start] || (byteAt(*start) >> 4) != DictionaryType)
                continue;
            visited[*start] = true;
            if (!dictionaryKeysAreCStrings(*start))
                return false;
        }
        return true;
    }

private:
    static constexpr uint8_t AsciiType = 0x5;
    static constexpr uint8_t Utf16Type = 0x6;
    static constexpr uint8_t Utf8Type = 0x7;
    static constexpr uint8_t DictionaryType = 0xD;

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

    std::optional<uint64_t> objectOffset(uint64_t object) const
    {
        if (object >= m_objectCount)
            return std::nullopt;
        auto offset = number(m_table + object * m_offsetSize, m_offsetSize);
        if (!offset || *offset >= m_bytes.size())
            return std::nullopt;
        return offset;
    }

    // The count of the object at `offset`; `content` becomes the offset of
    // what follows the marker and count.
    std::optional<uint64_t> objectCount(uint64_t offset, uint64_t* content) const
    {
        uint64_t count = byteAt(offset) & 0xF;
        *content = offset + 1;
        if (count != 0xF)
            return count;
        const uint8_t integerMarker = byteAt(offset + 1);
        if ((integerMarker >> 4) != 0x1)
            return std::nullopt;
        const uint64_t width = uint64_t{1} << (integerMarker & 0xF);
        *content = offset + 2 + width;
        return number(offset + 2, width);
    }

    bool dictionaryKeysAreCStrings(uint64_t offset)
    {
        uint64_t content = 0;
        const auto count = objectCount(offset, &content);
        if (!count)
            return true; // the library refuses a dictionary it cannot size
        for (uint64_t k = 0; k < *count; ++k) {
            const auto reference = number(content + k * m_referenceSize, m_referenceSize);
            if (!reference)
                return true; // references past the end: refused by the library
            if (*reference >= m_objectCount)
                return false;
            if (m_checked[*reference])
                continue;
            m_checked[*reference] = true;
            const auto key = objectOffset(*reference);
            if (!key || !stringHasNoZero(*key))
                return false;
        }
        return true;
    }

    // Any other object type passes: the library refuses non-string keys.
    bool stringHasNoZero(uint64_t offset) const
    {
        const uint8_t type = byteAt(offset) >> 4;
        if (type != AsciiType && type != Utf8Type && type != Utf16Type)
            return true;
        uint64_t content = 0;
        const auto count = objectCount(offset, &content);
        const uint64_t unit = type == Utf16Type ? 2 : 1;
        if (!count || content > m_bytes.size() || *count > (m_bytes.size() - content) / unit)
            return false;
        for (uint64_t i = 0; i < *count; ++i) {
            if (byteAt(content + i * unit) == 0 && (unit == 1 || byteAt(content + i * unit + 1) == 0))
                return false;
        }
        return true;
    }

    std::string_view m_bytes;
    uint64_t m_offsetSize = 0;
    uint64_t m_referenceSize = 0;
    uint64_t m_table = 0;
    uint64_t m_objectCount = 0;
    std::vector<bool> m_checked; // key objects already checked (by object number)
};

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
        return Value(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return Value(Bytes(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length));
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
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
            auto converted = fromPlist(item, depth + 1);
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
    if (binary && !BinaryKeyCheck(bytes).keysAreCStrings()) {
        setError(
            error, plistError(PropertyListNotAPropertyList, "damaged property list: a key holds a zero character"));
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

bool writePropertyList(const std::filesystem::path& path, const Value& value, PropertyListFormat format, Error* error)
{
    auto bytes = serializePropertyList(value, format, error);
    if (!bytes)
        return false;
    return writeFileAtomically(path, *bytes, error);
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
