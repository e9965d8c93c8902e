#pragma once

#include "clients/fetch/service/SynServiceTicketBase.h"
#include "os/core/Date.h"

#include <optional>
#include <string>

class SynServiceAccount;

// A ticket of the account layer: the sign-in token it runs with, when the
// credentials it was made under last changed, and the sign-in fetcher it
// waits for (if any).
class SynServiceTicket : public SynServiceTicketBase {
public:
    static std::shared_ptr<SynServiceTicket> ticketForService(const std::shared_ptr<SynServiceAccount>& service);

    // Leaves a sign-in it waits for, then cancels as the base does.
    void cancelTicket() override;
    // "<class> 0x...: {service:... objectFetcher:... authorizer:...}" with
    // an authorizer, else with "authFetcher:...".
    std::string description() const override;

    const std::optional<std::string>& authToken() const { return m_authToken; }
    void setAuthToken(std::optional<std::string> token) { m_authToken = std::move(token); }
    const std::optional<os::Date>& credentialDate() const { return m_credentialDate; }
    void setCredentialDate(std::optional<os::Date> date) { m_credentialDate = date; }
    const std::shared_ptr<HtkHTTPFetcher>& authFetcher() const { return m_authFetcher; }
    void setAuthFetcher(std::shared_ptr<HtkHTTPFetcher> fetcher) { m_authFetcher = std::move(fetcher); }

protected:
    explicit SynServiceTicket(const std::shared_ptr<SynServiceAccount>& service);
    const char* className() const override { return "SynServiceTicket"; }

private:
    std::shared_ptr<HtkHTTPFetcher> m_authFetcher;
    std::optional<std::string> m_authToken;
    std::optional<os::Date> m_credentialDate;
};
