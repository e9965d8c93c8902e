/*
 * Turns keychain calls into synchronous libsecret calls that name items by string attributes, the
 * sandbox among them, so equal services and accounts in two sandboxes are different items.
 * attributesFor builds the table for a lookup, a delete or a store, and the caller unrefs it once
 * the call is done. A GError goes to statusFor, which logs it, frees it and picks the status.
 * serviceAnswers stands apart: it needs no store object and asks over plain D-Bus.
 */
#include "os/services/KeychainSecretStore.h"

#include "os/core/log.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

namespace os {

namespace {

const SecretSchema* itemSchema()
{
    // With SECRET_SCHEMA_NONE the schema's name takes part in matching, so renaming it would hide
    // the items already stored. The null name ends the attribute list.
    static const SecretSchema schema = {
        "org.vesperine.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"generic", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"accessible", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"sandbox", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

// The attributes naming the items a query means, as libsecret takes them.
GHashTable* attributesFor(const GenericPasswordQuery& query, const std::string& sandbox)
{
    // The keys are string literals and are not freed; the values are freed by g_free with the
    // table, so each one put in must be a g_strdup copy.
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(attributes, const_cast<char*>("service"), g_strdup(query.service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), g_strdup(query.account.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("sandbox"), g_strdup(sandbox.c_str()));
    // Without a generic the attribute is left out and does not narrow the search. An empty string
    // is different: it matches only items whose generic is empty.
    if (query.generic)
        g_hash_table_insert(attributes, const_cast<char*>("generic"), g_strdup(query.generic->c_str()));
    return attributes;
}

// Takes ownership of the error, which must not be null and is gone when this returns.
KeychainStatus statusFor(GError* error, const char* operation)
{
    KeychainStatus status = error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED
        ? KeychainInteractionNotAllowed
        : KeychainNotAvailable;
    log("Keychain: %s failed: %s", operation, error->message);
    g_error_free(error);
    return status;
}

// Whether the session bus can be reached without starting one.
bool sessionBusExists()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    // GDBus falls back to this socket when no address is set, so its presence also means a bus can
    // be reached.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(std::string sandbox)
    : m_sandbox(std::move(sandbox))
{
}

bool KeychainSecretStore::serviceAnswers(double seconds)
{
    if (!sessionBusExists())
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        log("Keychain: no session bus: %s", error->message);
        g_error_free(error);
        return false;
    }
    // Reading a property needs a real reply, so a bus without a working service does not pass. The
    // time-out is in whole milliseconds: 0.25 seconds becomes 250.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(seconds * 1000), nullptr, &error);
    // The session connection is shared within the process; this gives back only the reference
    // taken here.
    g_object_unref(bus);
    if (!reply) {
        log("Keychain: no Secret Service answers (%s); keeping items in the sandbox", error->message);
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

KeychainStatus KeychainSecretStore::add(const GenericPasswordItem& item)
{
    Bytes existing;
    // libsecret replaces an item whose attributes match instead of refusing, so duplicates must be
    // looked for first. The generic is left out because service and account alone decide. A failed
    // lookup, such as a locked keyring, ends the add before anything is stored.
    KeychainStatus found = copyData({item.service, item.account, std::nullopt}, existing);
    if (found == KeychainSuccess)
        return KeychainDuplicateItem;
    if (found != KeychainItemNotFound)
        return found;
    GHashTable* attributes = attributesFor({item.service, item.account, item.generic}, m_sandbox);
    g_hash_table_insert(attributes, const_cast<char*>("accessible"), g_strdup(item.accessible.c_str()));
    SecretValue* value = secret_value_new(reinterpret_cast<const char*>(item.data.data()),
        static_cast<gssize>(item.data.size()), "application/octet-stream");
    std::string label = "Vesperine: " + item.service;
    GError* error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(
        itemSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    // statusFor reads through its pointer, so a failure that comes without an error is answered
    // here.
    if (!stored)
        return error ? statusFor(error, "storing an item") : KeychainNotAvailable;
    return KeychainSuccess;
}

KeychainStatus KeychainSecretStore::copyData(const GenericPasswordQuery& query, Bytes& data)
{
    GHashTable* attributes = attributesFor(query, m_sandbox);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(itemSchema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    // A null value also stands for "no such item"; only the error tells a failed lookup from an
    // empty one.
    if (error)
        return statusFor(error, "reading an item");
    if (!value)
        return KeychainItemNotFound;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to the SecretValue, so they are copied out before it is released.
    data.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return KeychainSuccess;
}

KeychainStatus KeychainSecretStore::remove(const GenericPasswordQuery& query)
{
    GHashTable* attributes = attributesFor(query, m_sandbox);
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(itemSchema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    // clear answers FALSE both for a failure and for no match, so the error is tested before the
    // result.
    if (error)
        return statusFor(error, "deleting an item");
    return removed ? KeychainSuccess : KeychainItemNotFound;
}

} // namespace os
