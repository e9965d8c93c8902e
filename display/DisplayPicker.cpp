#include "display/DisplayPicker.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"

#include "app/state/ZuTCommonParts.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/face_parts.h"
#include "app/state/storage_failure.h"
#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/core/pending_work.h"
#include "os/data/Localization.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_player.h"

#include <algorithm>
#include <cstdio>

using namespace display::geometry;

namespace {

constexpr double kPickerSlideDuration = 0.3;
// The order in which the price sum visits the groups.
constexpr ItemKind kPriceOrder[] = {
    kItemKindSpecial, kItemKindEyes, kItemKindExpression, kItemKindTeeth, kItemKindSkin};

// The picker row of an item, and the item of a row.
int rowOfItem(int kind, int item)
{
    return app::ItemCatalog::getGridIndexOfKind(kind, wheelHasNoneRow(kind) ? item + 1 : item, false);
}

int itemOfRow(int kind, int row)
{
    const int item = app::ItemCatalog::getArrayIndexOfKind(kind, row, false);
    return wheelHasNoneRow(kind) ? item - 1 : item;
}

} // namespace

DisplayPicker::~DisplayPicker()
{
    if (m_itemsPickerView) {
        m_itemsPickerView->setDelegate(nullptr);
        m_itemsPickerView->setDataSource(nullptr);
    }
}

void DisplayPicker::setItemsState(int32_t state)
{
    m_itemsState = state;
    runtime::setSmallFaceView(state);
}

// ---- Opening ----

void DisplayPicker::showItems()
{
    // Only over a running face, once, and not while a share screen, a
    // recording or the closing of the screen is under way.
    if (m_itemsState != 0 || m_pickerClosing || !m_faceRunning || m_share.shareState() != 0 ||
        m_capture.isVideoRecording() || m_closing)
        return;
    runtime::enterItemsMode();
    pickerPartsSelection = currentPartsSelection;
    calcPriceAll();
    if (m_glView)
        m_glView->stopAnimation();
    setItemsState(1);
    m_pickerClosing = false;

    m_bars.topBtmBarMove(11, kPickerSlideDuration);
    // The coins come along with the picker's bar.
    m_coins.coinView().moveTo(*m_bars.topBar2, coinsBasePickerFrame());
    m_bars.topBar2->setFrame({kScreenWidth, 0, kScreenWidth, kTopBarHeight});
    m_bars.btmBar2->setFrame({kScreenWidth, screenHeight - kBottomBarHeight, kScreenWidth, kBottomBarHeight});
    m_bars.topBtmBar2Move(false, kPickerSlideDuration);
    m_share.fadeBannerForPicker(true, kPickerSlideDuration);

    showPickerView();
    m_coins.setCoinsBaseVisibility();
}

void DisplayPicker::showPickerView()
{
    // The rows, thumbnails decoded, are built on a thread of their own and
    // handed over whole; an opening that was closed meanwhile drops them.
    // Whoever drives the application can wait for them (pending work).
    const uint64_t opening = ++m_pickerOpening;
    auto self = std::static_pointer_cast<DisplayPicker>(shared_from_this());
    os::detachThread(
        [self = std::move(self), opening, work = os::beginPendingWork()]() mutable {
            std::array<ItemRowViews, kPickerWheels> rows;
            for (int wheel = 0; wheel < kPickerWheels; ++wheel)
                rows[size_t(wheel)] = makeWheelRows(wheel);
            os::performOnMainThread(
                [self = std::move(self), opening, rows = std::move(rows)]() mutable {
                    self->showPickerViewNext(opening, std::move(rows));
                },
                false);
        },
        "picker rows");
}

