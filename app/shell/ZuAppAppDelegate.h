#pragma once

#include "app/state/ZuTCommonParts.h"

#include "os/core/Value.h"
#include "os/ui/Application.h"

#include <memory>
#include <string_view>

class ZuTViewController;

// The application's delegate: the launch (language flag, analytics session,
// offer-network connection, shared state, root controller, window), opened
// URLs and the activity changes, which it passes to the root controller.
// Main thread only.
class ZuAppAppDelegate : public os::ApplicationDelegate {
public:
    // The application's own URL scheme.
    static constexpr std::string_view kURLScheme = "vesperine";
    // The longest own URL that is accepted, in characters (UTF-16 units).
    static constexpr size_t kMaxOwnURLLength = 512;
    static constexpr std::string_view kAnalyticsKey = "K7MW3QPZ9XRT2VHD5LNB";
    static constexpr std::string_view kOfferNetworkAppId = "3b9e7d21-64fa-4c08-9e5b-a1d27c6f0e94";

    ~ZuAppAppDelegate() override;

    void applicationDidFinishLaunching(os::Application& application) override;
    // A null URL is refused. A URL whose text begins with "vesperine" is
    // the application's own: accepted unless it is exactly "vesperine://" or
    // longer than 512 characters, and nothing more is done with it. Any other
    // URL goes to the social network's active session, and is refused while
    // there is none.
    bool applicationHandleOpenURL(os::Application& application, const os::Url* url) override;
    void applicationDidBecomeActive(os::Application& application) override;
    void applicationWillResignActive(os::Application& application) override;

    os::Window* window() const { return m_window; }
    const std::shared_ptr<ZuTViewController>& viewController() const { return m_viewController; }
    ZuTCommonParts* commonParts() const { return m_commonParts.get(); }

    // Whether the first entry of the preferred languages ("AppleLanguages")
    // is exactly "ja" (a regional form such as "ja-JP" is not).
    static bool japaneseFromPreferences();

    // "a=1&b=x%20y" as a dictionary: pieces split at "&", each at "=", key
    // and value the first two fields with percent escapes removed (a piece
    // without "=" gets an empty value).
    static os::Dictionary parseQueryString(std::string_view query);

private:
    os::Window* m_window = nullptr;
    std::unique_ptr<ZuTCommonParts> m_commonParts;
    std::shared_ptr<ZuTViewController> m_viewController;
};
