/*
 * Ends the screen by one of three ways out, and routes alert and menu buttons to what they stand
 * for. Home and delete share one path: mark the stage closing, tell the delegate, slide out, then
 * stop GL and report the end. Edit asks the delegate first and closes only if it accepts. The
 * stage's closing flag is the guard that keeps a second exit from starting.
 */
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
    if (m_screen.stage.closing())
        return;
    // Set before beginReturnProcess, which reads it to choose the delegate's message.
    m_returnMode = 0;
    beginReturnProcess();
}

void DisplayReturn::returnWithDeleteFace()
{
    // The delete alert can be answered after another exit has begun, so the flag is tested again
    // here.
    if (m_screen.stage.closing())
        return;
    m_returnMode = 1;
    beginReturnProcess();
}

void DisplayReturn::beginReturnProcess()
{
    // Back, delete and edit each end the screen once.
    m_screen.stage.setClosing();
    m_screen.stage.capture().screenClosing();
    if (m_screen.stage.delegate()) {
        if (m_returnMode == 1)
            m_screen.stage.delegate()->ZuTDisplayViewDeleteCurrentFace();
        else
            m_screen.stage.delegate()->ZuTDisplayViewControllerHomePressed();
    }
    // GL is terminated only in the continuation, once the slide is over; the edit path does so
    // before its slide.
    m_screen.slideOutHome([this] { backPressedNext(); });
}

void DisplayReturn::backPressedNext()
{
    m_screen.stage.terminateGL();
    if (m_screen.stage.delegate())
        m_screen.stage.delegate()->ZuTDisplayViewControllerHomePressedAndFadeOutDone();
}

void DisplayReturn::editPressed()
{
    if (m_screen.stage.closing())
        return;
    m_screen.stage.alerts().showSheet(DisplayAlerts::kEditActionSheetTag, m_screen.view(),
        os::localizedString("cancel"), {os::localizedString("as edit"), os::localizedString("as delete")});
}

void DisplayReturn::sheetButtonPressed(int tag, int buttonIndex)
{
    if (tag != DisplayAlerts::kEditActionSheetTag || m_screen.stage.closing())
        return;
    // Menu indices follow the list given to showSheet: 0 is edit, 1 is delete. Any other index,
    // such as cancel, changes nothing.
    if (buttonIndex == 1) {
        confirmDelete();
        return;
    }
    if (buttonIndex != 0 || !m_screen.stage.delegate())
        return;
    // The root opens the re-create screen with the face's drawing stopped;
    // a delegate that does not take the message leaves the screen as it was.
    const bool wasAnimating = m_screen.stage.glView() && m_screen.stage.glView()->isAnimating();
    if (m_screen.stage.glView())
        m_screen.stage.glView()->stopAnimation();
    if (!m_screen.stage.delegate()->ZuTDisplayViewEditCurrentFace()) {
        // Drawing resumes only if it was running before, which also implies that the GL view
        // exists.
        if (wasAnimating)
            m_screen.stage.glView()->startAnimation();
        return;
    }
    m_screen.stage.setClosing();
    m_screen.stage.terminateGL();
    m_screen.slideOutToEdit([this] { editPressedNext(); });
}

// GL has already been terminated by now, so only the delegate is left to tell.
void DisplayReturn::editPressedNext()
{
    if (m_screen.stage.delegate())
        m_screen.stage.delegate()->ZuTDisplayViewControllerHomePressedAndFadeOutDone();
}

void DisplayReturn::confirmDelete()
{
    if (m_screen.stage.isSample())
        m_screen.stage.alerts().showAlert(DisplayAlerts::kAlertCannotDeleteSample, "You cannot delete sample", "OK");
    else
        m_screen.stage.alerts().showAlert(DisplayAlerts::kAlertDeleteFace, os::localizedString("Delete this face ?"),
            os::localizedString("Cancel"), {os::localizedString("Yes")});
}

void DisplayReturn::alertButtonPressed(int tag, int buttonIndex)
{
    // Handled ahead of the index test because whichever button closes the instruction counts as
    // having seen it.
    if (tag == DisplayAlerts::kAlertCoinInstruction) {
        app::Wallet::markCoinInstructionDisplayed();
        return;
    }
    // In these alerts index 0 is the cancelling button and 1 the agreeing one, unlike the edit
    // menu, where 1 is delete.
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
        if (!m_screen.stage.closing())
            m_screen.stage.coins().displayCoinsView();
        break;
    case DisplayAlerts::kAlertCoinConsume:
        // The consent is recorded before the purchase runs.
        app::Wallet::markCoinConsumeConfirmed();
        m_screen.buyPicked();
        break;
    default:
        break;
    }
}
