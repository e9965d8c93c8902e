/*
 * Copies the account's token and credential date into each new ticket, and puts the account's
 * sign-in step ahead of the base class's cancel. The service must not be null at creation, as the
 * constructor reads from it directly.
 */
#include "clients/fetch/service/SynServiceTicket.h"

#include "clients/fetch/service/SynServiceAccount.h"
#include "os/core/string_format.h"

std::shared_ptr<SynServiceTicket> SynServiceTicket::ticketForService(const std::shared_ptr<SynServiceAccount>& service)
{
    return std::shared_ptr<SynServiceTicket>(new SynServiceTicket(service));
}

SynServiceTicket::SynServiceTicket(const std::shared_ptr<SynServiceAccount>& service)
    : SynServiceTicketBase(service)
    , m_authToken(service->authToken())
    , m_credentialDate(service->credentialDate())
{
}

void SynServiceTicket::cancelTicket()
{
    // This has to come before the base's cancel, which drops the service and leaves no account to
    // ask. On a second cancel the service is already null, so the cast gives null and the step is
    // skipped.
    if (auto account = std::dynamic_pointer_cast<SynServiceAccount>(service()))
        account->stopAuthenticationForTicket(*this);
    SynServiceTicketBase::cancelTicket();
}

std::string SynServiceTicket::description() const
{
    const auto& fetcher = objectFetcher();
    const std::string objectFetcher = fetcher ? fetcher->description() : "(null)";
    if (authorizer()) {
        return os::formatString("%s %p: {service:%p objectFetcher:%s authorizer:%p}", className(),
            static_cast<const void*>(this), static_cast<const void*>(service().get()), objectFetcher.c_str(),
            static_cast<const void*>(authorizer().get()));
    }
    return os::formatString("%s %p: {service:%p objectFetcher:%s authFetcher:%s}", className(),
        static_cast<const void*>(this), static_cast<const void*>(service().get()), objectFetcher.c_str(),
        m_authFetcher ? m_authFetcher->description().c_str() : "(null)");
}
