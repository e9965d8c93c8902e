// Runs inside each page's web process (the engine loads every module of the
// application's extension directory there). It sees every request a page
// makes and turns the sub-resource requests the application claims into the
// private claim scheme, which the application process answers
// (WebSubresourceHook.h). Claimed are requests of http(s) URLs whose last
// path component is one of the claimed names; the application sends the
// names when the process starts and again whenever they change. Each
// rewritten request carries the tag made with the application's key, so
// that the application answers only requests rewritten here, never a claim
// URL a page wrote itself. It also answers the application's questions
// about a page's navigations (page_origin_check.h).

#include "os/web/extension/page_origin_check.h"
#include "os/web/subresource_claim_protocol.h"

#include <webkit2/webkit-web-extension.h>

#include <set>
#include <string>

namespace {

// Touched only on the web process's main thread.
std::set<std::string>& claimedNames()
{
    static std::set<std::string> names;
    return names;
}

// The application's key for the tags; without one nothing is claimed.
std::string& claimKey()
{
    static std::string key;
    return key;
}

void takeNames(GVariant* names)
{
    claimedNames().clear();
    if (!names || !g_variant_is_of_type(names, G_VARIANT_TYPE_STRING_ARRAY))
        return;
    GVariantIter iter;
    g_variant_iter_init(&iter, names);
    const char* name = nullptr;
    while (g_variant_iter_next(&iter, "&s", &name))
        claimedNames().insert(name);
}

bool isClaimed(const char* uri)
{
    if (!uri || claimedNames().empty() || claimKey().empty())
        return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed)
        return false;
    std::string scheme = g_uri_get_scheme(parsed);
    std::string path = g_uri_get_path(parsed);
    g_uri_unref(parsed);
    if (scheme != "http" && scheme != "https")
        return false;
    std::string last = path.substr(path.rfind('/') + 1);
    return claimedNames().contains(last);
}

std::string escaped(const char* text)
{
    char* escapedText = g_uri_escape_string(text, nullptr, FALSE);
    std::string result = escapedText;
    g_free(escapedText);
    return result;
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedResponse, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    // Redirects and the page's own document are left to the engine.
    if (redirectedResponse || !isClaimed(uri) || g_strcmp0(uri, webkit_web_page_get_uri(page)) == 0)
        return FALSE;
    std::string claimed = std::string(os::SubresourceClaimScheme) + "://" + os::SubresourceClaimHost + "/?" +
        os::SubresourceClaimUrlKey + "=" + escaped(uri);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (referer && *referer)
        claimed += std::string("&") + os::SubresourceClaimRefererKey + "=" + escaped(referer);
    claimed += std::string("&") + os::SubresourceClaimTagKey + "=" +
        os::subresourceClaimTag(claimKey(), uri, referer ? referer : "");
    webkit_uri_request_set_uri(request, claimed.c_str());
    return FALSE;
}

gboolean onPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    return answerPageOriginCheck(page, message) ? TRUE : FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(onPageMessage), nullptr);
}

gboolean onUserMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), os::SubresourceClaimNamesMessage) != 0)
        return FALSE;
    takeNames(webkit_user_message_get_parameters(message));
    return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* startData)
{
    auto* data = const_cast<GVariant*>(startData);
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE(os::SubresourceClaimStartDataType))) {
        const char* key = nullptr;
        GVariant* names = nullptr;
        g_variant_get(data, "(&s@as)", &key, &names);
        claimKey() = key;
        takeNames(names);
        g_variant_unref(names);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
}