void DisplayPicker::showPickerViewNext(uint64_t opening, std::array<ItemRowViews, kPickerWheels> rows)
{
    if (opening != m_pickerOpening || m_itemsState == 0 || m_pickerClosing)
        return;
    m_itemsPickerDataArray = std::move(rows);
    if (!m_itemsPickerView) {
        m_itemsPickerView = std::make_shared<os::PickerView>(pickerHiddenFrame());
        m_itemsPickerView->setDelegate(this);
        m_itemsPickerView->setDataSource(this);
        m_itemsPickerView->setBackgroundColor(os::Paint::black());
        m_itemsPickerView->setShowsSelectionIndicator(false);
        m_itemsPickerView->setUserInteractionEnabled(true);
        // Below the bars, which stay on top of everything but the alerts.
        view()->insertSubviewBelow(m_itemsPickerView, m_bars.btmBar.get());
    }
    if (!m_itemsSelectionIndicator) {
        m_itemsSelectionIndicator = std::make_shared<os::ImageView>(selectionBarHiddenFrame());
        m_itemsSelectionIndicator->setImage(os::layoutImage("customize_bar.png"));
        m_itemsSelectionIndicator->setUserInteractionEnabled(false);
        view()->insertSubviewBelow(m_itemsSelectionIndicator, m_bars.btmBar.get());
    }
    moveInPickers();
    setInitialSelect();
    showCoinsInstruction();
    if (m_glView)
        m_glView->stepDraw(EAGLView::ChangeFrames);
}

void DisplayPicker::moveInPickers()
{
    m_shuffleBase->setFrame(shuffleBaseHiddenFrame());
    os::View::beginAnimations();
    m_shuffleBase->setFrame(shuffleBaseShownFrame());
    m_itemsPickerView->setFrame(pickerShownFrame());
    m_itemsSelectionIndicator->setFrame(selectionBarShownFrame());
    if (m_glView)
        m_glView->setFrame(smallFaceFrame());
    os::View::commitAnimations();
}

void DisplayPicker::setInitialSelect()
{
    if (!m_itemsPickerView)
        return;
    for (int wheel = 0; wheel < kPickerWheels; ++wheel)
        m_itemsPickerView->selectRow(rowOfItem(wheel, pickerPartsSelection[size_t(wheel)]), wheel, true);
}

void DisplayPicker::showCoinsInstruction()
{
    if (!app::Wallet::checkCoinInstructionDisplayed())
        m_alerts.showAlert(DisplayAlerts::kAlertCoinInstruction, os::localizedString("coin instruction"), "OK");
}

// ---- Wheels ----

int DisplayPicker::numberOfComponentsInPickerView(os::PickerView&)
{
    return kPickerWheels;
}

int DisplayPicker::pickerViewNumberOfRowsInComponent(os::PickerView&, int component)
{
    return itemCountOfKind(component) + (wheelHasNoneRow(component) ? 1 : 0);
}

std::optional<double> DisplayPicker::pickerViewRowHeightForComponent(os::PickerView&, int)
{
    return kItemRowPitch;
}

std::shared_ptr<os::View> DisplayPicker::pickerViewViewForRow(
    os::PickerView&, int row, int component, std::shared_ptr<os::View>)
{
    if (component < 0 || component >= kPickerWheels)
        return nullptr;
    const ItemRowViews& rows = m_itemsPickerDataArray[size_t(component)];
    if (rows.empty() || row < 0)
        return nullptr;
    return rows[size_t(row) % rows.size()];
}

void DisplayPicker::pickerViewDidSelectRow(os::PickerView& picker, int, int)
{
    FacePartsSelection picked;
    for (int wheel = 0; wheel < kPickerWheels; ++wheel)
        picked[size_t(wheel)] = itemOfRow(wheel, picker.selectedRowInComponent(wheel));
    pickerPartsSelection = picked;
    loadPickerParts(picked);
    if (m_glView)
        m_glView->stepDraw(EAGLView::ChangeFrames);
    app::ItemCatalog::tmpItemChanged();
    calcPriceAll();
}

void DisplayPicker::loadPickerParts(const FacePartsSelection& parts)
{
    // The parts' textures belong to the GL view's context.
    if (!m_glView || !m_glView->makeContextCurrent())
        return;
    app::loadFaceParts(runtime::animationDirector.activePartsSet, parts[kItemKindSpecial], parts[kItemKindExpression],
        parts[kItemKindEyes], parts[kItemKindTeeth], parts[kItemKindSkin], true,
        [](int32_t kind, int32_t index) { return app::ItemCatalog::getItemDirPath(kind, index); });
    runtime::selectChangeExpression(parts[kItemKindExpression]);
}

// ---- Prices ----

