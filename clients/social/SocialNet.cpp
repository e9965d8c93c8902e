/*
 * Logs the user in to the network and sends requests with the token that the login yields. A login
 * starts in authorize, leaves through another application, the browser or a dialog, and comes back
 * through handleOpenURL or the login dialog's calls; both ways end in snDialogLogin or
 * snDialogNotLogin, which tell the session delegate. Requests run together in openUrl, which adds
 * the token only while isSessionValid holds. The suffix must stay the same from the start of a
 * login to its return, because getOwnBaseUrl builds both the redirect and the expected prefix from
 * it.
 */
#include "clients/social/SocialNet.h"

#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/data/Localization.h"
#include "os/net/HttpCookieStorage.h"
#include "os/services/device_info.h"
#include "os/services/url_opening.h"

using namespace social_net;

namespace {

std::string setting(os::ServiceSetting setting)
{
    return os::serviceSettingString(setting);
}

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string text;
    // The separator goes in front of an item once there is text before it: "a" and "b" with ","
    // give "a,b", and an empty list gives an empty text.
    for (const auto& item : items)
        text += (text.empty() ? "" : std::string(separator)) + item;
    return text;
}

}

SocialNet::SocialNet(std::string appId, SNSessionDelegate* delegate)
    : m_sessionDelegate(delegate)
    , m_appId(std::move(appId))
    , m_multitasking(os::deviceIsMultitaskingSupported)
{
}

SocialNet::~SocialNet()
{
    // The panels outlive the session while they fade out; they must not
    // report to it afterwards.
    if (auto* login = dynamic_cast<SNLoginDialog*>(m_loginDialog.get()); login && login->loginDelegate() == this)
        login->setLoginDelegate(nullptr);
    // dialog() puts a login dialog in this slot too when the action is the login; a plain SNDialog
    // fails the cast and keeps its delegate.
    if (auto* login = dynamic_cast<SNLoginDialog*>(m_snDialog.get()); login && login->loginDelegate() == this)
        login->setLoginDelegate(nullptr);
}

void SocialNet::setUrlSchemeSuffix(std::optional<std::string> suffix)
{
    // The login code tests only whether a suffix is present, so an empty one would choose the
    // scheme ending in "2" and send an empty local_client_id.
    if (suffix && suffix->empty())
        suffix.reset();
    m_urlSchemeSuffix = std::move(suffix);
}

bool SocialNet::isSessionValid() const
{
    return m_accessToken && m_expirationDate && *m_expirationDate > os::Date::now();
}

// ---- Login ----

void SocialNet::authorize(
    std::optional<std::vector<std::string>> permissions, std::optional<std::string> urlSchemeSuffix)
{
    // Both are stored before the flow starts, because it reads them from the session, also when
    // handleOpenURL restarts the login later.
    setUrlSchemeSuffix(std::move(urlSchemeSuffix));
    m_permissions = std::move(permissions);
    authorizeWithSNAppAuth(true, true);
}

std::shared_ptr<SNParams> SocialNet::loginParams() const
{
    auto params = std::make_shared<SNParams>(SNParams{
        {"client_id", m_appId},
        {"type", "user_agent"},
        {"redirect_uri", std::string(DialogRedirect)},
        {"display", "touch"},
        {"sdk", "ios"},
    });
    // Without a list the scope is left out; an empty list still sends the key, with an empty text.
    if (m_permissions)
        params->set("scope", joined(*m_permissions, ","));
    if (m_urlSchemeSuffix)
        params->set("local_client_id", *m_urlSchemeSuffix);
    return params;
}

