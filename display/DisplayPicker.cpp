/*
 * Runs the item picker: wheels of face parts beside a smaller face, their total price, and the
 * purchase or cancelling that closes it. showItems copies currentPartsSelection to
 * pickerPartsSelection; turning a wheel changes the copy alone and loads it on the face, and
 * confirmNext writes it back once the purchase is recorded. The items state and m_pickerClosing
 * together guard opening, confirming and cancelling, so that a press during the closing slide does
 * nothing. The frame loop is stopped while the picker is open, so changes are drawn with single
 * steps.
 */
#include "display/DisplayPicker.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"

#include "app/kit/screen_style.h"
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

} // namespace

// m_shuffle is built from m_wheels and m_screen, so both must be declared before it in the class.
// Its first two conditions exclude each other, one needing items state 0 and the other a different
// state, and both are false during the closing slide.
DisplayPicker::DisplayPicker(DisplayStage& stage, Screen screen)
    : m_stage(stage)
    , m_screen(std::move(screen))
    , m_shuffle({
          stage.glView(),
          m_wheels.view(),
          [this] {
              return m_stage.itemsState() == 0 && !m_pickerClosing && m_stage.faceRunning() && !m_stage.closing();
          },
          [this] { return m_stage.itemsState() != 0 && !m_pickerClosing; },
          [this] {
              calcPriceAll();
              setInitialSelect();
          },
          [this] { loadPickerParts(pickerPartsSelection); },
          m_screen.whileAlive,
      })
{
}

// The icon and the label lie over the button and take no touches, so that a tap on them reaches
// the button. The icon ends at x 38, where the label begins, and the label ends at 94, within the
// button's 98.
os::LayoutItem DisplayPicker::shuffleLayoutItem()
{
    return os::layoutItem(m_shuffleBase, shuffleBaseHiddenFrame())
        .children({
            os::layoutItem(m_customShuffleBtn, {0, 0, 98, 47}).backgroundImage("bt_bg.png").action([this] {
                m_shuffle.shufflePicker();
            }),
            os::layoutItem<os::ImageView>({8, 8, 30, 30}).image("icon_shuffle.png").userInteraction(false),
            os::layoutItem(m_shuffleLabel, {38, 0, 56, 47})
                .font(app::style::kBarButtonFont)
                .textColor(app::style::kBone)
                .alignment(os::TextAlignment::Center)
                .shrinkToFit(9)
                .userInteraction(false),
        });
}

void DisplayPicker::initView()
{
    m_shuffleLabel->setText(os::localizedString("btshuffle"));
    m_shuffleBase->setFrame(shuffleBaseHiddenFrame());
    m_priceAll = 0;
    setPriceAmountWithSSP(0, 0);
}

// ---- Opening ----

void DisplayPicker::showItems()
{
    // Only over a running face, once, and not while a share screen, a
    // recording or the closing of the screen is under way.
    if (m_stage.itemsState() != 0 || m_pickerClosing || !m_stage.faceRunning() || m_stage.share().shareState() != 0 ||
        m_stage.capture().movie().isVideoRecording() || m_stage.closing())
        return;
    runtime::enterItemsMode();
    // Copied before the price is worked out, because calcPriceAll reads the picker's selection and
    // not the face's.
    pickerPartsSelection = currentPartsSelection;
    calcPriceAll();
    if (m_stage.glView())
        m_stage.glView()->stopAnimation();
    // Set before the rows are asked for: showPickerViewNext drops them while the state is 0.
    m_stage.setItemsState(1);
    m_pickerClosing = false;

    m_stage.bars().topBtmBarMove(11, kPickerSlideDuration);
    // The coins come along with the picker's bar.
    m_stage.coins().coinView().moveTo(*m_stage.bars().topBar2, coinsBasePickerFrame());
    m_stage.bars().topBar2->setFrame({kScreenWidth, 0, kScreenWidth, kTopBarHeight});
    m_stage.bars().btmBar2->setFrame({kScreenWidth, screenHeight - kBottomBarHeight, kScreenWidth, kBottomBarHeight});
    m_stage.bars().topBtmBar2Move(false, kPickerSlideDuration);
    m_stage.share().fadeBannerForPicker(true, kPickerSlideDuration);

    showPickerView();
    m_stage.coins().setCoinsBaseVisibility();
}

void DisplayPicker::showPickerView()
{
    // The rows, thumbnails decoded, are built on a thread of their own and
    // handed over whole; an opening that was closed meanwhile drops them.
    // Whoever drives the application can wait for them (pending work).
    const uint64_t opening = ++m_pickerOpening;
    // The screen's keep-alive travels with the work, from the thread's closure to the main
    // thread's, because both hold `this`. The opening number tells a late result: when opening 3
    // is closed and 4 begins, the rows of 3 no longer match m_pickerOpening.
    os::detachThread(
        [this, screen = m_screen.keepAlive(), opening, work = os::beginPendingWork()]() mutable {
            std::array<ItemRowViews, kPickerWheels> rows;
            for (int wheel = 0; wheel < kPickerWheels; ++wheel)
                rows[size_t(wheel)] = makeWheelRows(wheel);
            os::performOnMainThread(
                [this, screen = std::move(screen), opening, rows = std::move(rows)]() mutable {
                    showPickerViewNext(opening, std::move(rows));
                },
                false);
        },
        "picker rows");
}

