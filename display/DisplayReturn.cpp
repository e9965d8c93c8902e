#include "display/DisplayReturn.h"

#include "app/kit/sibling_links.h"
#include "app/state/ZuTCommonParts.h"
#include "os/data/Localization.h"

void DisplayReturn::backPressed()
{
    if (m_closing)
        return;
    m_returnMode = 0;
    beginReturnProcess();
}

void DisplayReturn::returnWithDeleteFace()
{
    if (m_closing)
        return;
    m_returnMode = 1;
    beginReturnProcess();
}

void DisplayReturn::beginReturnProcess()
{
    // Back, delete and edit each end the screen once.
    m_closing = true;
    m_capture.screenClosing();
    if (m_delegate) {
        if (m_returnMode == 1)
            m_delegate->ZuTDisplayViewDeleteCurrentFace();
        else
            m_delegate->ZuTDisplayViewControllerHomePressed();
    }
    m_shuffleBase->setHidden(true);
    slideOutRight([this] { backPressedNext(); });
}

void DisplayReturn::backPressedNext()
{
    terminateGL();
    if (m_delegate)
        m_delegate->ZuTDisplayViewControllerHomePressedAndFadeOutDone();
}

void DisplayReturn::editPressed()
{
    if (m_closing)
        return;
    auto sheet = std::make_shared<os::ActionSheet>("", this, os::localizedString("cancel"), "",
        std::vector<std::string>{os::localizedString("as edit"), os::localizedString("as delete")});
    sheet->setTag(kEditActionSheetTag);
    showSheet(sheet);
}

void DisplayReturn::actionSheetClickedButtonAtIndex(os::ActionSheet& actionSheet, int buttonIndex)
{
    if (actionSheet.tag() != kEditActionSheetTag || m_closing)
        return;
    if (buttonIndex == 1) {
        confirmDelete();
        return;
    }
    if (buttonIndex != 0 || !m_delegate)
        return;
    // The root opens the re-create screen with the face's drawing stopped;
    // a delegate that does not take the message leaves the screen as it was.
    const bool wasAnimating = m_glView && m_glView->isAnimating();
    if (m_glView)
        m_glView->stopAnimation();
    if (!m_delegate->ZuTDisplayViewEditCurrentFace()) {
        if (wasAnimating)
            m_glView->startAnimation();
        return;
    }
    m_closing = true;
    terminateGL();
    slideOutLeft([this] { editPressedNext(); });
}

void DisplayReturn::editPressedNext()
{
    if (m_delegate)
        m_delegate->ZuTDisplayViewControllerHomePressedAndFadeOutDone();
}

void DisplayReturn::confirmDelete()
{
    if (m_isSample)
        showAlert(kAlertCannotDeleteSample, "You cannot delete sample", "OK");
    else
        showAlert(kAlertDeleteFace, os::localizedString("Delete this face ?"), os::localizedString("Cancel"),
            {os::localizedString("Yes")});
}

void DisplayReturn::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex)
{
    const int tag = alertView.tag();
    if (tag == kAlertCoinInstruction) {
        ZuTCommonParts::markCoinInstructionDisplayed();
        return;
    }
    if (buttonIndex != 1)
        return;
    switch (tag) {
    case kAlertDeleteFace:
        returnWithDeleteFace();
        break;
    case kAlertGetQuorvane:
        ZuTCommonParts::openURL(app::kQuorvaneStorePage);
        break;
    case kAlertGetRuskwell:
        ZuTCommonParts::openURL(app::kRuskwellStorePage);
        break;
    case kAlertGetTolvaric:
        ZuTCommonParts::openURL(app::kTolvaricStorePage);
        break;
    case kAlertCoinShortage:
        if (!m_closing)
            m_coins.displayCoinsView();
        break;
    case kAlertCoinConsume:
        ZuTCommonParts::markCoinConsumeConfirmed();
        confirmNext();
        break;
    default:
        break;
    }
}
