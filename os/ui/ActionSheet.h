#pragma once

#include "os/ui/ModalPanel.h"

#include <memory>
#include <string>
#include <vector>

namespace os {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& actionSheet, int buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& actionSheet, int buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
};

// A list of choices that slides up from the bottom over the dimmed screen:
// an optional title, then the buttons. Buttons are numbered from 0: the
// destructive button first (when there is one), then the others in order,
// then the cancel button, which sits apart at the bottom. Pressing one tells
// the delegate (clicked), slides the sheet away (will dismiss, did dismiss).
class ActionSheet : public ModalPanel {
public:
    // Empty titles mean none.
    ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle,
        std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return m_title; }
    ActionSheetDelegate* delegate() const { return m_delegate; }
    void setDelegate(ActionSheetDelegate* delegate) { m_delegate = delegate; }
    int numberOfButtons() const override { return static_cast<int>(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    int destructiveButtonIndex() const { return m_destructiveButtonIndex; }

    // Shows the sheet over the window of `view`.
    void showInView(View* view);

    static constexpr double SlideDuration = 0.3;

private:
    void build();
    void notifyClicked(int buttonIndex) override;
    void notifyWillDismiss(int buttonIndex) override;
    void notifyDidDismiss(int buttonIndex) override;
    void animateOut(std::function<void()> done) override;

    std::string m_title;
    ActionSheetDelegate* m_delegate;
    std::vector<std::string> m_buttonTitles;
    int m_cancelButtonIndex = -1;
    int m_destructiveButtonIndex = -1;
    std::shared_ptr<View> m_sheet;
};

} // namespace os
