#pragma once

// What a share screen shows while its share sequence runs: the screen
// dimmed under a box that names the step under way ("Sending to Video
// site…"), a bar with the part sent when the step reports it (a spinner
// while it does not), and Stop. The panel takes every touch, so nothing
// of the form beneath changes while the sequence runs.

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ProgressView.h"
#include "os/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ShareProgressPanel : public os::View {
public:
    // `stop` runs when Stop is touched.
    explicit ShareProgressPanel(std::function<void()> stop);

    // A new step: its text, the spinner turning and no bar until progress
    // comes.
    void showStep(const std::string& text);
    // The part of the step done, 0 to 1: the bar and the percentage.
    void setProgress(double fraction);

    std::string stepText() const { return m_text->text(); }
    std::optional<double> progress() const { return m_progress; }
    const std::shared_ptr<os::Button>& stopButton() const { return m_stop; }

private:
    std::shared_ptr<os::Label> m_text;
    std::shared_ptr<os::ActivityIndicatorView> m_spinner;
    std::shared_ptr<os::ProgressView> m_bar;
    std::shared_ptr<os::Label> m_percent;
    std::shared_ptr<os::Button> m_stop;
    std::optional<double> m_progress;
};
