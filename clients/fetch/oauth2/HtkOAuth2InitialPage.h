#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace os {
class Timer;
}

// The sign-in screen's initial page, shown until the provider's page
// comes: a request that arrives while it loads waits until the engine has
// drawn it (a page loaded over one not yet drawn leaves a blank screen),
// or until DrawWait seconds after it loaded should it never be drawn, or
// until it failed. Main thread.
class HtkOAuth2InitialPage {
public:
    // How long a loaded initial page may take to be drawn before the
    // waiting request loads over it all the same.
    static constexpr double DrawWait = 5.0;

    // The waiting request may load now.
    std::function<void()> onReady;

    HtkOAuth2InitialPage();
    ~HtkOAuth2InitialPage();
    HtkOAuth2InitialPage(const HtkOAuth2InitialPage&) = delete;
    HtkOAuth2InitialPage& operator=(const HtkOAuth2InitialPage&) = delete;

    // The initial page starts loading.
    void begin() { m_loading = true; }
    bool isLoading() const { return m_loading; }
    // True when the request must wait for the initial page (it is noted).
    bool holdRequest();
    // The page loaded: it ends once drawn, or after DrawWait.
    void loaded();
    void drawn();
    // The page is done with (drawn, waited for, or failed): a waiting
    // request goes to onReady.
    void end();

private:
    bool m_loading = false;
    bool m_loaded = false;
    bool m_drawn = false;
    bool m_requestWaits = false;
    std::vector<std::shared_ptr<os::Timer>> m_waits;
    // Checked by the wait: gone with the page.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};
