/*
 * Serves a private URI scheme through which web processes pass on the requests the application
 * claimed. A web process gets the claim key and the names when it starts, and later changes to the
 * names as a message. onClaimedRequest checks the tag, unwraps the original request and gives it
 * to the handler of its last path component, with a SubresourceAnswer that settles it once. Slow
 * work goes to the worker queue and answers come back through onMainThread. The handler map and
 * the installed context have no lock, so they belong to the main thread.
 */
#include "os/web/WebSubresourceHook.h"

#include "os/core/OperationQueue.h"
#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/net/UrlConnection.h"
#include "os/web/GLibContextDriver.h"
#include "os/web/WebViewEngine.h"
#include "os/web/subresource_claim_protocol.h"

#include "os/web/web_engine_api.h"

#include <sys/random.h>

#include <cstdlib>
#include <map>

namespace os {

namespace {

std::map<std::string, WebSubresourceHook::Handler>& handlers()
{
    static std::map<std::string, WebSubresourceHook::Handler> claimed;
    return claimed;
}

// Returns a reference to the pointer, so that install() can assign through it.
WebKitWebContext*& installedContext()
{
    static WebKitWebContext* context = nullptr;
    return context;
}

// The key of the claim tags: drawn at random once per process and known
// only to this process and its web processes.
const std::string& claimKey()
{
    static const std::string key = [] {
        unsigned char bytes[32];
        size_t filled = 0;
        while (filled < sizeof bytes) {
            // getrandom may deliver fewer bytes than asked or fail when interrupted, so the loop
            // goes on from what is filled until all 32 are there.
            ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
            if (got > 0)
                filled += static_cast<size_t>(got);
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        // Two digits a byte, high half first: 0xa7 becomes "a7", and the whole key is 64
        // characters.
        for (unsigned char byte : bytes) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return text;
    }();
    return key;
}

// Compares in time that does not depend on where the texts differ.
bool sameTag(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all bytes and looks at them only at the end; leaving the loop
    // early would make the time depend on the texts. Only a difference in length answers at once.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The result is a floating reference, which the message or variant it is put into takes over, so
// callers do not unref it. With nothing claimed it is an empty array of the same type.
GVariant* claimedNames()
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& [name, handler] : handlers())
        g_variant_builder_add(&builder, "s", name.c_str());
    return g_variant_builder_end(&builder);
}

// The few threads that load claimed requests normally and do the
// handlers' background work; never ended, so leaving the process does not
// wait for a load under way.
OperationQueue& workers()
{
    static auto* queue = new OperationQueue(WebSubresourceHook::WorkerCount);
    return *queue;
}

void sendNamesToWebProcesses()
{
    // Before install() there is nobody to tell: names claimed by then go out with the start data
    // of each web process.
    if (!installedContext())
        return;
    // Sends the full list of names, not just the change.
    webkit_web_context_send_message_to_all_extensions(
        installedContext(), webkit_user_message_new(SubresourceClaimNamesMessage, claimedNames()));
    GLibContextDriver::shared().wakeUp();
}

// Hands `task` to the main thread, where the engine takes answers.
void onMainThread(std::function<void()> task)
{
    performOnMainThread(
        [task = std::move(task)] {
            task();
            // The task may have given GLib new work from outside a GLib callback, which the run
            // loop would not notice by itself.
            GLibContextDriver::shared().wakeUp();
        },
        false);
}

GInputStream* streamOf(Bytes body)
{
    // g_bytes_new copies the data, so the stream does not depend on `body`, and it keeps its own
    // reference to the copy.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

void finishWithError(WebKitURISchemeRequest* request, const Error& error)
{
    GError* gerror = g_error_new_literal(
        g_quark_from_string(error.domain.c_str()), static_cast<int>(error.code), error.localizedDescription().c_str());
    webkit_uri_scheme_request_finish_error(request, gerror);
    g_error_free(gerror);
}

void finishWithLoad(WebKitURISchemeRequest* request, const UrlLoadResult& result)
{
    // No response means that the load itself failed. A server's 404 does have a response, and goes
    // to the page below with its status and body.
    if (!result.response) {
        finishWithError(request, result.error.value_or(Error("os.web", 0)));
        return;
    }
    GInputStream* stream = streamOf(result.data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(result.data.size()));
    webkit_uri_scheme_response_set_status(response, result.response->statusCode(), nullptr);
    std::string mimeType = result.response->mimeType();
    if (!mimeType.empty())
        webkit_uri_scheme_response_set_content_type(response, mimeType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated fields such as Set-Cookie apart, where replacing would leave only
    // the last.
    for (const HttpHeader& field : result.response->allHeaderFields().all())
        soup_message_headers_append(headers, field.name.c_str(), field.value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

std::string lastPathComponent(const Url& url)
{
    const std::string& path = url.path();
    // "/js/app.js" gives "app.js" and "/js/" gives an empty name. Without a slash, rfind's npos
    // plus 1 wraps to 0, and the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

// The request the page made, from the private scheme's URI; none when the
// URI is not one the extension wrote: malformed, or without the tag made
// with this process's key (a claim URL the page wrote itself).
std::optional<UrlRequest> originalRequest(const char* claimUri)
{
    // The query stays percent-encoded here, so an escaped "&" inside the wrapped URL does not
    // split it; g_uri_parse_params decodes each value after the split.
    GUri* uri = g_uri_parse(claimUri, G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return std::nullopt;
    GHashTable* params =
        g_uri_get_query(uri) ? g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr;
    g_uri_unref(uri);
    if (!params)
        return std::nullopt;
    // These pointers belong to the table, so it is released only after the request has copied what
    // it needs.
    auto* url = static_cast<const char*>(g_hash_table_lookup(params, SubresourceClaimUrlKey));
    auto* referer = static_cast<const char*>(g_hash_table_lookup(params, SubresourceClaimRefererKey));
    auto* tag = static_cast<const char*>(g_hash_table_lookup(params, SubresourceClaimTagKey));
    // The tag covers the URL and the referer together, so changing either one makes it fail. A
    // missing referer is tagged as an empty text.
    bool tagged = url && tag && sameTag(tag, subresourceClaimTag(claimKey(), url, referer ? referer : ""));
    std::optional<Url> parsed = tagged ? Url::parse(url) : std::nullopt;
    std::optional<UrlRequest> request;
    if (parsed) {
        request.emplace(*parsed);
        if (referer && *referer)
            request->setValue(referer, "Referer");
    }
    g_hash_table_unref(params);
    return request;
}

void onClaimedRequest(WebKitURISchemeRequest* schemeRequest, gpointer)
{
    std::optional<UrlRequest> request = originalRequest(webkit_uri_scheme_request_get_uri(schemeRequest));
    if (!request) {
        finishWithError(schemeRequest, Error("os.web", 0));
        return;
    }
    // Made before the handler is looked up, so that both ways out settle the request through the
    // same object.
    auto answer = std::make_shared<SubresourceAnswer>(schemeRequest, *request);
    auto handler = handlers().find(lastPathComponent(request->url()));
    if (handler == handlers().end()) {
        answer->loadNormally();
        return;
    }
    ClaimedSubresource claimed{
        *request, WebView::Engine::viewOfPage(webkit_uri_scheme_request_get_web_view(schemeRequest))};
    handler->second(claimed, answer);
}

std::string extensionDirectory()
{
    // A variable that is set but empty counts as not set.
    if (const char* directory = std::getenv("VESPERINE_WEB_EXTENSIONS"); directory && *directory)
        return directory;
    return VESPERINE_WEB_EXTENSION_DIR;
}

void onInitializeWebExtensions(WebKitWebContext* context, gpointer)
{
    // Runs as a web process is about to start, so each one gets the names claimed at that moment.
    // In the format, "s" copies the key and "@as" takes the ready-made array; the extension has to
    // unpack the same shape.
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(s@as)", claimKey().c_str(), claimedNames()));
}

} // namespace

// Holds its own reference, since a handler may answer long after the engine's callback has
// returned.
SubresourceAnswer::SubresourceAnswer(WebKitURISchemeRequest* request, UrlRequest original)
    : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)))
    , m_original(std::move(original))
{
}

SubresourceAnswer::~SubresourceAnswer()
{
    // Does nothing when an answer was already given.
    fail(Error("os.web", 0));
    // The last owner may be a worker thread, so the reference is dropped on the main thread. An
    // answer posted earlier uses the same pointer without a reference of its own, and relies on
    // tasks running in the order they were posted.
    onMainThread([request = m_request] { g_object_unref(request); });
}

bool SubresourceAnswer::takeTurn()
{
    // exchange returns the old value, so of several threads calling at once exactly one sees false
    // and wins the turn.
    return !m_answered.exchange(true);
}

void SubresourceAnswer::respond(const std::string& mimeType, Bytes body)
{
    if (!takeTurn())
        return;
    onMainThread([request = m_request, mimeType, body = std::move(body)]() mutable {
        GInputStream* stream = streamOf(std::move(body));
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), mimeType.c_str());
        g_object_unref(stream);
    });
}

void SubresourceAnswer::fail(const Error& error)
{
    if (!takeTurn())
        return;
    onMainThread([request = m_request, error] { finishWithError(request, error); });
}

void SubresourceAnswer::loadNormally()
{
    if (!takeTurn())
        return;
    // The load can outlast this object, so it takes a reference of its own, dropped on the main
    // thread after the answer, and captures copies instead of `this`.
    WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(m_request));
    WebSubresourceHook::perform([request, original = m_original] {
        // Blocks its worker until the load ends, so with WorkerCount loads under way further work
        // queues up.
        UrlLoadResult result = UrlConnection::sendSynchronousRequest(original);
        onMainThread([request, result = std::move(result)] {
            finishWithLoad(request, result);
            g_object_unref(request);
        });
    });
}

void WebSubresourceHook::perform(std::function<void()> work)
{
    workers().addOperation([work = std::move(work)](Operation&) { work(); });
}

void WebSubresourceHook::claim(const std::string& name, Handler handler)
{
    bool known = handlers().contains(name);
    handlers()[name] = std::move(handler);
    // A new handler for a known name leaves the list of names as it was, so no message is needed.
    if (!known)
        sendNamesToWebProcesses();
}

void WebSubresourceHook::release(const std::string& name)
{
    if (handlers().erase(name))
        sendNamesToWebProcesses();
}

bool WebSubresourceHook::isClaimed(const std::string& name)
{
    return handlers().contains(name);
}

void WebSubresourceHook::install(WebKitWebContext* context)
{
    // From here on, claim() and release() also message the running web processes.
    installedContext() = context;
    webkit_web_context_register_uri_scheme(context, SubresourceClaimScheme, onClaimedRequest, nullptr, nullptr);
    // Pages on https may load the answers (no mixed content), and so may
    // pages of any origin.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, SubresourceClaimScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SubresourceClaimScheme);
    webkit_web_context_set_web_extensions_directory(context, extensionDirectory().c_str());
    // Has to be connected before the first web process starts, or that process would have neither
    // the key nor the names.
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(onInitializeWebExtensions), nullptr);
}

}
