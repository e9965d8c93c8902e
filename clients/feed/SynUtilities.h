#pragma once

#include "os/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The feed client's version: "1.12". The feed service puts it into its
// user-agent text.
std::string libraryVersionString();

// The nil-safe equality on which every feed object's equality rests: YES
// for the same object (two nulls included), NO when exactly one is null,
// otherwise the first object's isEqual with the second.
template<class T, class U>
bool isSameOrEqualObject(const std::shared_ptr<T>& a, const std::shared_ptr<U>& b)
{
    if (static_cast<const void*>(a.get()) == static_cast<const void*>(b.get()))
        return true;
    if (!a || !b)
        return false;
    return a->isEqual(*b);
}

// Values without identity: both absent, or both present and equal.
template<class T>
bool isSameOrEqualObject(const std::optional<T>& a, const std::optional<T>& b)
{
    return a == b;
}

// Lists compared item by item with isSameOrEqualObject.
template<class T>
bool isSameOrEqualObject(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (!isSameOrEqualObject(a[k], b[k]))
            return false;
    }
    return true;
}

// YES when both are true or both false.
inline bool isSameBoolean(bool a, bool b)
{
    return a == b;
}

// Text escaping, form-encoded answers, version comparison, control-character
// filtering and collection helpers of the feed client. Class operations
// only; every one may be called from any thread.
class SynUtilities {
public:
    SynUtilities() = delete;

    // Always `defaultMIMEType`; the path is not examined.
    static std::string MIMETypeForFileAtPath(std::string_view path, std::string_view defaultMIMEType);

    // UTF-8 percent escaping of the characters illegal in URLs.
    static std::string stringByURLEncodingString(std::string_view text);
    // As above, and also "!*'();:@&=+$,/?%#[]" (so "a b&c" gives "a%20b%26c").
    static std::string stringByURLEncodingForURI(std::string_view text);
    // As the URI form, but every space becomes "+" ("a b&c" gives "a+b%26c").
    static std::string stringByURLEncodingStringParameter(std::string_view text);
    // Every UTF-8 byte below 0x20, above 0x7E or equal to "%" becomes "%XX"
    // (upper-case digits); other bytes, the space included, stay. Text that
    // needs none comes back unchanged.
    static std::string stringByPercentEncodingUTF8ForString(std::string_view text);

    // `text` without control and format characters (Unicode categories Cc
    // and Cf), except tab, line feed, carriage return and U+0085, which
    // stay; vertical tab and form feed go. Invalid UTF-8 bytes stay as they
    // are. Text that holds none comes back unchanged.
    static std::string stringWithControlsFilteredForString(std::string_view text);

    // Form-encoded answer lines ("key=value", one per line) as a dictionary
    // of strings. White space and line breaks before the key and the value
    // are skipped; a line without a key, without "=" or without a value is
    // ignored; a later line with the same key replaces the earlier value. A
    // carriage return before the line end is not part of the value, so a
    // CR LF answer gives the same values as an LF one.
    static os::Dictionary dictionaryWithResponseString(std::string_view text);
    // nullopt when the bytes are not UTF-8.
    static std::optional<os::Dictionary> dictionaryWithResponseData(const os::Bytes& data);

    // -1, 0 or 1 as `a` is lower than, the same as or higher than `b`.
    // Up to four integer components are read, each after the "." before it;
    // reading stops at the first that is not there, and missing components
    // count as 0 ("2" and "2.0.0.0" are the same; so are "1.x" and "1.0").
    // A nil version is the empty text.
    static int compareVersion(std::string_view a, std::string_view b);

    // The number at the start of the text; when that is zero, "INF" and
    // "-INF" (any letter case) give the infinities. nullopt for empty text.
    static std::optional<double> doubleNumberOrInfForString(std::string_view text);

    // New lists and dictionaries holding copies of the items (each item's
    // copy()).
    template<class T>
    static std::vector<std::shared_ptr<T>> arrayWithCopiesOfObjectsInArray(const std::vector<std::shared_ptr<T>>& items)
    {
        std::vector<std::shared_ptr<T>> copies;
        copies.reserve(items.size());
        for (const auto& item : items)
            copies.push_back(item ? std::static_pointer_cast<T>(item->copy()) : nullptr);
        return copies;
    }

    // The first item whose value read by `key` is the same as or equal to
    // `value` (isSameOrEqualObject), or null.
    template<class T, class V, class Key>
    static std::shared_ptr<T> firstObjectFromArray(
        const std::vector<std::shared_ptr<T>>& items, const V& value, Key key)
    {
        for (const auto& item : items) {
            if (item && isSameOrEqualObject(V(key(*item)), value))
                return item;
        }
        return nullptr;
    }

    // Every such item, in list order (empty when none).
    template<class T, class V, class Key>
    static std::vector<std::shared_ptr<T>> objectsFromArray(
        const std::vector<std::shared_ptr<T>>& items, const V& value, Key key)
    {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& item : items) {
            if (item && isSameOrEqualObject(V(key(*item)), value))
                found.push_back(item);
        }
        return found;
    }
};