// The wheels need their rows before they slide in and before a row can be selected. The single
// draw at the end is needed because showItems stopped the frame loop.
void DisplayPicker::showPickerViewNext(uint64_t opening, std::array<ItemRowViews, kPickerWheels> rows)
{
    if (opening != m_pickerOpening || m_stage.itemsState() == 0 || m_pickerClosing)
        return;
    // Below the bars, which stay on top of everything but the alerts.
    m_wheels.show(std::move(rows), m_screen.view(), m_stage.bars().btmBar.get());
    moveInPickers();
    setInitialSelect();
    showCoinsInstruction();
    if (m_stage.glView())
        m_stage.glView()->stepDraw(EAGLView::ChangeFrames);
}

void DisplayPicker::moveInPickers()
{
    m_shuffleBase->setFrame(shuffleBaseHiddenFrame());
    os::View::beginAnimations();
    m_shuffleBase->setFrame(shuffleBaseShownFrame());
    m_wheels.setShown(true);
    if (m_stage.glView())
        m_stage.glView()->setFrame(smallFaceFrame());
    os::View::commitAnimations();
}

void DisplayPicker::setInitialSelect()
{
    m_wheels.select(pickerPartsSelection);
}

void DisplayPicker::showCoinsInstruction()
{
    if (!app::Wallet::checkCoinInstructionDisplayed())
        m_stage.alerts().showAlert(DisplayAlerts::kAlertCoinInstruction, os::localizedString("coin instruction"), "OK");
}

// ---- Wheels ----

void DisplayPicker::wheelsTurned(const FacePartsSelection& picked)
{
    // Stored first, because calcPriceAll below prices the stored selection. currentPartsSelection
    // stays untouched, which is what makes cancelling possible.
    pickerPartsSelection = picked;
    loadPickerParts(picked);
    if (m_stage.glView())
        m_stage.glView()->stepDraw(EAGLView::ChangeFrames);
    app::ItemCatalog::tmpItemChanged();
    calcPriceAll();
}

void DisplayPicker::loadPickerParts(const FacePartsSelection& parts)
{
    // The parts' textures belong to the GL view's context.
    if (!m_stage.glView() || !m_stage.glView()->makeContextCurrent())
        return;
    app::loadFaceParts(runtime::animationDirector.activePartsSet, parts[kItemKindSpecial], parts[kItemKindExpression],
        parts[kItemKindEyes], parts[kItemKindTeeth], parts[kItemKindSkin], true,
        [](int32_t kind, int32_t index) { return app::ItemCatalog::getItemDirPath(kind, index); });
    runtime::selectChangeExpression(parts[kItemKindExpression]);
}

// ---- Prices ----

