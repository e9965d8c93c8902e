#pragma once

#include "os/ui/View.h"

namespace os {

enum class ProgressViewStyle { Default, Bar };

// A bar filling from the left as progress goes from 0 to 1 (9 points high).
class ProgressView : public View {
public:
    explicit ProgressView(Rect frame = {});

    double progress() const { return m_progress; }
    // Clamped to 0 to 1.
    void setProgress(double progress);
    ProgressViewStyle style() const { return m_style; }
    void setStyle(ProgressViewStyle style);

    void drawRect(BitmapContext& context, Rect rect) override;

private:
    double m_progress = 0;
    ProgressViewStyle m_style = ProgressViewStyle::Default;
};

} // namespace os