int32_t DisplayPicker::calcPriceAll()
{
    int64_t sum = 0;
    int32_t gateCode = 0;
    int32_t gated = 0;
    for (const ItemKind kind : kPriceOrder) {
        const int index = pickerPartsSelection[size_t(kind)];
        if (index < 0)
            continue;
        const int32_t price = app::ItemCatalog::getFacePartsItemPrice(kind, index);
        if (siblingGateOf(price)) {
            if (siblingGateOpen(price))
                continue;
            ++gated;
            if (gateCode == 0)
                gateCode = price;
        } else if (price > 0) {
            // A value of 0 or below is an owned item.
            sum += price;
        }
    }
    m_priceAll = int32_t(std::min<int64_t>(sum, INT32_MAX));
    setPriceAmountWithSSP(gateCode, gated);
    if (siblingGateOf(gateCode))
        displayInstallPromotionView(gateCode, gated);
    return gateCode;
}

void DisplayPicker::setPriceAmountWithSSP(int32_t gateCode, int32_t)
{
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d", m_priceAll);
    std::string text = os::localizedString("price:") + amount;
    if (const SiblingGate* gate = siblingGateOf(gateCode))
        text += "\n + " + os::localizedString(gate->suffixKey);
    m_bars.priceAmount->setText(text);
}

void DisplayPicker::displayInstallPromotionView(int32_t gateCode, int32_t)
{
    const SiblingGate* gate = siblingGateOf(gateCode);
    if (!gate)
        return;
    const std::string message = os::localizedString(gate->promotionKey);
    switch (gateCode) {
    case kPriceLockedRuskwell:
        m_alerts.showAlert(DisplayAlerts::kAlertGetRuskwell, message, "No", {os::localizedString("free download")});
        break;
    case kPriceLockedTolvaric:
        m_alerts.showAlert(DisplayAlerts::kAlertGetTolvaric, message, "No", {os::localizedString("free download")});
        break;
    case kPriceLockedQuorvane:
        m_alerts.showAlert(DisplayAlerts::kAlertGetQuorvane, message, "No", {"Yes"});
        break;
    default:
        break;
    }
}

// ---- Confirming and cancelling ----

void DisplayPicker::confirmPressed()
{
    if (m_itemsState == 0 || m_pickerClosing)
        return;
    m_shuffle.finishPending();
    const int32_t code = calcPriceAll();
    if (siblingGateOf(code))
        return; // the promotion alert is showing
    if (m_priceAll > coinBalance)
        m_alerts.showAlert(DisplayAlerts::kAlertCoinShortage, os::localizedString("coin shortage"), "NO", {"YES"});
    else if (m_priceAll < 1 || app::Wallet::checkCoinConsumeConfirmed())
        confirmNext();
    else
        m_alerts.showAlert(
            DisplayAlerts::kAlertCoinConsume, os::localizedString("coin consume confirm"), "NO", {"YES"});
}

void DisplayPicker::confirmNext()
{
    if (m_itemsState == 0 || m_pickerClosing)
        return;
    const FacePartsSelection picked = pickerPartsSelection;
    // A purchase that cannot be recorded is refused: no coins are taken, no
    // part is owned, and the picker stays as it is.
    os::Error error;
    if (!app::ItemCatalog::buyFacePartsItems(picked, m_priceAll, &error)) {
        m_alerts.showAlert(DisplayAlerts::kAlertPartsNotBought,
            app::storageFailureMessage("parts not bought", error, ZuTFileUtils::docDir()), os::localizedString("OK"));
        return;
    }
    currentPartsSelection = picked;
    app::ItemCatalog::updateItemsForFaceNamePath(displayFacePath, picked);
    m_coins.setCoinsAmount();
    hideItems();
}

void DisplayPicker::itemBackBtnPressed()
{
    if (m_itemsState == 0 || m_pickerClosing)
        return;
    m_shuffle.finishPending();
    cancelItemsChange();
}

void DisplayPicker::cancelItemsChange()
{
    if (pickerPartsSelection != currentPartsSelection)
        loadPickerParts(currentPartsSelection);
    hideItems();
}

// ---- Closing ----

