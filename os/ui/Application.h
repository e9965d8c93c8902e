#pragma once

#include "os/core/Url.h"
#include "os/ui/StatusBar.h"

#include <memory>
#include <string>

namespace os {

class Application;
class DisplayHost;
class Window;

// The application's side of its life: launch, activity changes, opened
// URLs and the end. Every message comes on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application& application) { (void)application; }
    virtual void applicationDidBecomeActive(Application& application) { (void)application; }
    virtual void applicationWillResignActive(Application& application) { (void)application; }
    virtual void applicationWillTerminate(Application& application) { (void)application; }
    // `url` is null when the request carried none. Answers whether the URL
    // was taken.
    virtual bool applicationHandleOpenURL(Application& application, const Url* url)
    {
        (void)application;
        (void)url;
        return false;
    }
};

// How the program shows itself: `--script FILE` drives it headless on
// virtual time; `scale` is the window's size in pixels per point (1 or 2).
struct ApplicationOptions {
    std::string scriptPath;
    int scale = 1;
};

// The one application object of the process: its delegate, its window (the
// 320 x 480 screen), the status bar and whether it is active. Made by
// Application::main for the program, and by tests directly.
class Application {
public:
    explicit Application(std::shared_ptr<ApplicationDelegate> delegate);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application of the process. shared() requires that one exists.
    static Application& shared();
    static Application* current();

    ApplicationDelegate* delegate() const { return m_delegate.get(); }
    // The main window, made with the application.
    Window& window() const { return *m_window; }
    Window* keyWindow() const;

    // Sends the launch and then the first activation to the delegate.
    void launch();
    bool isActive() const { return m_active; }
    // Activity changes, from the window (focus, minimising) or the driver.
    void setActive(bool active);
    // In the background while the window is minimised. Going there posts
    // ApplicationDidEnterBackgroundNotification after the application has
    // resigned being active; coming back posts
    // ApplicationWillEnterForegroundNotification before it becomes active
    // again. From the window or the driver.
    bool isInBackground() const { return m_inBackground; }
    void setInBackground(bool inBackground);
    // Hands an opened URL to the delegate; answers what the delegate says.
    bool handleOpenURL(const Url* url);
    // Tells the delegate, then ends run().
    void terminate(int exitStatus = 0);
    bool isTerminating() const { return m_terminating; }
    // Runs the main run loop until terminate(); returns the exit status.
    int run();

    // The status bar.
    bool isStatusBarHidden() const;
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarStyle statusBarStyle() const;
    void setStatusBarStyle(StatusBarStyle style);
    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool visible);

    // Whether the display may blank the screen or start its screen saver
    // while the application shows: false by default (the idle timer runs);
    // true keeps the display awake (SDL's screen-saver switch).
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled);
    // Hands the idle-timer setting to the display (for the display host).
    void applyIdleTimer() const;

    // The program's entry point: makes the application with `delegate`,
    // opens a window when a display is available (headless otherwise, and
    // always for a script), launches, runs the script or the main loop, and
    // returns the exit status.
    static int main(std::shared_ptr<ApplicationDelegate> delegate, const ApplicationOptions& options);

private:
    std::shared_ptr<ApplicationDelegate> m_delegate;
    std::shared_ptr<Window> m_window;
    bool m_launched = false;
    bool m_active = false;
    bool m_inBackground = false;
    bool m_idleTimerDisabled = false;
    bool m_terminating = false;
    int m_exitStatus = 0;
};

} // namespace os
