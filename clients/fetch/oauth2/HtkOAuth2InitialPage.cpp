/*
 * Holds back a request while the initial page is loading and releases it once through end, which
 * drawn, loaded or the timer started by loaded may reach first.
 */
#include "clients/fetch/oauth2/HtkOAuth2InitialPage.h"

#include "os/core/RunLoop.h"
#include "os/core/Timer.h"

#include <utility>

HtkOAuth2InitialPage::HtkOAuth2InitialPage() = default;

HtkOAuth2InitialPage::~HtkOAuth2InitialPage()
{
    for (auto& wait : m_waits)
        wait->invalidate();
}

bool HtkOAuth2InitialPage::holdRequest()
{
    if (!m_loading)
        return false;
    m_requestWaits = true;
    return true;
}

void HtkOAuth2InitialPage::loaded()
{
    m_loaded = true;
    if (m_drawn) {
        end();
        return;
    }
    std::weak_ptr<char> alive = m_alive;
    m_waits.push_back(os::RunLoop::main()->performAfterDelay(DrawWait,
        [this, alive] {
            if (alive.lock())
                end();
        },
        {std::string(os::RunLoop::CommonModes)}));
}

void HtkOAuth2InitialPage::drawn()
{
    m_drawn = true;
    if (m_loaded)
        end();
}

void HtkOAuth2InitialPage::end()
{
    // Clearing m_loading makes a second end, such as a timer firing after drawn, do nothing, so
    // onReady runs once per held request.
    if (std::exchange(m_loading, false) && std::exchange(m_requestWaits, false))
        onReady();
}
