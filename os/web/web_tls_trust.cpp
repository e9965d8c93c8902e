/*
 * Lets web pages use servers whose certificates come from the authorities in VESPERINE_CA_FILE.
 * trustWithAddedAuthority checks a certificate against that file and, if it passes, records an
 * exception and loads the address again. loadAgainAfterEarlyConnectionRefused checks no
 * certificate and only repeats an https load that the network cancelled. Both answer true exactly
 * when they have asked the page for a new load.
 */
#include "os/web/web_tls_trust.h"

#include "os/core/log.h"
#include "os/web/web_engine.h"

#include "os/web/web_engine_api.h"

#include <cstdlib>
#include <string_view>

namespace os {

namespace {

// The authorities of VESPERINE_CA_FILE, or null when it is not set or
// cannot be read (said in the log).
GTlsDatabase* addedAuthorities()
{
    // Read anew at each call, with nothing cached; the caller owns the database returned.
    const char* path = std::getenv("VESPERINE_CA_FILE");
    if (!path || !*path)
        return nullptr;
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(path, &error);
    if (!database) {
        log("VESPERINE_CA_FILE: web pages cannot use %s (%s)", path, error ? error->message : "unreadable");
        if (error)
            g_error_free(error);
    }
    return database;
}

} // namespace

bool trustWithAddedAuthority(WebKitWebView* page, const char* failingUri, GTlsCertificate* certificate)
{
    if (!failingUri || !certificate)
        return false;
    GTlsDatabase* database = addedAuthorities();
    if (!database)
        return false;
    // Port 443 applies when the address names none.
    GSocketConnectable* server = g_network_address_parse_uri(failingUri, 443, nullptr);
    GTlsCertificateFlags problems = G_TLS_CERTIFICATE_GENERIC_ERROR;
    if (server) {
        // Checks the chain, its use for a server and the name of the host together; any flag set
        // in the result, such as an expired certificate, means refusal.
        problems = g_tls_database_verify_chain(database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
            server, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    }
    bool trusted = server && problems == 0;
    if (trusted) {
        const char* host = g_network_address_get_hostname(G_NETWORK_ADDRESS(server));
        // Has to come before the new load, which would otherwise meet the same refusal. The
        // exception covers this certificate on this host only.
        webkit_web_context_allow_tls_certificate_for_host(sharedWebContext(), certificate, host);
        WebKitURIRequest* again = webkit_uri_request_new(failingUri);
        webkit_web_view_load_request(page, again);
        g_object_unref(again);
    }
    if (server)
        g_object_unref(server);
    g_object_unref(database);
    return trusted;
}

bool loadAgainAfterEarlyConnectionRefused(WebKitWebView* page, const char* failingUri, bool cancelledByNetwork)
{
    const char* authorities = std::getenv("VESPERINE_CA_FILE");
    if (!cancelledByNetwork || !failingUri || !authorities || !*authorities ||
        !std::string_view(failingUri).starts_with("https:"))
        return false;
    WebKitURIRequest* again = webkit_uri_request_new(failingUri);
    webkit_web_view_load_request(page, again);
    g_object_unref(again);
    // The load has only been asked for here; its outcome comes later, through the page's signals.
    return true;
}

} // namespace os
