#pragma once

// The share form of a preview screen: a top bar with Cancel and Done, a
// caption beside the small picture, and one row per place (social network,
// the screen's upload target, mail, save, geotag), each with its switch and
// its setting and sign-in buttons where it has them. A row is its own
// 30-point strip, so touches elsewhere reach the caption and the other
// rows. The settings drive the switches and buttons through the controls
// the form answers.

#include "share/ShareSettings.h"

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/Switch.h"
#include "os/ui/TextView.h"
#include "os/ui/Touch.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class ShareForm : public ShareSettingsControls, public os::TextViewDelegate {
public:
    // What the form's controls do, set by the screen that makes it.
    struct Actions {
        std::function<void()> cancel;
        std::function<void()> done;
        std::function<void(ShareSwitch which)> switchChanged;
        std::function<void()> socialNetSignIn;
        std::function<void()> uploadSetting;
        std::function<void()> uploadSignIn;
        std::function<void()> mailSetting;
    };

    // `uploadTitle`: the localisation key of the upload target's row.
    ShareForm(std::string uploadTitle, Actions actions);
    ~ShareForm() override;

    // The form's two layers: the caption with the rows, and the top bar.
    os::LayoutItem baseItem();
    os::LayoutItem topBarItem();
    // The texts of the titles and buttons, once the views are made.
    void setTexts();
    // Where the form stands: shown for the share state, out to the right
    // for the preview.
    void applyState(bool share);
    void setBaseHidden(bool hidden);
    // The closing slides the top bar out.
    void slideTopBarOut();
    // While a share sequence runs the caption and Cancel take no input.
    void setBusy(bool busy);
    // A touch on a label puts the keyboard away.
    void touchesBegan(const os::TouchSet& touches);

    const std::shared_ptr<os::TextView>& captionView() const { return m_captionView; }
    const std::shared_ptr<os::Button>& shareDoneButton() const { return m_shareDoneButton; }
    const std::shared_ptr<os::Button>& shareCancelButton() const { return m_shareCancelButton; }
    std::shared_ptr<os::Switch> switchFor(ShareSwitch which) const;
    std::shared_ptr<os::Button> signInButton(ShareTarget target) const;

    // ShareSettingsControls
    bool isSwitchOn(ShareSwitch which) const override;
    void setSwitchOn(ShareSwitch which, bool on) override;
    void setSwitchEnabled(ShareSwitch which, bool enabled) override;
    void setSignInButtonEnabled(ShareTarget target, bool enabled) override;
    void setDoneEnabled(bool enabled) override;

    // TextViewDelegate: the first edit turns Done's title into "done".
    void textViewDidBeginEditing(os::TextView& textView) override;

private:
    struct TargetRow {
        std::shared_ptr<os::Label> label;
        std::shared_ptr<os::Switch> control;
        std::shared_ptr<os::Button> setting;
        std::shared_ptr<os::Button> signIn;
    };
    os::LayoutItem targetRow(ShareSwitch which, double y, const std::string& title, std::function<void()> setting,
        std::function<void()> signIn);

    std::string m_uploadTitle;
    Actions m_actions;
    std::shared_ptr<os::View> m_shareTopBar;
    std::shared_ptr<os::Label> m_titleShare;
    std::shared_ptr<os::Button> m_shareCancelButton;
    std::shared_ptr<os::Button> m_shareDoneButton;
    std::shared_ptr<os::View> m_shareBase;
    std::shared_ptr<os::TextView> m_captionView;
    std::map<ShareSwitch, TargetRow> m_rows;
    // Gone with the form: a title change queued after it reaches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