void DisplayPicker::hideItems()
{
    m_pickerClosing = true;
    runtime::leaveItemsMode();
    // The face is drawn full size again at once, so that it grows back with
    // the items it keeps, not with a picture of the picker's last choice.
    setItemsState(0);
    if (m_glView && !m_closing)
        m_glView->startAnimation();
    os::View::beginAnimations();
    os::View::setAnimationDuration(kPickerSlideDuration);
    os::View::setAnimationDidStop(whileAlive([this] { hideItemsNext(); }));
    if (m_glView)
        m_glView->setFrame({0, 0, kScreenWidth, kScreenHeight});
    m_shuffleBase->setFrame(shuffleBaseHiddenFrame());
    if (m_itemsPickerView)
        m_itemsPickerView->setFrame(pickerHiddenFrame());
    if (m_itemsSelectionIndicator)
        m_itemsSelectionIndicator->setFrame(selectionBarHiddenFrame());
    os::View::commitAnimations();
    m_coins.coinView().moveTo(*m_bars.topBar, coinsBaseMainFrame());
    m_bars.topBtmBarMove(10, kPickerSlideDuration);
    m_bars.topBtmBar2Move(true, kPickerSlideDuration);
    m_share.fadeBannerForPicker(false, kPickerSlideDuration);
}

void DisplayPicker::hideItemsNext()
{
    setItemsState(0);
    m_pickerClosing = false;
    app::ItemCatalog::getFreeItemsArray();
    dismissPickerView();
    if (m_glView && !m_closing)
        m_glView->startAnimation();
}

void DisplayPicker::dismissPickerView()
{
    if (m_itemsPickerView) {
        m_itemsPickerView->removeFromSuperview();
        m_itemsPickerView->setDelegate(nullptr);
        m_itemsPickerView->setDataSource(nullptr);
        m_itemsPickerView.reset();
    }
    if (m_itemsSelectionIndicator) {
        m_itemsSelectionIndicator->removeFromSuperview();
        m_itemsSelectionIndicator.reset();
    }
    releaseItemsPickerDataArray();
}

void DisplayPicker::releaseItemsPickerDataArray()
{
    for (ItemRowViews& rows : m_itemsPickerDataArray)
        rows.clear();
}

// ---- Siblings installed ----

void DisplayPicker::installationStateChanged(bool quorvaneChanged, bool ruskwellChanged)
{
    os::logDebug("disp installation changed");
    if (quorvaneChanged) {
        os::logDebug("disp qv changed");
        updateThumbsForGate(kPriceLockedQuorvane, siblingGateOpen(kPriceLockedQuorvane), "qv");
    }
    if (ruskwellChanged) {
        os::logDebug("disp dw changed");
        updateThumbsForGate(kPriceLockedRuskwell, siblingGateOpen(kPriceLockedRuskwell), "dw");
    }
    if (quorvaneChanged || ruskwellChanged) {
        if (m_itemsPickerView)
            m_itemsPickerView->reloadAllComponents();
        m_coins.setCoinsAmount();
    }
}

void DisplayPicker::updateThumbsForGate(int32_t gateCode, bool installed, const char* name)
{
    if (!installed)
        return;
    os::logDebug("%s changed to installed", name);
    std::vector<int> unlocked;
    for (int index = 0; index < faceItemCounts.ssp; ++index) {
        const int32_t price = app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecialSecond, index);
        if (price == gateCode) {
            os::logDebug("%s changed %d %d", name, index, price);
            app::ItemCatalog::updateFacePartsItem(kItemKindSpecialSecond, index, 0);
            unlocked.push_back(index);
        } else {
            os::logDebug("not %s changed %d", name, price);
        }
    }
    for (const int index : unlocked)
        updateItemsPickerThumb(kItemKindSpecial, faceItemCounts.sp + index, 0);
}

void DisplayPicker::updateItemsPickerThumb(int32_t kind, int32_t index, int32_t price)
{
    if (kind < 0 || kind >= kPickerWheels)
        return;
    // While the picker is closed there are no rows to rebuild.
    ItemRowViews& rows = m_itemsPickerDataArray[size_t(kind)];
    const int row = wheelHasNoneRow(kind) ? index + 1 : index;
    if (row < 0 || size_t(row) >= rows.size())
        return;
    os::View& view = *rows[size_t(row)];
    while (!view.subviews().empty())
        view.subviews().back()->removeFromSuperview();
    fillItemRowView(view, kind, index, price, loadItemThumbnail(kind, index));
}