int32_t DisplayPicker::calcPriceAll()
{
    // 64 bits hold the sum of five 32-bit prices without overflow; it is cut to INT32_MAX at the
    // end.
    int64_t sum = 0;
    int32_t gateCode = 0;
    int32_t gated = 0;
    for (const ItemKind kind : kPriceOrder) {
        const int index = pickerPartsSelection[size_t(kind)];
        if (index < 0)
            continue;
        const int32_t price = app::ItemCatalog::getFacePartsItemPrice(kind, index);
        // A gated price is a code, not an amount, so it must not reach the sum. An open gate costs
        // nothing; a closed one is counted, and the first one met in kPriceOrder gives the code
        // that is returned and promoted. Prices of 300, 0 and 120 with one closed gate give 420
        // and that gate's code.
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

// Shows m_priceAll, so the sum has to be stored before the call. A gate adds a second line under
// the amount; calcPriceAll passes 0 when no chosen item has a closed gate.
void DisplayPicker::setPriceAmountWithSSP(int32_t gateCode, int32_t)
{
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d", m_priceAll);
    std::string text = os::localizedString("price:") + amount;
    if (const SiblingGate* gate = siblingGateOf(gateCode))
        text += "\n + " + os::localizedString(gate->suffixKey);
    m_stage.bars().priceAmount->setText(text);
}

void DisplayPicker::displayInstallPromotionView(int32_t gateCode, int32_t)
{
    const SiblingGate* gate = siblingGateOf(gateCode);
    if (!gate)
        return;
    const std::string message = os::localizedString(gate->promotionKey);
    switch (gateCode) {
    case kPriceLockedRuskwell:
        m_stage.alerts().showAlert(
            DisplayAlerts::kAlertGetRuskwell, message, "No", {os::localizedString("free download")});
        break;
    case kPriceLockedTolvaric:
        m_stage.alerts().showAlert(
            DisplayAlerts::kAlertGetTolvaric, message, "No", {os::localizedString("free download")});
        break;
    case kPriceLockedQuorvane:
        m_stage.alerts().showAlert(DisplayAlerts::kAlertGetQuorvane, message, "No", {"Yes"});
        break;
    default:
        break;
    }
}

// ---- Confirming and cancelling ----

void DisplayPicker::confirmPressed()
{
    if (m_stage.itemsState() == 0 || m_pickerClosing)
        return;
    // Comes before the price, so that a selection the shuffle still changes is the one that is
    // priced and bought.
    m_shuffle.finishPending();
    const int32_t code = calcPriceAll();
    if (siblingGateOf(code))
        return; // the promotion alert is showing
    // With 500 coins a price of 600 is a shortage and 500 is not. A price below 1 takes no coins
    // and goes on without the question, as does an affordable price once checkCoinConsumeConfirmed
    // is true.
    if (m_priceAll > coinBalance)
        m_stage.alerts().showAlert(
            DisplayAlerts::kAlertCoinShortage, os::localizedString("coin shortage"), "NO", {"YES"});
    else if (m_priceAll < 1 || app::Wallet::checkCoinConsumeConfirmed())
        confirmNext();
    else
        m_stage.alerts().showAlert(
            DisplayAlerts::kAlertCoinConsume, os::localizedString("coin consume confirm"), "NO", {"YES"});
}

void DisplayPicker::confirmNext()
{
    // Checked here too, so that a call that comes when the picker is closed or closing buys
    // nothing.
    if (m_stage.itemsState() == 0 || m_pickerClosing)
        return;
    const FacePartsSelection picked = pickerPartsSelection;
    // A purchase that cannot be recorded is refused: no coins are taken, no
    // part is owned, and the picker stays as it is.
    os::Error error;
    if (!app::ItemCatalog::buyFacePartsItems(picked, m_priceAll, &error)) {
        m_stage.alerts().showAlert(DisplayAlerts::kAlertPartsNotBought,
            app::storageFailureMessage("parts not bought", error, ZuTFileUtils::docDir()), os::localizedString("OK"));
        return;
    }
    // Changed only after the purchase went through, so that a refused one leaves the old parts to
    // go back to.
    currentPartsSelection = picked;
    app::ItemCatalog::updateItemsForFaceNamePath(displayFacePath, picked);
    m_stage.coins().setCoinsAmount();
    hideItems();
}

void DisplayPicker::itemBackBtnPressed()
{
    if (m_stage.itemsState() == 0 || m_pickerClosing)
        return;
    m_shuffle.finishPending();
    cancelItemsChange();
}

void DisplayPicker::cancelItemsChange()
{
    // The parts are loaded again only when the choice differs. pickerPartsSelection may keep the
    // dropped choice, as the next showItems overwrites it.
    if (pickerPartsSelection != currentPartsSelection)
        loadPickerParts(currentPartsSelection);
    hideItems();
}

// ---- Closing ----

void DisplayPicker::hideItems()
{
    // Stays true until hideItemsNext, so that during the slide the picker can be neither opened
    // again nor confirmed or cancelled.
    m_pickerClosing = true;
    runtime::leaveItemsMode();
    // The face is drawn full size again at once, so that it grows back with
    // the items it keeps, not with a picture of the picker's last choice.
    m_stage.setItemsState(0);
    if (m_stage.glView() && !m_stage.closing())
        m_stage.glView()->startAnimation();
    os::View::beginAnimations();
    os::View::setAnimationDuration(kPickerSlideDuration);
    // The callback uses `this` after the method has returned, hence whileAlive. The wheels are
    // dismissed there and not here, so that they are still present while they slide out.
    os::View::setAnimationDidStop(m_screen.whileAlive([this] { hideItemsNext(); }));
    if (m_stage.glView())
        m_stage.glView()->setFrame({0, 0, kScreenWidth, kScreenHeight});
    m_shuffleBase->setFrame(shuffleBaseHiddenFrame());
    m_wheels.setShown(false);
    os::View::commitAnimations();
    m_stage.coins().coinView().moveTo(*m_stage.bars().topBar, coinsBaseMainFrame());
    m_stage.bars().topBtmBarMove(10, kPickerSlideDuration);
    m_stage.bars().topBtmBar2Move(true, kPickerSlideDuration);
    m_stage.share().fadeBannerForPicker(false, kPickerSlideDuration);
}

void DisplayPicker::hideItemsNext()
{
    m_stage.setItemsState(0);
    m_pickerClosing = false;
    app::ItemCatalog::getFreeItemsArray();
    m_wheels.dismiss();
    if (m_stage.glView() && !m_stage.closing())
        m_stage.glView()->startAnimation();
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
    // A gate that changed but is not open unlocks nothing, yet the wheels and the coins are still
    // brought up to date.
    if (quorvaneChanged || ruskwellChanged) {
        m_wheels.reload();
        m_stage.coins().setCoinsAmount();
    }
}

// Items behind this gate are found by their price being the gate's code. They are updated with 0,
// the value that calcPriceAll takes as owned.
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
    // The second specials follow the specials in one wheel, so their rows are offset by the number
    // of specials: with 12 specials, index 3 is row 15.
    for (const int index : unlocked)
        m_wheels.replaceRow(kItemKindSpecial, faceItemCounts.sp + index, 0);
}
