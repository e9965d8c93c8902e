/*
 * Builds the preview's top and bottom bars, moves them between the states, and carries out save
 * and mail itself, while close and share go to the owner's callbacks. The bars start one screen
 * height below their places, applyState() brings them in or moves them off to the left, and
 * slideOut() sends them back down. Both bar items have to be laid out before the texts or frames
 * are set, as those calls use the views directly.
 */
#include "share/SharePreviewBars.h"

#include "app/kit/screen_style.h"
#include "os/core/log.h"
#include "os/data/Localization.h"

namespace {

// In the share state the bar stands a full width, 320, to the left and so out of sight.
os::Rect topbar0Frame(bool share)
{
    return share ? os::Rect{-320, 20, 320, 44} : os::Rect{0, 0, 320, 44};
}
os::Rect bottomBarFrame(bool share)
{
    // 426 plus the height of 54 is 480, the lower edge of the full-size picture.
    return share ? os::Rect{-320, 426, 320, 54} : os::Rect{0, 426, 320, 54};
}

// One button of the bottom bar: its icon with the label below.
std::vector<os::LayoutItem> bottomButton(std::shared_ptr<os::Button>& button, std::shared_ptr<os::Label>& label,
    double x, const std::string& icon, std::function<void()> press)
{
    // The label is wider than the icon but shares its centre: with x at 52 the icon spans 52 to 96
    // and the label 34 to 114, both centred on 74.
    return {
        os::layoutItem(button, {x, 2, 44, 36}).image(icon).action(std::move(press)),
        os::layoutItem(label, {x - 18, 36, 80, 16})
            .font(os::Font::boldSystemFont(11))
            .textColor(app::style::kBone)
            .alignment(os::TextAlignment::Center),
    };
}

} // namespace

SharePreviewBars::SharePreviewBars(ShareMedia media, SaveTexts texts, Actions actions)
    : m_media(std::move(media))
    , m_texts(std::move(texts))
    , m_actions(std::move(actions))
{
}

os::LayoutItem SharePreviewBars::bottomBarItem(double screenHeight)
{
    std::vector<os::LayoutItem> bottom;
    // The buttons stand 86 apart, which puts the middle one's centre at 160, half the bar's width.
    for (auto& items : {bottomButton(m_saveBtn, m_lblSave, 52, "icon_save.png", [this] { saveButtonPressed(); }),
             bottomButton(m_mailBtn, m_lblMail, 138, "icon_mail.png", [this] { mailButtonPressed(); }),
             bottomButton(m_shareBtn, m_lblShare, 224, "icon_share.png", m_actions.share)})
        bottom.insert(bottom.end(), items.begin(), items.end());
    // One screen height below the resting place: for a height of 480 this is 906, against 426 in
    // the preview.
    return os::layoutItem(m_bottomBar, {0, 2 * screenHeight - 54, 320, 54})
        .backgroundPattern("bar_bottom_s.png")
        .children(std::move(bottom));
}

os::LayoutItem SharePreviewBars::topBarItem(double screenHeight)
{
    return os::layoutItem(m_topbar0, {0, screenHeight, 320, 44})
        .backgroundPattern("header_bg.jpg")
        .children({
            os::layoutItem(m_titlePreview, {72, 0, 176, 44})
                .font(app::style::kTitleFont)
                .textColor(app::style::kBone)
                .alignment(os::TextAlignment::Center),
            os::layoutItem(m_closeButton, {283, 7, 30, 30}).image("x.png").action(m_actions.close),
        });
}

void SharePreviewBars::setTexts()
{
    m_titlePreview->setText(os::localizedString("title preview"));
    m_lblSave->setText(os::localizedString("save"));
    m_lblMail->setText(os::localizedString("email"));
    m_lblShare->setText(os::localizedString("share"));
    m_saveBtn->setEnabled(true);
}

void SharePreviewBars::applyState(bool share)
{
    m_topbar0->setFrame(topbar0Frame(share));
    m_bottomBar->setFrame(bottomBarFrame(share));
}

void SharePreviewBars::slideOut(double screenHeight)
{
    // These are the frames the bars were laid out with, so closing reverses the opening. Called
    // inside an animation block, the change is animated.
    m_bottomBar->setFrame({0, 2 * screenHeight - 54, 320, 54});
    m_topbar0->setFrame({0, screenHeight, 320, 44});
}

void SharePreviewBars::saveButtonPressed()
{
    // The button stays off while the copy runs; the message follows what
    // happened, and a failed save can be tried again.
    m_saveBtn->setEnabled(false);
    os::Error error;
    const std::filesystem::path saved = m_media.saveToAlbum(error);
    // An empty path is the sign of failure, and the error then supplies the reason for the log and
    // the message.
    if (saved.empty()) {
        os::log("save to the photo album failed: %s", error.description().c_str());
        m_saveBtn->setEnabled(true);
        share::showMessage(os::localizedString(m_texts.notSaved) + "\n" + error.description());
        return;
    }
    // Only the failure branch turns the button back on, so after a success the same picture can't
    // be saved again from here.
    share::showMessage(os::localizedString(m_texts.saved));
}

void SharePreviewBars::mailButtonPressed()
{
    // Checked before the mail is made, so a device that can't send gets a message instead of a
    // composer.
    if (!os::MailComposer::canSendMail()) {
        share::showMessage(os::localizedString("no mail program"));
        return;
    }
    auto composer = m_media.makeMail(true, {});
    if (!composer)
        return;
    composer->present();
}
