/*
 * Passes a title and detail to the callback given at construction when the sign-in page has no
 * address or fails to load, and remembers that it did, so that leaving the screen can be told from
 * cancelling.
 */
#include "clients/social/microblog/MicroblogPageNotice.h"

#include "clients/social/microblog/SA_OAuthMicroblogEngine.h"

#include "os/data/Localization.h"
#include "os/services/settings.h"

MicroblogPageNotice::MicroblogPageNotice(Show show)
    : m_show(std::move(show))
{
}

void MicroblogPageNotice::showNotSetUp()
{
    m_pageFailed = true;
    m_show(os::localizedString("microblog not set up", ""),
        os::localizedString("signin not set up detail", "") + "\n\n" +
            os::serviceSettingHint(SA_OAuthMicroblogEngine::OAuthHostSetting));
}

void MicroblogPageNotice::showFailure(const os::Error& error)
{
    m_pageFailed = true;
    m_show(os::localizedString("signin page failed", ""), error.localizedDescription());
}
