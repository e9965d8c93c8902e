/*
 * Converts between values and property-list bytes, with libplist's node tree as the step between.
 * Writing builds the tree with toPlist and lets libplist serialize it. Reading runs
 * PropertyListBounds::check on the raw bytes first, then libplist's parser, then fromPlist; the
 * check has to come first because it turns away input that libplist must not be given.
 * parsePropertyList and readPropertyList share parseWithinBounds and differ in where the bytes
 * come from and in the log line for a refused list. Node trees are owned by PlistPtr, while
 * buffers, keys and iterators from libplist are released with std::free.
 */
#include "os/data/property_list.h"

#include "os/core/log.h"
#include "os/core/utf16.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list_bounds.h"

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
constexpr int MaxDepth = PropertyListBounds::MaxDepth;
// The last and first whole seconds a date may have (libplist's 32-bit
// seconds; it marks dates it cannot hold with INT32_MIN).
constexpr int32_t LatestDateSeconds = INT32_MAX;
constexpr int32_t EarliestDateSeconds = INT32_MIN + 1;

// plist_free releases a node together with its children, so a PlistPtr may hold the root of a tree
// but not a node already inside one.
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

// Builds the node for a value, calling itself with depth + 1 for the items of containers. The
// caller owns the result; null means failure, and a single failing item fails the whole tree.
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
        // Converting to an integer and back finds decimals outside 64 bits: those no longer equal
        // the original and are written as a real, which may round them.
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
        // Rounding down keeps the fraction from being negative: -1.25 becomes second -2 plus
        // 750000 microseconds.
        double whole = std::floor(seconds);
        // NaN has to be caught here: both range comparisons below are false for it, and converting
        // it to an integer is undefined. Infinities need no such test, as the comparisons catch
        // them.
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
        // Rounding can fill up the second: 5.9999997 gives 1000000 microseconds, which is carried
        // to make 6 and 0. The carry cannot overflow, since whole is below LatestDateSeconds by
        // now.
        if (microseconds >= 1000000) {
            whole += 1;
            microseconds -= 1000000;
        }
        return plist_new_date(static_cast<int32_t>(whole), microseconds);
    }
    case Value::Type::Array: {
        // Held in a PlistPtr so that an early return frees the array with the items appended so
        // far. Appending passes each node to the array, and release passes the finished array to
        // the caller.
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
            // The new node has no owner until it is set in the dictionary, so nothing that can
            // return may come between the null test and that call.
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

// Text is read as UTF-8 without zero characters, as values hold it and the
// writer writes it: anything else (bytes of another encoding in an ASCII
// string, a zero character from UTF-16 text) marks a damaged list. Plain
// ASCII, nearly every key and string, is settled in one pass.
bool readableText(std::string_view text)
{
    // Collects a flag over all bytes instead of leaving the loop early, which keeps it free of
    // branches. The bytes of "key" leave it 0; the UTF-8 bytes 0xC3 0xA9 of an accented letter
    // make it 0x80, and the full checks below then accept them.
    unsigned char unusual = 0;
    for (char c : text)
        unusual |= static_cast<unsigned char>((c == 0) | (static_cast<unsigned char>(c) & 0x80));
    if (!unusual)
        return true;
    return text.find('\0') == std::string_view::npos && isValidUTF8(text);
}

bool fromPlist(plist_t node, int depth, Value& out);

bool arrayFromPlist(plist_t node, int depth, Value& out)
{
    // Sized up front and filled in place, one child for each slot. On failure out still receives
    // the partly filled array, so callers must go by the returned flag.
    Array array(plist_array_get_size(node));
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(node, &iterator);
    bool read = true;
    for (Value& item : array) {
        plist_t child = nullptr;
        plist_array_next_item(node, iterator, &child);
        if (!(read = fromPlist(child, depth + 1, item)))
            break;
    }
    // The loop leaves by break rather than return so that the iterator is freed on failure too.
    std::free(iterator);
    out = Value(std::move(array));
    return read;
}

bool dictionaryFromPlist(plist_t node, int depth, Value& out)
{
    Dictionary dictionary;
    dictionary.reserve(plist_dict_get_size(node));
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    bool read = true;
    for (;;) {
        char* key = nullptr; // libplist hands out a copy of each key
        plist_t child = nullptr;
        plist_dict_next_item(node, iterator, &key, &child);
        // A null key is how libplist tells that the dictionary has no more entries.
        if (!key)
            break;
        // Copied and freed at once, so that leaving the loop below cannot leak the key.
        std::string name(key);
        std::free(key);
        Value item;
        // The key is judged first, and the child is not converted when the key is unreadable. The
        // result is kept in read because the iterator must be freed before returning.
        if (!(read = readableText(name) && fromPlist(child, depth + 1, item)))
            break;
        dictionary.set(std::move(name), std::move(item));
    }
    std::free(iterator);
    out = Value(std::move(dictionary));
    return read;
}

// Converts `node` into `out`; false when it holds what a value cannot, or
// what the writer could not write back.
bool fromPlist(plist_t node, int depth, Value& out)
{
    // The depth limit is the one toPlist uses, so a list is not accepted here only to be refused
    // as too deep when written back.
    if (!node || depth > MaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        out = Value(flag != 0);
        return true;
    }
    case PLIST_UINT: {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // Undoes the cast made when writing: -1 is stored as 2^64 - 1 and comes back as -1.
        out = Value(static_cast<int64_t>(bits));
        return true;
    }
    // Values have no type for a UID, so it is read as a plain integer and would be written back as
    // one.
    case PLIST_UID: {
        uint64_t bits = 0;
        plist_get_uid_val(node, &bits);
        out = Value(static_cast<int64_t>(bits));
        return true;
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        out = Value(real);
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // A null pointer from libplist is read as empty text, whatever length says.
        const std::string_view string(text ? text : "", text ? length : 0);
        if (!readableText(string))
            return false;
        out = Value(string);
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        // Copied, because the bytes belong to the node, which is freed once the list has been
        // converted.
        out = Value(Bytes(bytes, bytes + length));
        return true;
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // libplist gives the lowest second for dates beyond what its 32-bit
        // seconds hold (about 68 years either side of 2001), which the
        // writer could not write back either.
        if (seconds == INT32_MIN)
            return false;
        // These are the two ends that toPlist writes for dates out of range. A date that truly
        // fell on exactly such a second is read as distant as well; one with a fraction is not.
        if (seconds == LatestDateSeconds && microseconds == 0)
            out = Value(Date::distantFuture());
        else if (seconds == EarliestDateSeconds && microseconds == 0)
            out = Value(Date::distantPast());
        else {
            // libplist truncates toward zero and drops the sign of the fraction.
            double fraction = std::fabs(static_cast<double>(microseconds)) / 1e6;
            out = Value(Date(seconds < 0 ? seconds - fraction : seconds + fraction));
        }
        return true;
    }
    case PLIST_ARRAY:
        return arrayFromPlist(node, depth, out);
    case PLIST_DICT:
        return dictionaryFromPlist(node, depth, out);
    // A node of another type makes the whole list unreadable, as the false travels up through the
    // containers.
    default:
        return false;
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
    // The buffer was allocated by libplist, so the bytes are copied out before it is freed.
    Bytes result(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
    std::free(bytes);
    return result;
}

namespace {

// Reads `bytes` within PropertyListBounds; `refused` is set when they were
// over its limits.
std::optional<Value> parseWithinBounds(std::string_view bytes, Error* error, PropertyListFormat* format, bool& refused)
{
    refused = false;
    // libplist takes the length as 32 bits; the casts below would cut a larger size short.
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        setError(error, plistError(PropertyListNotAPropertyList, "not a property list"));
        return std::nullopt;
    }
    // A refusal can also mean damage found by the scan. Only one for size sets refused, and the
    // code is read before the error is moved away.
    if (auto refusal = PropertyListBounds::check(bytes)) {
        refused = refusal->code == PropertyListTooLarge;
        setError(error, std::move(*refusal));
        return std::nullopt;
    }
    const bool binary = bytes.starts_with("bplist00");
    plist_t parsed = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    PlistPtr root(parsed);
    // Built with a Value inside for fromPlist to fill; a default-constructed optional would have
    // nothing to refer to.
    std::optional<Value> value(std::in_place);
    if (!root || !fromPlist(root.get(), 0, *value)) {
        setError(error, plistError(PropertyListNotAPropertyList, "not a property list, or a damaged one"));
        return std::nullopt;
    }
    // Set on success alone: after a failure the caller's variable is as it was.
    if (format)
        *format = binary ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    return value;
}

}

std::optional<Value> parsePropertyList(std::string_view bytes, Error* error, PropertyListFormat* format)
{
    // Kept in a local because error may be null while the warning still needs its text. The
    // warning comes before the move below, which gives the text away.
    Error failure;
    bool refused = false;
    auto value = parseWithinBounds(bytes, &failure, format, refused);
    if (refused)
        logWarning("%s", failure.localizedDescription().c_str());
    if (!value)
        setError(error, std::move(failure));
    return value;
}

bool writePropertyList(
    const std::filesystem::path& path, const Value& value, PropertyListFormat format, Error* error, FileAccess access)
{
    // Serialized in full before the file is touched, so a value that cannot be written leaves an
    // existing file as it was.
    auto bytes = serializePropertyList(value, format, error);
    if (!bytes)
        return false;
    return writeFileAtomically(path, *bytes, error, Durability::Durable, access);
}

std::optional<Value> readPropertyList(const std::filesystem::path& path, Error* error, PropertyListFormat* format)
{
    // A file over the size limit is refused before it is read into memory.
    std::error_code sizeError;
    // This overload reports failure through sizeError instead of throwing, and then returns the
    // largest possible size.
    const auto size = std::filesystem::file_size(path, sizeError);
    std::optional<Bytes> bytes;
    Error failure;
    bool refused = false;
    std::optional<Value> value;
    // sizeError is tested first, or a missing file would count as too large; as it is, readFile
    // goes on to report the real error. The size is checked again on the bytes read, in case the
    // file has grown since.
    if (!sizeError && size > PropertyListBounds::MaxBytes) {
        refused = true;
        failure = plistError(PropertyListTooLarge,
            "property list refused, too large to read: " + std::to_string(size) + " bytes (at most " +
                std::to_string(PropertyListBounds::MaxBytes) + ")");
    } else if ((bytes = readFile(path, &failure))) {
        value = parseWithinBounds(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &failure, format, refused);
    }
    // Logged here because the path is known; going through parsePropertyList would log the refusal
    // without it.
    if (refused)
        logWarning("%s: %s", path.c_str(), failure.localizedDescription().c_str());
    if (!value)
        setError(error, std::move(failure));
    return value;
}

}
