#include "display/DisplayReturn.h"

#include "display/EAGLView.h"

#include "app/kit/sibling_links.h"
#include "app/state/ZuTCommonParts.h"
#include "os/data/Localization.h"

DisplayReturn::DisplayReturn(Screen screen)
    : m_screen(std::move(screen))
{
}

void DisplayReturn::backPressed()
{
    if (m_screen.closing)
        return;
    m_returnMode = 0;
    beginReturnProcess();
}

void DisplayReturn::returnWithDeleteFace()
{
    if (m_screen.closing)
        return;
    m_returnMode = 1;
    beginReturnProcess();
}

void DisplayReturn::beginReturnProcess()
{
    // Back, delete and edit each end the screen once.
    m_screen.closing = true;
    m_screen.closeCapture();
    if (m_screen.delegate) {
        if (m_returnMode == 1)
            m_screen.delegate->ZuTDisplayViewDeleteCurrentFace();
        else
            m_screen.delegate->ZuTDisplayViewControllerHomePressed();
    }
    m_screen.slideOutHome([this] { backPressedNext(); });
}

void DisplayReturn::backPressedNext()
{
    m_screen.terminateGL();
    if (m_screen.delegate)
        m_screen.delegate->ZuTDisplayViewControllerHomePressedAndFadeOutDone();
}

void DisplayReturn::editPressed()
{
    if (m_screen.closing)
        return;
    m_screen.alerts.showSheet(DisplayAlerts::kEditActionSheetTag, m_screen.view(), os::localizedString("cancel"),
        {os::localizedString("as edit"), os::localizedString("as delete")});
}

void DisplayReturn::sheetButtonPressed(int tag, int buttonIndex)
{
    if (tag != DisplayAlerts::kEditActionSheetTag || m_screen.closing)
        return;
    if (buttonIndex == 1) {
        confirmDelete();
        return;
    }
    if (buttonIndex != 0 || !m_screen.delegate)
        return;
    // The root opens the re-create screen with the face's drawing stopped;
    // a delegate that does not take the message leaves the screen as it was.
    const bool wasAnimating = m_screen.glView && m_screen.glView->isAnimating();
    if (m_screen.glView)
        m_screen.glView->stopAnimation();
    if (!m_screen.delegate->ZuTDisplayViewEditCurrentFace()) {
        if (wasAnimating)
            m_screen.glView->startAnimation();
        return;
    }
    m_screen.closing = true;
    m_screen.terminateGL();
    m_screen.slideOutToEdit([this] { editPressedNext(); });
}

void DisplayReturn::editPressedNext()
{
    if (m_screen.delegate)
        m_screen.delegate->ZuTDisplayViewControllerHomePressedAndFadeOutDone();
}

void DisplayReturn::confirmDelete()
{
    if (m_screen.isSample)
        m_screen.alerts.showAlert(DisplayAlerts::kAlertCannotDeleteSample, "You cannot delete sample", "OK");
    else
        m_screen.alerts.showAlert(DisplayAlerts::kAlertDeleteFace, os::localizedString("Delete this face ?"),
            os::localizedString("Cancel"), {os::localizedString("Yes")});
}

void DisplayReturn::alertButtonPressed(int tag, int buttonIndex)
{
    if (tag == DisplayAlerts::kAlertCoinInstruction) {
        app::Wallet::markCoinInstructionDisplayed();
        return;
    }
    if (buttonIndex != 1)
        return;
    switch (tag) {
    case DisplayAlerts::kAlertDeleteFace:
        returnWithDeleteFace();
        break;
    case DisplayAlerts::kAlertGetQuorvane:
        app::SiblingApps::openURL(app::kQuorvaneStorePage);
        break;
    case DisplayAlerts::kAlertGetRuskwell:
        app::SiblingApps::openURL(app::kRuskwellStorePage);
        break;
    case DisplayAlerts::kAlertGetTolvaric:
        app::SiblingApps::openURL(app::kTolvaricStorePage);
        break;
    case DisplayAlerts::kAlertCoinShortage:
        if (!m_screen.closing)
            m_screen.showCoinStore();
        break;
    case DisplayAlerts::kAlertCoinConsume:
        app::Wallet::markCoinConsumeConfirmed();
        m_screen.buyPicked();
        break;
    default:
        break;
    }
}
