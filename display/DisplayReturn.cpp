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
    m_alerts.showSheet(DisplayAlerts::kEditActionSheetTag, *view(), os::localizedString("cancel"),
        {os::localizedString("as edit"), os::localizedString("as delete")});
}

void DisplayReturn::sheetButtonPressed(int tag, int buttonIndex)
{
    if (tag != DisplayAlerts::kEditActionSheetTag || m_closing)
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
        m_alerts.showAlert(DisplayAlerts::kAlertCannotDeleteSample, "You cannot delete sample", "OK");
    else
        m_alerts.showAlert(DisplayAlerts::kAlertDeleteFace, os::localizedString("Delete this face ?"),
            os::localizedString("Cancel"), {os::localizedString("Yes")});
}

void DisplayReturn::alertButtonPressed(int tag, int buttonIndex)
{
    if (tag == DisplayAlerts::kAlertCoinInstruction) {
        ZuTCommonParts::markCoinInstructionDisplayed();
        return;
    }
    if (buttonIndex != 1)
        return;
    switch (tag) {
    case DisplayAlerts::kAlertDeleteFace:
        returnWithDeleteFace();
        break;
    case DisplayAlerts::kAlertGetQuorvane:
        ZuTCommonParts::openURL(app::kQuorvaneStorePage);
        break;
    case DisplayAlerts::kAlertGetRuskwell:
        ZuTCommonParts::openURL(app::kRuskwellStorePage);
        break;
    case DisplayAlerts::kAlertGetTolvaric:
        ZuTCommonParts::openURL(app::kTolvaricStorePage);
        break;
    case DisplayAlerts::kAlertCoinShortage:
        if (!m_closing)
            m_coins.displayCoinsView();
        break;
    case DisplayAlerts::kAlertCoinConsume:
        ZuTCommonParts::markCoinConsumeConfirmed();
        confirmNext();
        break;
    default:
        break;
    }
}
