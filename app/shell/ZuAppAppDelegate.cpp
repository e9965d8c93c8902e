/*
 * Starts the application and passes system events on to the root view controller. Launch runs in a
 * fixed order: stale files are cleared, the language is read, the outside services are started,
 * and then the root controller is built and put in the window. Opened URLs are split by scheme
 * between the social network session and the application itself.
 */
#include "app/shell/ZuAppAppDelegate.h"

#include "app/shell/ZuTViewController.h"
#include "app/state/shared_state.h"
#include "app/state/stale_files.h"
#include "clients/ads/OfferNetConnect.h"
#include "clients/ads/mediation/AdkMToAdkGlue.h"
#include "clients/analytics/TallyAnalytics.h"
#include "clients/fetch/htk_log_snip.h"
#include "clients/social/SocialNet.h"

#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/core/utf16.h"
#include "os/data/UserDefaults.h"
#include "os/ui/AlertView.h"
#include "os/ui/Window.h"

#include <string>

ZuAppAppDelegate::~ZuAppAppDelegate()
{
    if (m_viewController && m_viewController->isViewLoaded())
        m_viewController->view()->removeFromSuperview();
}

void ZuAppAppDelegate::applicationDidFinishLaunching(os::Application& application)
{
    // Before anything writes: what an abruptly ended run left half-made.
    app::removeStaleFiles();
    isJapanese = japaneseFromPreferences();

    // Set before the session starts, so an alert the session asks for already has a way to be
    // shown.
    TallyAnalytics::setAlertPresenter(
        [](const std::string& title, const std::string& message, const std::string& button) {
            std::make_shared<os::AlertView>(title, message, nullptr, button)->show();
        });
    TallyAnalytics::startSession(kAnalyticsKey);
    OfferNetConnect::requestOfferNetConnectWithAppId(std::string(kOfferNetworkAppId));
    // Mediation responses of the ad server go to mediation.
    AdkMToAdkGlue::install();

    // Made before the root controller, which receives only a raw pointer; this object keeps the
    // ownership.
    m_commonParts = std::make_unique<ZuTCommonParts>();
    m_viewController = ZuTViewController::init_c(m_commonParts.get());

    m_window = &application.window();
    m_window->addSubview(m_viewController->view());
    m_window->makeKeyAndVisible();
}

bool ZuAppAppDelegate::japaneseFromPreferences()
{
    const os::Array languages = os::UserDefaults::standard().array("AppleLanguages");
    // Only the first preference counts: a list of "ja", "en" gives true, while "en", "ja" gives
    // false. An empty list or a first entry that is not a string gives false.
    return !languages.empty() && languages.front().isString() && languages.front().asString() == "ja";
}

bool ZuAppAppDelegate::applicationHandleOpenURL(os::Application&, const os::Url* url)
{
    if (!url)
        return false;
    const std::string& text = url->string();
    // A sign-in's return carries its token: the log shows the URL without it.
    os::log("URLString : %s", htkSnipFormSecrets(text).c_str());
    if (!text.starts_with(kURLScheme)) {
        // The session is held weakly; locking it keeps it alive for the call, and once it is gone
        // the URL is refused.
        auto session = activeSocialNetSession.lock();
        return session && session->handleOpenURL(*url);
    }
    if (text.empty() || text == std::string(kURLScheme) + "://")
        return false;
    // The length is counted in UTF-16 units, not bytes, and a URL exactly at the limit is
    // accepted.
    return os::utf16Length(text) <= kMaxOwnURLLength;
}

void ZuAppAppDelegate::applicationDidBecomeActive(os::Application&)
{
    os::logDebug("I m awake!");
    if (m_viewController)
        m_viewController->procAfterSleep();
}

void ZuAppAppDelegate::applicationWillResignActive(os::Application&)
{
    os::logDebug("I m Vanishing!!");
    if (m_viewController)
        m_viewController->procBeforeSleep();
}

os::Dictionary ZuAppAppDelegate::parseQueryString(std::string_view query)
{
    os::Dictionary parameters;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        // The last piece needs its own case: npos + 1 wraps to 0, which would keep the whole query
        // and loop forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t equals = piece.find('=');
        std::string_view key = piece.substr(0, equals);
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = piece.substr(equals + 1);
            // A value ends at a second equals sign: "a=1&b&c=2=3" gives a as "1", b as empty and c
            // as "2".
            value = value.substr(0, value.find('='));
        }
        // Escapes are removed only after splitting, so an escaped & or = stays part of its key or
        // value.
        parameters.set(os::removePercentEscapes(key), os::removePercentEscapes(value));
    }
    return parameters;
}
