#pragma once

#include "os/core/NotificationCenter.h"
#include "os/core/Value.h"
#include "os/services/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The offer-network client: reports the application's launch, and each
// later return to the foreground, with one connect request (a GET of
// "<base URL>connect?<query>") and announces the answer with
// ConnectSuccessNotification or ConnectFailedNotification (no object, on
// the main thread).
//
// The application starts it once at launch, on the main thread:
//
//   OfferNetConnect::requestOfferNetConnectWithAppId("0f8fad5b-d9cb-469f-a165-70867728950e");
//
// The service's two base URLs (HTTPS, ending in "/") are configuration:
// service settings "offerNetworkPrimaryURL" and "offerNetworkSecondaryURL"
// (VESPERINE_OFFER_NETWORK_PRIMARY_URL, ..._SECONDARY_URL). The first
// request of the process that fails moves the client to the secondary one
// for good. Certificates are verified like every other connection's.
class OfferNetConnect : public std::enable_shared_from_this<OfferNetConnect> {
public:
    static constexpr std::string_view ConnectSuccessNotification = "TJC_Connect_Success";
    static constexpr std::string_view ConnectFailedNotification = "TJC_Connect_Failed";
    static constexpr std::string_view LibraryVersion = "7.4.0";
    // The idle time-out of a request, and its deadline.
    static constexpr double RequestTimeout = 30;
    // The longest answer taken in (the service's answer is a few lines of
    // XML); a longer one fails the request like a lost connection.
    static constexpr uint64_t MaximumAnswerLength = 64 * 1024;
    static constexpr os::ServiceSetting PrimaryUrlSetting{
        "offerNetworkPrimaryURL", "VESPERINE_OFFER_NETWORK_PRIMARY_URL"};
    static constexpr os::ServiceSetting SecondaryUrlSetting{
        "offerNetworkSecondaryURL", "VESPERINE_OFFER_NETWORK_SECONDARY_URL"};

    // Makes the shared client on the first call, sends the launch's connect
    // request and follows the application's activations from then on.
    static std::shared_ptr<OfferNetConnect> requestOfferNetConnectWithAppId(std::string appId);
    // The same; password and version are not used.
    static std::shared_ptr<OfferNetConnect> requestOfferNetConnectWithAppIdWithPasswordWithVersion(
        std::string appId, std::string_view password, std::string_view version);
    static std::shared_ptr<OfferNetConnect> sharedOfferNetConnect();
    // The activation handler: the first activation after the launch only
    // ends the launch's turn; every later one sends a connect request.
    static void deviceNotificationReceived();
    // Reports a completed action: a connect request with "app_id" = `actionId`.
    // Requires: the shared client exists.
    static std::shared_ptr<OfferNetConnect> actionComplete(std::string actionId);

    // The base URL requests go to now (the primary one until a first
    // request failed).
    static std::string baseURL();

    explicit OfferNetConnect(std::string appId);

    const std::string& appId() const { return m_appId; }
    bool isInitialConnect() const { return m_isInitialConnect; }
    void setIsInitialConnect(bool initial) { m_isInitialConnect = initial; }
    int32_t connectAttempts() const { return m_connectAttempts; }

    // udid, device_type, os_version, app_id, app_version, library_version,
    // country_code, language_code, in this order; a missing value ends the
    // list there.
    os::Dictionary genericParameters() const;
    // "key=value" items joined with "&", each key and value URL-escaped.
    std::string createQueryStringFromDict(const std::optional<os::Dictionary>& parameters) const;
    // Starts a connect request with these parameters on the current thread's run loop.
    void connectWithParam(const os::Dictionary& parameters);

    // What an answer announces, in document order: a "Success" element whose
    // text is exactly "true" means success, an "ErrorMessage" element
    // failure. A body that is not well-formed counts up to its fault.
    static std::vector<std::string_view> notificationsForAnswer(std::span<const uint8_t> body);
    // Posts what the answer announces.
    static void startParsing(std::span<const uint8_t> body);

    // Forgets the shared client and the base URL (a new process, for tests).
    static void resetProcessState();

private:
    class Connection;
    void connectionFailed();

    std::string m_appId;
    int32_t m_connectAttempts = 0;
    bool m_isInitialConnect = false;
};
