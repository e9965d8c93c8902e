#pragma once

// The display's face-part picker, a part the screen holds: five wheels of
// items (DisplayPickerWheels) under the shrunken face, each turn shown on
// the face at once; the coin sum of what is picked, with the alerts of the
// sibling gates and of coins; buying on confirmation, and the face's own
// items back on cancel; the main bar's and the picker's shuffles
// (DisplayShuffle) with the picker shuffle's button. The rows are built on a
// thread of their own per opening. A sibling installed meanwhile frees the
// items it unlocks, in the rows too. Main thread, apart from the rows'
// thread.

#include "display/DisplayPickerWheels.h"
#include "display/DisplayShuffle.h"
#include "display/DisplayStage.h"
#include "display/display_state.h"
#include "display/item_rows.h"

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class DisplayPicker {
public:
    // What the picker acts on besides the stage, the screen's.
    struct Screen {
        // The screen's view, which the wheels go into.
        std::function<os::View&()> view;
        // `step` made to run only while the screen lives.
        std::function<std::function<void()>(std::function<void()>)> whileAlive;
        // The screen kept alive while the rows' thread runs.
        std::function<std::shared_ptr<void>()> keepAlive;
    };

    DisplayPicker(DisplayStage& stage, Screen screen);
    DisplayPicker(const DisplayPicker&) = delete;
    DisplayPicker& operator=(const DisplayPicker&) = delete;

    // The picker shuffle's button and its caption on their base, out of
    // sight until the picker opens.
    os::LayoutItem shuffleLayoutItem();
    // The caption, the base out of sight and no price.
    void initView();

    // The picker view while it is open (null otherwise), and its wheels.
    const std::shared_ptr<os::PickerView>& itemsPickerView() const { return m_wheels.view(); }
    DisplayPickerWheels& wheels() { return m_wheels; }
    // The coin sum of the picker's tentative selection.
    int32_t priceAll() const { return m_priceAll; }
    // The base of the picker shuffle's button, shown with the picker.
    const std::shared_ptr<os::View>& shuffleBase() const { return m_shuffleBase; }
    // The main bar's and the picker's shuffles.
    DisplayShuffle& shuffle() { return m_shuffle; }

    // A sibling application was installed or removed since the last check:
    // gated items it unlocks become free, in the picker's rows too.
    void installationStateChanged(bool quorvaneChanged, bool ruskwellChanged);

    // The customize button: the picker opens over a running face.
    void showItems();
    // The done button: buys what is picked (after the alerts it needs) and
    // closes; the back button puts the face's own items back and closes.
    void confirmPressed();
    void itemBackBtnPressed();
    // Buys what is picked and closes (the coin alerts agreed to).
    void confirmNext();

private:
    // Sums the prices of the picked items into the price label, shows the
    // promotion of the first closed sibling gate and answers its code (0
    // for none).
    int32_t calcPriceAll();
    void setPriceAmountWithSSP(int32_t gateCode, int32_t gatedCount);
    void displayInstallPromotionView(int32_t gateCode, int32_t gatedCount);
    // The wheels turned to the picked items.
    void setInitialSelect();
    // The wheels turned by hand.
    void wheelsTurned(const FacePartsSelection& picked);
    // The items on the face (in the GL view's context).
    void loadPickerParts(const FacePartsSelection& parts);
    void showPickerView();
    void showPickerViewNext(uint64_t opening, std::array<ItemRowViews, kPickerWheels> rows);
    void moveInPickers();
    void showCoinsInstruction();
    void cancelItemsChange();
    void hideItems();
    void hideItemsNext();
    // Free rows for the gated items a newly installed sibling unlocks.
    void updateThumbsForGate(int32_t gateCode, bool installed, const char* name);

    DisplayStage& m_stage;
    Screen m_screen;
    std::shared_ptr<os::View> m_shuffleBase;
    std::shared_ptr<os::Button> m_customShuffleBtn;
    std::shared_ptr<os::Label> m_shuffleLabel;
    DisplayPickerWheels m_wheels{[this](const FacePartsSelection& picked) { wheelsTurned(picked); }};
    int32_t m_priceAll = 0;
    bool m_pickerClosing = false;
    // Counts the openings, so that rows built for an opening that was closed
    // meanwhile are not shown.
    uint64_t m_pickerOpening = 0;
    DisplayShuffle m_shuffle;
};
