#pragma once

// The display's face-part picker: five wheels of items (special,
// expression, eyes, teeth, skin) under the shrunken face, each turn shown on
// the face at once; the coin sum of what is picked, with the alerts of the
// sibling gates and of coins; buying on confirmation, and the face's own
// items back on cancel. The rows are built on a thread of their own per
// opening. A sibling installed meanwhile frees the items it unlocks, in the
// rows too. Main thread, apart from the rows' thread.
//
// A part of the display screen (ZuTDisplayViewController.h lists them),
// above DisplayFrame.

#include "display/DisplayFrame.h"
#include "display/DisplayShuffle.h"
#include "display/display_state.h"
#include "display/item_rows.h"

#include "app/state/shared_state.h"
#include "os/ui/ImageView.h"
#include "os/ui/PickerView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class DisplayPicker : public DisplayFrame, public os::PickerViewDataSource, public os::PickerViewDelegate {
public:
    using DisplayFrame::DisplayFrame;
    ~DisplayPicker() override;

    // The picker while it is open (null otherwise).
    const std::shared_ptr<os::PickerView>& itemsPickerView() const { return m_itemsPickerView; }
    // The coin sum of the picker's tentative selection.
    int32_t priceAll() const { return m_priceAll; }
    // The base of the picker shuffle's button, shown with the picker.
    const std::shared_ptr<os::View>& shuffleBase() const { return m_shuffleBase; }

    // A sibling application was installed or removed since the last check:
    // gated items it unlocks become free, in the picker's rows too.
    void installationStateChanged(bool quorvaneChanged, bool ruskwellChanged);

    // The picker's wheels.
    int numberOfComponentsInPickerView(os::PickerView& pickerView) override;
    int pickerViewNumberOfRowsInComponent(os::PickerView& pickerView, int component) override;
    std::optional<double> pickerViewRowHeightForComponent(os::PickerView& pickerView, int component) override;
    std::shared_ptr<os::View> pickerViewViewForRow(
        os::PickerView& pickerView, int row, int component, std::shared_ptr<os::View> reusingView) override;
    void pickerViewDidSelectRow(os::PickerView& pickerView, int row, int component) override;

protected:
    void setItemsState(int32_t state);
    // The customize button: the picker opens over a running face.
    void showItems();
    // The done button: buys what is picked (after the alerts it needs) and
    // closes; the back button puts the face's own items back and closes.
    void confirmPressed();
    void itemBackBtnPressed();
    // Buys what is picked and closes (the coin alerts agreed to).
    void confirmNext();
    // Sums the prices of the picked items into the price label, shows the
    // promotion of the first closed sibling gate and answers its code (0
    // for none).
    int32_t calcPriceAll();
    void setPriceAmountWithSSP(int32_t gateCode, int32_t gatedCount);
    // The wheels turned to the picked items.
    void setInitialSelect();
    // The items on the face (in the GL view's context).
    void loadPickerParts(const FacePartsSelection& parts);

    std::shared_ptr<os::View> m_shuffleBase;
    std::shared_ptr<os::PickerView> m_itemsPickerView;
    int32_t m_priceAll = 0;
    bool m_pickerClosing = false;
    // The main bar's and the picker's shuffles.
    DisplayShuffle m_shuffle{{
        m_glView,
        m_itemsPickerView,
        [this] { return m_itemsState == 0 && !m_pickerClosing && m_faceRunning && !m_closing; },
        [this] { return m_itemsState != 0 && !m_pickerClosing; },
        [this] {
            calcPriceAll();
            setInitialSelect();
        },
        [this] { loadPickerParts(pickerPartsSelection); },
        [this](std::function<void()> step) { return whileAlive(std::move(step)); },
    }};

private:
    void showPickerView();
    void showPickerViewNext(uint64_t opening, std::array<ItemRowViews, kPickerWheels> rows);
    void moveInPickers();
    void showCoinsInstruction();
    void displayInstallPromotionView(int32_t gateCode, int32_t gatedCount);
    void cancelItemsChange();
    void hideItems();
    void hideItemsNext();
    void dismissPickerView();
    void releaseItemsPickerDataArray();
    // Free rows for the gated items a newly installed sibling unlocks.
    void updateThumbsForGate(int32_t gateCode, bool installed, const char* name);
    void updateItemsPickerThumb(int32_t kind, int32_t index, int32_t price);

    std::shared_ptr<os::ImageView> m_itemsSelectionIndicator;
    std::array<ItemRowViews, kPickerWheels> m_itemsPickerDataArray;
    // Counts the openings, so that rows built for an opening that was closed
    // meanwhile are not shown.
    uint64_t m_pickerOpening = 0;
};
