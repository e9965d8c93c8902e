#include "display/DisplayShuffle.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"
#include "display/item_rows.h"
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

DisplayShuffle::DisplayShuffle(Screen screen)
    : m_screen(std::move(screen))
{
}

DisplayShuffle::~DisplayShuffle()
{
    if (m_timer)
        m_timer->invalidate();
}

void DisplayShuffle::shuffleFace()
{
    if (!m_screen.faceFree())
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
    const std::shared_ptr<EAGLView>& glView = m_screen.glView;
    if (glView && glView->makeContextCurrent()) {
        app::loadFaceParts(requested ? shown : shown ^ 1, parts[kItemKindSpecial], expression, parts[kItemKindEyes],
            parts[kItemKindTeeth], parts[kItemKindSkin], false,
            [](int32_t kind, int32_t index) { return app::ItemCatalog::getItemDirPath(kind, index); });
    }
    if (requested)
        runtime::selectChangeExpression(expression);
    else
        runtime::requestChangeSwitch(expression);
    runtime::requestChangeSwitch(expression);
    app::ItemCatalog::itemChanged();
    app::ItemCatalog::updateItemsForFaceNamePath(displayFacePath, parts);
    if (requested)
        runtime::confirmFaceChange();
}

void DisplayShuffle::shufflePicker()
{
    if (!m_screen.pickerOpen() || !m_screen.picker)
        return;
    for (const ItemKind kind : kCustomShuffleOrder) {
        runtime::reseedRandom();
        int& item = pickerPartsSelection[size_t(kind)];
        item = display::drawWheelItem(itemCountOfKind(kind), wheelHasNoneRow(kind), item);
    }
    app::ItemCatalog::tmpItemChanged();
    m_screen.pickerDrawn();
    // The wheels turn meanwhile; the face shows the drawn items when the
    // timer fires. A second press starts the wait again.
    if (m_timer)
        m_timer->invalidate();
    m_timer = os::Timer::scheduled(kCustomShuffleDelay, false,
        [next = m_screen.whileAlive([this] { pickerItemsNext(); })](os::Timer&) { next(); });
    m_screen.picker->setUserInteractionEnabled(false);
}

void DisplayShuffle::pickerItemsNext()
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    m_screen.showPickerItems();
    os::performOnMainThread(m_screen.whileAlive([this] { pickerDrawnOnFace(); }), false);
}

void DisplayShuffle::pickerDrawnOnFace()
{
    // A picker that closed meanwhile draws nothing more.
    if (!m_screen.pickerOpen())
        return;
    if (m_screen.glView)
        m_screen.glView->stepDraw(EAGLView::ChangeFrames);
    if (m_screen.picker)
        m_screen.picker->setUserInteractionEnabled(true);
}

void DisplayShuffle::finishPending()
{
    if (m_timer)
        pickerItemsNext();
}
