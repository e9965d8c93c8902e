#pragma once

#include "os/core/Timer.h"
#include "os/ui/View.h"

#include <memory>

namespace os {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// The spinner: twelve spokes whose brightest one turns round twelve times a
// second while it animates. It scales to its bounds (37 points for the large
// style by default, 20 otherwise) and hides itself when stopped unless told
// otherwise.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(Rect frame = {});
    explicit ActivityIndicatorView(ActivityIndicatorStyle style);
    ~ActivityIndicatorView() override;

    ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    // Which spoke leads now (0 to 11).
    int phase() const { return m_phase; }

    void drawRect(BitmapContext& context, Rect rect) override;
    static constexpr double StepInterval = 1.0 / 12.0;

protected:
    void didMoveToWindow() override;

private:
    void updateTimer();
    void turn();

    ActivityIndicatorStyle m_style = ActivityIndicatorStyle::White;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    int m_phase = 0;
    std::shared_ptr<Timer> m_timer;
};

} // namespace os
