#pragma once

// The display screen's alerts and sheets, a part the screen holds: each is
// shown with a tag, and its pressed button comes back to `onAlertButton` or
// `onSheetButton`, which the screen sets; those still up when the part goes
// tell nobody. Main thread.

#include "os/ui/ActionSheet.h"
#include "os/ui/AlertView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace os {
class View;
}

class DisplayAlerts : public os::AlertViewDelegate, public os::ActionSheetDelegate {
public:
    // The tags of the screen's alerts.
    enum AlertTag : int {
        kAlertDeleteFace = 1,
        kAlertCannotDeleteSample = 2,
        kAlertGetQuorvane = 3,
        kAlertGetRuskwell = 4,
        kAlertGetTolvaric = 5,
        kAlertCoinShortage = 6,
        kAlertCoinConsume = 7,
        kAlertCoinInstruction = 8,
        kAlertPartsNotBought = 9,
    };
    static constexpr int kEditActionSheetTag = 1;

    DisplayAlerts() = default;
    ~DisplayAlerts() override;
    DisplayAlerts(const DisplayAlerts&) = delete;
    DisplayAlerts& operator=(const DisplayAlerts&) = delete;

    // Told an alert's or a sheet's tag and its pressed button.
    std::function<void(int tag, int buttonIndex)> onAlertButton;
    std::function<void(int tag, int buttonIndex)> onSheetButton;

    // An alert with `tag`; its buttons are numbered cancel first, then the
    // others.
    void showAlert(
        int tag, const std::string& message, const std::string& cancel, std::vector<std::string> others = {});
    // A sheet with `tag` over `view` (its buttons numbered as os::ActionSheet
    // numbers them: the others, then cancel).
    void showSheet(int tag, os::View& view, const std::string& cancel, std::vector<std::string> others);

private:
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;
    void actionSheetClickedButtonAtIndex(os::ActionSheet& actionSheet, int buttonIndex) override;

    std::vector<std::weak_ptr<os::ModalPanel>> m_panels;
};
