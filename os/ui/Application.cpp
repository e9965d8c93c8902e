#include "os/ui/Application.h"

#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/core/application_notifications.h"
#include "os/core/assertion.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/GLView.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/Script.h"
#include "os/ui/TerminationSignals.h"
#include "os/ui/Window.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace os {

namespace {

Application* s_application = nullptr;

// Threads started with detachThread get this long to finish their work (a
// report being sent, a file being written) when the application ends.
constexpr std::chrono::milliseconds kDetachedThreadGrace{2000};

// The status the process ends with. A detached thread still running after
// the grace would have the libraries it uses (the crypto library among
// them) torn down under it by the exit handlers and crash the process on
// its way out, so the process then ends without running them.
int endOfProcess(int status)
{
    if (!waitForDetachedThreads(kDetachedThreadGrace)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

Application::Application(std::shared_ptr<ApplicationDelegate> delegate)
    : m_delegate(std::move(delegate))
    , m_window(std::make_shared<Window>())
{
    OS_ASSERT(!s_application);
    s_application = this;
}

Application::~Application()
{
    ModalPanel::removeAll();
    if (s_application == this)
        s_application = nullptr;
}

Application& Application::shared()
{
    OS_ASSERT(s_application);
    return *s_application;
}

Application* Application::current()
{
    return s_application;
}

Window* Application::keyWindow() const
{
    return m_window->isKeyWindow() ? m_window.get() : nullptr;
}

void Application::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    if (m_delegate)
        m_delegate->applicationDidFinishLaunching(*this);
    NotificationCenter::defaultCenter().post(std::string(ApplicationDidFinishLaunchingNotification));
    setActive(true);
}

void Application::setActive(bool active)
{
    if (active == m_active || m_terminating)
        return;
    if (!active) {
        if (m_delegate)
            m_delegate->applicationWillResignActive(*this);
        NotificationCenter::defaultCenter().post(std::string(ApplicationWillResignActiveNotification));
    }
    m_active = active;
    if (active) {
        if (m_delegate)
            m_delegate->applicationDidBecomeActive(*this);
        NotificationCenter::defaultCenter().post(std::string(ApplicationDidBecomeActiveNotification));
    }
}

void Application::setInBackground(bool inBackground)
{
    if (inBackground == m_inBackground || m_terminating)
        return;
    if (inBackground) {
        setActive(false);
        m_inBackground = true;
        NotificationCenter::defaultCenter().post(std::string(ApplicationDidEnterBackgroundNotification));
        return;
    }
    m_inBackground = false;
    NotificationCenter::defaultCenter().post(std::string(ApplicationWillEnterForegroundNotification));
    setActive(true);
}

void Application::setIdleTimerDisabled(bool disabled)
{
    m_idleTimerDisabled = disabled;
    applyIdleTimer();
}

void Application::applyIdleTimer() const
{
    // Both calls do nothing while SDL's video part is not started; the
    // display host applies the setting again when it opens the window.
    if (m_idleTimerDisabled)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

bool Application::handleOpenURL(const Url* url)
{
    return m_delegate && m_delegate->applicationHandleOpenURL(*this, url);
}

void Application::terminate(int exitStatus)
{
    if (m_terminating)
        return;
    setActive(false);
    m_terminating = true;
    m_exitStatus = exitStatus;
    if (m_delegate)
        m_delegate->applicationWillTerminate(*this);
    NotificationCenter::defaultCenter().post(std::string(ApplicationWillTerminateNotification));
    RunLoop::main()->stop();
}

int Application::run()
{
    while (!m_terminating)
        RunLoop::main()->run();
    return m_exitStatus;
}

bool Application::isStatusBarHidden() const
{
    return m_window->statusBar().isBarHidden();
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation)
{
    m_window->statusBar().setBarHidden(hidden, animation);
}

StatusBarStyle Application::statusBarStyle() const
{
    return m_window->statusBar().style();
}

void Application::setStatusBarStyle(StatusBarStyle style)
{
    m_window->statusBar().setStyle(style);
}

bool Application::isNetworkActivityIndicatorVisible() const
{
    return m_window->statusBar().isNetworkActivityIndicatorVisible();
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    m_window->statusBar().setNetworkActivityIndicatorVisible(visible);
}

int Application::main(std::shared_ptr<ApplicationDelegate> delegate, const ApplicationOptions& options)
{
    if (!options.scriptPath.empty()) {
        std::string error;
        auto script = Script::load(options.scriptPath, &error);
        if (!script) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        // Scripts run headless on virtual time, frames paced as on a display;
        // nobody sees the frames between the pictures the script takes.
        VirtualClockScope time;
        GLView::setDrawsUnseenFrames(false);
        RunLoop::main()->setFramePacing(Window::RefreshInterval);
        Application application(std::move(delegate));
        application.launch();
        Driver driver(application);
        driver.settle();
        bool ran = script->run(driver, &error);
        if (!ran)
            std::fprintf(stderr, "%s\n", error.c_str());
        application.terminate(ran ? 0 : 1);
        driver.settle();
        return endOfProcess(ran ? 0 : 1);
    }

    RunLoop::main()->setFramePacing(Window::RefreshInterval);
    Application application(std::move(delegate));
    // Ctrl+C and SIGTERM end the application as its quit does, at once,
    // also while the window is idle.
    auto signals = TerminationSignals::install(
        [&application](int number) { application.terminate(TerminationSignals::exitStatusFor(number)); });
    application.window().setScale(options.scale);
    auto host = DisplayHost::open(application, options.scale);
    application.launch();
    return endOfProcess(application.run());
}

} // namespace os
