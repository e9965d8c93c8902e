#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/net/UrlRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitWebContext WebKitWebContext;

namespace os {

class WebView;

// A sub-resource request of a page (a script, an image, a style sheet...)
// that the application claimed.
struct ClaimedSubresource {
    // As the page would have sent it: the URL, and "Referer" when the page
    // sent one (to another origin the engine sends only the page's origin).
    UrlRequest request;
    // The view whose page asked; null when the page is in no live WebView.
    WebView* view = nullptr;
};

// The answer to one claimed request. Only the first call of the members
// below answers; they may be called on any thread, and the answer reaches
// the page on the main thread. An answer let go without a call fails the
// request, so a page never waits for nothing.
class SubresourceAnswer {
public:
    explicit SubresourceAnswer(WebKitURISchemeRequest* request, UrlRequest original);
    ~SubresourceAnswer();
    SubresourceAnswer(const SubresourceAnswer&) = delete;
    SubresourceAnswer& operator=(const SubresourceAnswer&) = delete;

    // A successful response (status 200) of this media type and body.
    void respond(const std::string& mimeType, Bytes body);
    // The page sees a failed load (a script's onerror).
    void fail(const Error& error);
    // The request loads as if it had not been claimed: sent with os/net on
    // one of the hook's worker threads (WebSubresourceHook::perform), and the
    // server's status, headers and body (or the failure) handed to the page.
    void loadNormally();

private:
    bool takeTurn();

    WebKitURISchemeRequest* m_request;
    UrlRequest m_original;
    std::atomic<bool> m_answered{false};
};

// Lets the application answer chosen sub-resource requests of every page of
// every WebView itself. The engine's web processes hand over each http(s)
// sub-resource request whose last path component is a claimed name
// (compared exactly, case and all); the page's own document and redirects
// are never claimed. A request in the private scheme that a page wrote
// itself, not handed over by the engine, fails at once: a page cannot make
// the application fetch anything. Main thread only, but perform().
class WebSubresourceHook {
public:
    // Threads that do the hook's background work, however many requests
    // pages make.
    static constexpr int WorkerCount = 4;

    // Called on the main thread for each claimed request; it must answer
    // through `answer` (now or later, on any thread).
    using Handler = std::function<void(const ClaimedSubresource&, std::shared_ptr<SubresourceAnswer> answer)>;

    // Claims requests named `name`, replacing an earlier handler of it. Web
    // processes already running learn of it asynchronously: a page loading
    // at this moment may still load the resource itself.
    static void claim(const std::string& name, Handler handler);
    // Requests named `name` load normally again; requests already handed
    // over and not yet answered load normally.
    static void release(const std::string& name);
    static bool isClaimed(const std::string& name);

    // Runs `work` on one of the hook's WorkerCount threads, in turn with the
    // normal loads: for handlers whose answers wait (a fetch). Any thread.
    static void perform(std::function<void()> work);

    // For the engine's start: registers the private scheme the claimed
    // requests are answered through and the web-process extension that hands
    // them over (its directory: VESPERINE_WEB_EXTENSIONS, else the one built
    // with the application).
    static void install(WebKitWebContext* context);
};

}
