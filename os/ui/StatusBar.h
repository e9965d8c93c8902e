#pragma once

#include "os/core/Timer.h"
#include "os/ui/View.h"

#include <memory>

namespace os {

enum class StatusBarStyle { Default, BlackTranslucent, BlackOpaque };
enum class StatusBarAnimation { None, Fade, Slide };

// The 20-point bar at the top of the screen with the time and the network
// activity indicator. The window keeps it above the application's views;
// the application shows, hides and styles it. A tap on it scrolls the
// window's scroll view that has scrollsToTop to its top. It starts hidden.
class StatusBar : public View {
public:
    static constexpr double Height = 20;

    StatusBar();
    ~StatusBar() override;

    bool isBarHidden() const { return m_barHidden; }
    void setBarHidden(bool hidden, StatusBarAnimation animation);
    StatusBarStyle style() const { return m_style; }
    void setStyle(StatusBarStyle style);
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible);

    void drawRect(BitmapContext& context, Rect rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesBegan(const TouchSet&, const Event&) override { }
    void touchesMoved(const TouchSet&, const Event&) override { }
    void touchesCancelled(const TouchSet&, const Event&) override { }

protected:
    void didMoveToWindow() override;

private:
    void scheduleClockUpdate();
    void minuteTurned();
    static bool scrollToTop(View& view);

    bool m_barHidden = true;
    StatusBarStyle m_style = StatusBarStyle::Default;
    bool m_networkActivity = false;
    std::shared_ptr<Timer> m_clockTimer;
};

} // namespace os
