/*
 * Keeps settings in two dictionaries, stored and registered, behind one mutex. The constructor
 * loads the stored ones from the file, the typed getters go through object(), and set() and
 * remove() mark the object dirty so that synchronize() knows there is something to write. One
 * shared instance is created on first use under a mutex of its own, and destroying an instance
 * saves it.
 */
#include "os/data/UserDefaults.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/atomic_file.h"
#include "os/data/damaged_file.h"
#include "os/data/property_list.h"
#include "os/data/sandbox.h"

#include <cerrno>
#include <memory>
#include <system_error>

namespace os {

namespace {

// Guards the pointer, not the use of the object: a reference from standard() is dead once
// resetStandard() has run.
std::mutex s_standardMutex;
std::unique_ptr<UserDefaults> s_standard;

// The values a property list can hold; each one that it cannot is logged
// and left out, so that it does not cost the others their place in the file.
Dictionary writableValues(const Dictionary& values, const std::filesystem::path& path)
{
    Dictionary writable;
    for (const auto& [key, value] : values) {
        Error error;
        // Each value is tried in a dictionary of its own, so a failure names its key. The bytes
        // are thrown away; only success counts.
        if (serializePropertyList(Dictionary{{key, value}}, PropertyListFormat::Binary, &error)) {
            writable.set(key, value);
            continue;
        }
        logWarning("user defaults %s: the value of \"%s\" cannot be stored (%s); it lasts this run only", path.c_str(),
            key.c_str(), error.localizedDescription().c_str());
    }
    return writable;
}

}

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(s_standardMutex);
    if (!s_standard) {
        s_standard = std::make_unique<UserDefaults>(preferencesDirectory() / "vesperine.plist");
        Array languages;
        for (auto& language : preferredLanguagesFromEnvironment())
            languages.push_back(language);
        s_standard->registerDefaults(Dictionary{{"AppleLanguages", std::move(languages)}});
    }
    return *s_standard;
}

void UserDefaults::resetStandard()
{
    std::lock_guard lock(s_standardMutex);
    // The destructor saves to the path fixed at construction, even if the environment names
    // another home by now.
    s_standard.reset();
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : m_path(std::move(file))
{
    load();
}

UserDefaults::~UserDefaults()
{
    // Nobody can receive the error here; synchronize() logs its failures itself.
    synchronize();
}

void UserDefaults::load()
{
    Error error;
    auto stored = readPropertyList(m_path, &error);
    if (stored && stored->isDictionary()) {
        m_values = stored->asDictionary();
        return;
    }
    // A missing file is the normal first run and stays silent. Anything else, such as an
    // unreadable file or a list holding an array at the top, goes aside so that the next save does
    // not overwrite it.
    if (!stored && error.domain == FileErrorDomain && error.code == ENOENT)
        return;
    moveDamagedFileAside(m_path, "user defaults", stored ? "not a dictionary" : error.localizedDescription());
}

std::optional<Value> UserDefaults::object(std::string_view key) const
{
    // A copy is returned because the pointer from get() would not outlive the lock: another thread
    // may change the dictionary right after.
    std::lock_guard lock(m_mutex);
    if (const Value* value = m_values.get(key))
        return *value;
    if (const Value* value = m_registered.get(key))
        return *value;
    return std::nullopt;
}

std::string UserDefaults::string(std::string_view key) const
{
    auto value = object(key);
    return value && value->isString() ? value->asString() : std::string();
}

int64_t UserDefaults::integer(std::string_view key) const
{
    auto value = object(key);
    // Text is not parsed, so "12" gives 0. A stored value of the wrong type also hides a
    // registered default of the right one, since object() stops at the stored value.
    return value && (value->isNumber() || value->isBoolean()) ? value->toInteger() : 0;
}

double UserDefaults::real(std::string_view key) const
{
    auto value = object(key);
    return value && (value->isNumber() || value->isBoolean()) ? value->toReal() : 0.0;
}

bool UserDefaults::boolean(std::string_view key) const
{
    auto value = object(key);
    return value && (value->isNumber() || value->isBoolean()) && value->toBool();
}

std::optional<Date> UserDefaults::date(std::string_view key) const
{
    auto value = object(key);
    if (value && value->isDate())
        return value->asDate();
    return std::nullopt;
}

Array UserDefaults::array(std::string_view key) const
{
    auto value = object(key);
    return value && value->isArray() ? value->asArray() : Array{};
}

Dictionary UserDefaults::dictionary(std::string_view key) const
{
    auto value = object(key);
    return value && value->isDictionary() ? value->asDictionary() : Dictionary{};
}

void UserDefaults::set(std::string key, Value value)
{
    if (value.isNull()) {
        // Comes before the lock because remove() takes the same mutex, which is not recursive. A
        // registered default for the key becomes visible again.
        remove(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_values.set(std::move(key), std::move(value));
    m_dirty = true;
}

void UserDefaults::remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    // Removing an absent key changes nothing and so causes no write.
    if (m_values.remove(key))
        m_dirty = true;
}

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto& [key, value] : defaults)
        m_registered.set(key, value);
}

bool UserDefaults::synchronize(Error* error)
{
    // Held during the whole write, so the file matches one state of the values; lookups wait
    // meanwhile.
    std::lock_guard lock(m_mutex);
    if (!m_dirty)
        return true;
    // A folder that cannot be made shows up as a failure of the write below.
    std::error_code ignored;
    std::filesystem::create_directories(m_path.parent_path(), ignored);
    // The defaults hold sign-in tokens: readable by the user alone.
    const auto write = [&](const Dictionary& values, Error* failure) {
        return writePropertyList(m_path, values, PropertyListFormat::Binary, failure, FileAccess::OwnerOnly);
    };
    // Kept apart from `error`, which may be null, because the code below decides by it.
    Error failure;
    if (write(m_values, &failure)) {
        m_dirty = false;
        return true;
    }
    // A value without a property-list form: the others are written without
    // it. Any other failure leaves the previous file as it was.
    const bool unsupported = failure.domain == PropertyListErrorDomain && failure.code == PropertyListUnsupportedValue;
    // After a successful partial write the object counts as saved, so the unstorable value is not
    // tried again until something changes. It stays in memory, and this call still returns false.
    if (unsupported && write(writableValues(m_values, m_path), nullptr))
        m_dirty = false;
    else
        logWarning("user defaults %s could not be written: %s", m_path.c_str(), failure.localizedDescription().c_str());
    setError(error, failure);
    return false;
}

}
