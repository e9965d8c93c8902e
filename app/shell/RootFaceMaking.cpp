/*
 * Joins the face's making to the root's screens in both directions. The constructor hangs screen
 * changes on the flow's callbacks, and the screens' delegate calls start the flow's runs:
 * confirmed points go to makeFace, a re-creation to shiftRecreationPhoto and then recreateFace.
 * The curtain covers the screens during a run, whose end comes back through a callback that opens
 * the face or returns to the start screen with an alert.
 */
#include "app/shell/RootFaceMaking.h"

#include "app/shell/failure_alert.h"

#include <optional>

RootFaceMaking::RootFaceMaking(os::ViewController& root, RootScreens& screens, RootScreenMessages& messages,
    RootPhotoIntake& intake, FaceMaking& faceMaking)
    : m_root(root)
    , m_screens(screens)
    , m_messages(messages)
    , m_faceMaking(faceMaking)
{
    FaceMaking& flow = m_faceMaking;
    flow.onDetected = [&intake] { intake.riseEditingView(); };
    flow.onRunUnfinished = [this] {
        m_screens.dismissEdit();
        m_screens.curtain().remove();
        m_screens.showStart(1);
        app::showFailureAlert("face not made");
    };
    flow.onNewFaceStored = [this](int index) {
        m_messages.road().setCurrentFaceIndex(index);
        m_messages.displayWithGeneratedData();
    };
    flow.onFaceRecreated = [this](std::optional<std::string> failure) {
        // The face is shown either way: when the new package could not be stored the old one is
        // still there, and the alert follows.
        m_messages.displayWithGeneratedData();
        if (failure)
            app::showFailureMessage(*failure);
    };
    flow.onFaceNotStored = [this](const std::string& message) { faceNotMade(message); };
}

RootFaceMaking::~RootFaceMaking()
{
    // The flow may outlive the root by a pending step.
    FaceMaking& flow = m_faceMaking;
    flow.onDetected = nullptr;
    flow.onRunUnfinished = nullptr;
    flow.onNewFaceStored = nullptr;
    flow.onFaceRecreated = nullptr;
    flow.onFaceNotStored = nullptr;
}

// ---- Editing done or cancelled ----------------------------------------------

void RootFaceMaking::editViewControllerDone()
{
    const auto& editor = m_screens.editViewController();
    if (!editor)
        return;
    // Taken by value before the fade starts, because the fade ends by dismissing the editor they
    // come from.
    const EditorParams params = editor->getParams();
    BusyCurtain& curtain = m_screens.curtain();
    if (!curtain.view())
        m_screens.putWallView();
    // Starts from transparent, whether the curtain was just put up or is left from the detection,
    // so the fade runs its whole way.
    curtain.view()->setAlpha(0);
    fadeInCurtainOverEditor();
    curtain.addCaption();
    // Reset before the run starts, or it would begin with the last face's progress, such as 0.95.
    m_faceMaking.resetProgress();
    m_faceMaking.makeFace(params);
}

void RootFaceMaking::editViewControllerDidCancel()
{
    m_faceMaking.giveUpEditing();
    m_screens.curtain().remove();
    m_screens.showStart(1);
}

void RootFaceMaking::editViewControllerDidCancelNext()
{
    m_screens.dismissEdit();
}

void RootFaceMaking::faceNotMade(const std::string& message)
{
    m_screens.curtain().remove();
    m_screens.showStart(1);
    app::showFailureMessage(message);
}

// ---- Re-creating a saved face -----------------------------------------------

void RootFaceMaking::ZuTModViewControllerDone(const RecreateParams& params)
{
    // Shifted before the curtain goes up: with no photo to move, the call ends here and the
    // screens stay as they were.
    if (!m_faceMaking.shiftRecreationPhoto(params))
        return;
    m_screens.putWallView();
    fadeInCurtainOverEditor();
    // The mode changes only once the run has started; on false, onFaceNotStored takes the user
    // home instead.
    if (m_faceMaking.recreateFace(params.points))
        m_messages.road().setSynthesisMode(FaceRoad::Recreate);
}

void RootFaceMaking::ZuTModViewControllerCancel()
{
    m_messages.displayWithIndex(m_messages.road().currentFaceIndex(), 2);
}

void RootFaceMaking::ZuTModViewControllerDismiss()
{
    m_screens.dismissMod();
}

void RootFaceMaking::fadeInCurtainOverEditor()
{
    // The part lives as long as the root.
    std::weak_ptr<os::ViewController> root = m_root.weak_from_this();
    // Locking the root shows that `this` still exists and holds both until the editor is
    // dismissed.
    m_screens.curtain().fadeIn([root, this] {
        if (auto alive = root.lock())
            m_screens.dismissEdit();
    });
}
