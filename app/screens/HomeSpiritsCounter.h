#pragma once

// The home screen's spirits counter in its top bar: the spirit icon, the
// count and the add button, shown only while spirits are counted. The first
// time the home screen shows, an alert explains what spirits are for. A part
// the home screen holds. Main thread.

#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <vector>

class HomeSpiritsCounter : public os::AlertViewDelegate {
public:
    static constexpr int InstructionAlertTag = 0;

    ~HomeSpiritsCounter() override;

    // The icon, the count and the add button for the top bar; `add` is
    // what the add button does.
    std::vector<os::LayoutItem> items(std::function<void()> add);
    // Shows the spirit count, or hides the counter while spirits are
    // unlimited.
    void update();
    // The alert explaining spirits, unless it was seen before.
    void showInstructionOnce();

    os::View* counter() const { return m_countLabel.get(); }
    os::Button* addButton() const { return m_addButton.get(); }

    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

private:
    std::shared_ptr<os::ImageView> m_icon;
    std::shared_ptr<os::Label> m_countLabel;
    std::shared_ptr<os::Button> m_addButton;
    std::weak_ptr<os::AlertView> m_instructionAlert;
};