void SocialNet::authorizeWithSNAppAuth(bool tryApp, bool trySafari)
{
    std::shared_ptr<SNParams> params = loginParams();
    std::string loginPage = setting(DialogURLSetting) + std::string(LoginAction);

    // Without multitasking both flags are ignored and the dialog takes the login.
    if (m_multitasking && m_multitasking()) {
        bool opened = false;
        if (tryApp) {
            std::string scheme = std::string(AppScheme) + (m_urlSchemeSuffix ? "2" : "");
            opened = os::openURL(SNRequest::serializeURL(scheme + "://authorize", *params));
        }
        if (trySafari && !opened) {
            // The browser has to bring its answer back to this application, so the redirect
            // becomes the URL that handleOpenURL recognises instead of the dialog's own.
            params->set("redirect_uri", getOwnBaseUrl());
            opened = os::openURL(SNRequest::serializeURL(loginPage, *params));
        }
        // Nothing is reported yet; the delegate hears of the result when the answer returns as a
        // URL.
        if (opened)
            return;
    }
    m_loginDialog = std::make_shared<SNLoginDialog>(loginPage, std::move(params), this);
    tellHowToSetUp(*m_loginDialog);
    m_loginDialog->show();
}

void SocialNet::tellHowToSetUp(SNDialog& dialog)
{
    dialog.setNotSetUpNotice(os::localizedString("social network not set up", ""),
        os::localizedString("signin not set up detail", "") + "\n\n" + os::serviceSettingHint(DialogURLSetting));
}

std::string SocialNet::getOwnBaseUrl() const
{
    return "sn" + m_appId + m_urlSchemeSuffix.value_or("") + "://authorize";
}

os::Dictionary SocialNet::parseURLParams(std::string_view query)
{
    os::Dictionary params;
    while (!query.empty()) {
        // For the last pair `end` is npos, which substr cuts to the rest of the text; the query
        // then becomes empty and ends the loop.
        size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        // Only the first "=" splits: "a=b=c" gives the key "a" and the value "b=c". The key is
        // stored as written, without decoding.
        size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        params.set(std::string(pair.substr(0, equals)), os::Value(os::removePercentEscapes(pair.substr(equals + 1))));
    }
    return params;
}

bool SocialNet::handleOpenURL(const os::Url& url)
{
    if (!url.string().starts_with(getOwnBaseUrl()))
        return false;
    os::Dictionary params = parseURLParams(url.fragment().value_or(url.query().value_or("")));
    auto text = [&](std::string_view key) -> std::optional<std::string> {
        const os::Value* value = params.get(key);
        return value ? std::optional(value->asString()) : std::nullopt;
    };

    // A token settles the login before any error is looked at.
    if (std::optional<std::string> token = text("access_token")) {
        // A lifetime of 3600 ends an hour from now. Zero or a missing value gives distantFuture,
        // since isSessionValid needs some date to accept the token.
        int64_t lifetime = os::Value(text("expires_in").value_or("0")).toInteger();
        os::Date expiration =
            lifetime ? os::Date::now().addingSeconds(static_cast<double>(lifetime)) : os::Date::distantFuture();
        snDialogLogin(*token, expiration);
        return true;
    }
    std::optional<std::string> error = text("error");
    // The login starts again without the network's application; the delegate hears nothing until
    // the new attempt ends.
    if (error == "service_disabled_use_browser") {
        authorizeWithSNAppAuth(false, true);
        return true;
    }
    // With both ways switched off the flow goes straight to the dialog.
    if (error == "service_disabled") {
        authorizeWithSNAppAuth(false, false);
        return true;
    }
    // A URL without any error counts as cancelled, like access_denied, but an error_code turns
    // both into a failure: error_code=190 with access_denied reports false.
    bool cancelled = !params.contains("error_code") && (!error || error == "access_denied");
    snDialogNotLogin(cancelled);
    return true;
}

void SocialNet::logout(SNSessionDelegate* delegate)
{
    // Replaced first, so that the new delegate and not the earlier one hears of the logout; null
    // means nobody does.
    m_sessionDelegate = delegate;
    m_accessToken.reset();
    m_expirationDate.reset();
    // An address that does not parse leaves the cookies alone, while the token is dropped in
    // either case.
    if (std::optional<os::Url> site = os::Url::parse(setting(LoginURLSetting))) {
        auto& storage = os::HttpCookieStorage::shared();
        for (const os::HttpCookie& cookie : storage.cookiesForUrl(*site))
            storage.deleteCookie(cookie);
    }
    if (m_sessionDelegate)
        m_sessionDelegate->snDidLogout();
}

