/*
 * Keeps the failure that a panel ends with and hands the words to display to the callback given at
 * construction.
 */
#include "clients/social/SNDialogNotice.h"

#include "clients/social/SNRequest.h"

#include "os/data/Localization.h"

SNDialogNotice::SNDialogNotice(Show show)
    : m_show(std::move(show))
{
}

void SNDialogNotice::setNotSetUp(std::string title, std::string detail)
{
    m_notSetUpTitle = std::move(title);
    m_notSetUpDetail = std::move(detail);
}

void SNDialogNotice::showNotSetUp()
{
    std::string title = m_notSetUpTitle.empty() ? os::localizedString("page not set up", "") : m_notSetUpTitle;
    show(os::Error::withMessage(std::string(SNErrorDomain), 0, title), title, m_notSetUpDetail);
}

void SNDialogNotice::show(const os::Error& error, std::string title, std::string detail)
{
    // Stored before the callback runs, so code reached from m_show already finds failure() set.
    m_failure = error;
    m_show(std::move(title), std::move(detail));
}
