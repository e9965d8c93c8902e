#include "display/DisplayShuffle.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"
#include "display/shuffle_draws.h"

#include "app/state/ZuTCommonParts.h"
#include "app/state/face_parts.h"
#include "os/core/Thread.h"
#include "os/core/Timer.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_player.h"

using namespace display::geometry;

namespace {

// The picker shuffle's order of the wheels.
constexpr ItemKind kCustomShuffleOrder[] = {
    kItemKindSpecial, kItemKindEyes, kItemKindExpression, kItemKindTeeth, kItemKindSkin};

} // namespace

DisplayShuffle::~DisplayShuffle()
{
    if (m_shuffleTimer)
        m_shuffleTimer->invalidate();
}

void DisplayShuffle::shufflePressed()
{
    if (m_itemsState != 0 || m_pickerClosing || !m_faceRunning || m_closing)
        return;
    runtime::reseedRandom();
    const bool requested = runtime::requestFaceChange() != 0;

    // Each draw lands in the face's selection at once.
    FacePartsSelection& parts = currentPartsSelection;
    parts[kItemKindSpecial] = display::drawFreeSpecial(
        freeItemIndices[kFreeItemsSp], freeItemIndices[kFreeItemsSsp], faceItemCounts.sp, parts[kItemKindSpecial]);
    parts[kItemKindExpression] =
        display::drawFreeItem(freeItemIndices[kFreeItemsExpression], parts[kItemKindExpression]);
    parts[kItemKindEyes] = display::drawFreeItem(freeItemIndices[kFreeItemsEyes], parts[kItemKindEyes]);
    parts[kItemKindTeeth] = display::drawFreeItem(freeItemIndices[kFreeItemsTeeth], parts[kItemKindTeeth]);
    parts[kItemKindSkin] = display::drawFreeSkin(freeItemIndices[kFreeItemsSkin], parts[kItemKindSkin]);

    // Idle: the items go into the shown set and the coming change uses the
    // new expression. Otherwise into the hidden set, and a changed face is
    // asked to switch to them.
    const int32_t shown = runtime::animationDirector.activePartsSet & 1;
    const int32_t expression = parts[kItemKindExpression];
    if (m_glView && m_glView->makeContextCurrent()) {
        app::loadFaceParts(requested ? shown : shown ^ 1, parts[kItemKindSpecial], expression, parts[kItemKindEyes],
            parts[kItemKindTeeth], parts[kItemKindSkin], false,
            [](int32_t kind, int32_t index) { return ZuTCommonParts::getItemDirPath(kind, index); });
    }
    if (requested)
        runtime::selectChangeExpression(expression);
    else
        runtime::requestChangeSwitch(expression);
    runtime::requestChangeSwitch(expression);
    ZuTCommonParts::itemChanged();
    ZuTCommonParts::updateItemsForFaceNamePath(displayFacePath, parts);
    if (requested)
        runtime::confirmFaceChange();
}

void DisplayShuffle::custumShuffleBtnPressed()
{
    if (m_itemsState == 0 || m_pickerClosing || !m_itemsPickerView)
        return;
    for (const ItemKind kind : kCustomShuffleOrder) {
        runtime::reseedRandom();
        int& item = pickerPartsSelection[size_t(kind)];
        item = display::drawWheelItem(itemCountOfKind(kind), wheelHasNoneRow(kind), item);
    }
    ZuTCommonParts::tmpItemChanged();
    calcPriceAll();
    setInitialSelect();
    // The wheels turn meanwhile; the face shows the drawn items when the
    // timer fires. A second press starts the wait again.
    if (m_shuffleTimer)
        m_shuffleTimer->invalidate();
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    m_shuffleTimer = os::Timer::scheduled(kCustomShuffleDelay, false, [weak](os::Timer&) {
        if (auto self = std::static_pointer_cast<DisplayShuffle>(weak.lock()))
            self->customShuffleNext();
    });
    m_itemsPickerView->setUserInteractionEnabled(false);
}

void DisplayShuffle::customShuffleNext()
{
    if (m_shuffleTimer) {
        m_shuffleTimer->invalidate();
        m_shuffleTimer.reset();
    }
    loadPickerParts(pickerPartsSelection);
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::performOnMainThread(
        [weak] {
            if (auto self = std::static_pointer_cast<DisplayShuffle>(weak.lock()))
                self->loadFacePartsNext();
        },
        false);
}

void DisplayShuffle::loadFacePartsNext()
{
    // A picker that closed meanwhile draws nothing more.
    if (m_itemsState == 0 || m_pickerClosing)
        return;
    if (m_glView)
        m_glView->stepDraw(EAGLView::ChangeFrames);
    if (m_itemsPickerView)
        m_itemsPickerView->setUserInteractionEnabled(true);
}

void DisplayShuffle::finishPendingShuffle()
{
    if (m_shuffleTimer)
        customShuffleNext();
}
