#pragma once

#include "os/ui/Label.h"
#include "os/ui/ModalPanel.h"

#include <memory>
#include <string>
#include <vector>

namespace os {

class AlertView;
class PanelButton;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // A button was pressed; the alert is still on the screen.
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex)
    {
        (void)alertView;
        (void)buttonIndex;
    }
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alertView, int buttonIndex)
    {
        (void)alertView;
        (void)buttonIndex;
    }
    // The alert has left the screen.
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alertView, int buttonIndex)
    {
        (void)alertView;
        (void)buttonIndex;
    }
};

// A message box over the dimmed screen, with an optional title, a message
// and buttons; while it shows, nothing below it takes touches. Buttons are
// numbered from 0: the cancel button first (when there is one), then the
// others in order. Pressing one tells the delegate (clicked), fades the
// alert out (will dismiss, did dismiss). An alert shown keeps itself alive
// until it is dismissed; a newer alert covers an older one until it goes.
class AlertView : public ModalPanel {
public:
    // An empty title or cancel button title means none.
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle,
        std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);
    AlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const override { return static_cast<int>(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelButtonIndex; }

    void show();

    // Time the alert takes to fade in or out.
    static constexpr double FadeDuration = 0.2;

private:
    void build();
    void notifyClicked(int buttonIndex) override;
    void notifyWillDismiss(int buttonIndex) override;
    void notifyDidDismiss(int buttonIndex) override;
    void animateOut(std::function<void()> done) override;

    std::string m_title;
    std::string m_message;
    AlertViewDelegate* m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelButtonIndex = -1;
    std::shared_ptr<View> m_box;
};

} // namespace os