void SocialNet::snDialogLogin(const std::string& token, std::optional<os::Date> expirationDate)
{
    // Token and date are stored before the delegate is told, so the session is already up to date
    // inside snDidLogin.
    setAccessToken(token);
    setExpirationDate(expirationDate);
    if (m_sessionDelegate)
        m_sessionDelegate->snDidLogin();
}

void SocialNet::snDialogNotLogin(bool cancelled)
{
    if (m_sessionDelegate)
        m_sessionDelegate->snDidNotLogin(cancelled);
}

// ---- Requests ----

std::shared_ptr<SNRequest> SocialNet::requestWithGraphPath(const std::string& path, SNRequestDelegate* delegate)
{
    // A fresh object for each call, because openUrl writes into the parameters it is given.
    return requestWithGraphPath(path, std::make_shared<SNParams>(), delegate);
}

std::shared_ptr<SNRequest> SocialNet::requestWithGraphPath(const std::string& path, std::shared_ptr<SNParams> params,
    SNRequestDelegate* delegate, const std::string& httpMethod)
{
    // Plain concatenation: for a path such as "me/albums" the setting must bring the slash.
    return openUrl(setting(GraphURLSetting) + path, std::move(params), httpMethod, delegate);
}

std::shared_ptr<SNRequest> SocialNet::requestWithMethodName(const std::string& methodName,
    std::shared_ptr<SNParams> params, const std::string& httpMethod, SNRequestDelegate* delegate)
{
    return openUrl(setting(RestURLSetting) + methodName, std::move(params), httpMethod, delegate);
}

std::shared_ptr<SNRequest> SocialNet::requestWithParams(std::shared_ptr<SNParams> params, SNRequestDelegate* delegate)
{
    // Null parameters, a missing "method" and one that is not a string all end in the log line and
    // nullptr.
    const auto* method = params ? params->get("method") : nullptr;
    const auto* name = method ? std::get_if<std::string>(method) : nullptr;
    if (!name) {
        os::log("API Method must be specified");
        return nullptr;
    }
    // Copied before the removal, because `name` points into the parameters and would dangle after
    // it.
    std::string methodName = *name;
    params->remove("method");
    return requestWithMethodName(methodName, std::move(params), "GET", delegate);
}

std::shared_ptr<SNRequest> SocialNet::openUrl(const std::string& url, std::shared_ptr<SNParams> params,
    const std::string& httpMethod, SNRequestDelegate* delegate)
{
    if (!params)
        params = std::make_shared<SNParams>();
    // These are written into the caller's own object, which is shared with the request.
    params->set("format", "json");
    params->set("sdk", "ios");
    params->set("sdk_version", "2");
    // An expired token is left out, and the request still goes, without a login.
    if (isSessionValid())
        params->set("access_token", *m_accessToken);
    m_request = SNRequest::getRequestWithParams(std::move(params), httpMethod, delegate, url);
    m_request->connect();
    return m_request;
}

// ---- Dialogs ----

void SocialNet::dialog(const std::string& action, SNDialogDelegate* delegate)
{
    dialog(action, std::make_shared<SNParams>(), delegate);
}

void SocialNet::dialog(const std::string& action, std::shared_ptr<SNParams> params, SNDialogDelegate* delegate)
{
    m_snDialog.reset();
    if (!params)
        params = std::make_shared<SNParams>();
    std::string url = setting(DialogURLSetting) + action;
    params->set("display", "touch");
    params->set("sdk", "2");
    params->set("redirect_uri", std::string(DialogRedirect));
    if (action == LoginAction) {
        params->set("type", "user_agent");
        m_snDialog = std::make_shared<SNLoginDialog>(url, std::move(params), this);
    } else {
        params->set("app_id", m_appId);
        // The token may be kept in escaped form, and the dialog escapes its parameters when it
        // builds the URL. Decoding here avoids escaping twice: "AB%7CC" goes in as "AB|C" and
        // appears as "AB%7CC", not "AB%257CC".
        if (isSessionValid())
            params->set("access_token", os::removePercentEscapes(*m_accessToken));
        m_snDialog = std::make_shared<SNDialog>(url, std::move(params), delegate);
    }
    tellHowToSetUp(*m_snDialog);
    m_snDialog->show();
}
