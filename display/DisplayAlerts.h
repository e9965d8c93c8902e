#pragma once

// The display screen's alerts and sheets: each is shown with a tag and
// tells the screen which button was pressed; those still up when the
// screen goes tell nobody. Main thread.
//
// The lowest of the display screen's parts (ZuTDisplayViewController.h
// lists them), on the sliding screen: the handlers are DisplayReturn's.

#include "app/kit/SlidingScreen.h"
#include "os/ui/ActionSheet.h"
#include "os/ui/AlertView.h"

#include <memory>
#include <string>
#include <vector>

class DisplayAlerts : public app::SlidingScreen, public os::AlertViewDelegate, public os::ActionSheetDelegate {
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

    ~DisplayAlerts() override;

protected:
    // An alert with `tag`; its buttons are numbered cancel first, then the
    // others.
    void showAlert(
        int tag, const std::string& message, const std::string& cancel, std::vector<std::string> others = {});
    // A sheet (made with this screen as its delegate) over the screen.
    void showSheet(const std::shared_ptr<os::ActionSheet>& sheet);

private:
    std::vector<std::weak_ptr<os::ModalPanel>> m_panels;
};
