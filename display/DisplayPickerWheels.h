#pragma once

// The picker's five wheels (special, expression, eyes, teeth, skin), a part
// the display's picker holds: the picker view with its rows, built
// elsewhere and handed over whole, and the selection bar over them. It
// answers the picker view's questions, turns the wheels to a selection and
// tells the picker what the wheels were turned to. Main thread.

#include "display/display_state.h"
#include "display/item_rows.h"

#include "os/ui/ImageView.h"
#include "os/ui/PickerView.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DisplayPickerWheels : public os::PickerViewDataSource, public os::PickerViewDelegate {
public:
    // `turned` hears the selection a turn of the wheels left.
    explicit DisplayPickerWheels(std::function<void(const FacePartsSelection& picked)> turned);
    ~DisplayPickerWheels() override;
    DisplayPickerWheels(const DisplayPickerWheels&) = delete;
    DisplayPickerWheels& operator=(const DisplayPickerWheels&) = delete;

    // The picker view while it is shown (null otherwise).
    const std::shared_ptr<os::PickerView>& view() const { return m_view; }

    // Shows `rows` in the wheels, making the picker view and the selection
    // bar (out of sight, in `parent` below `below`) if they are not there.
    void show(std::array<ItemRowViews, kPickerWheels> rows, os::View& parent, os::View* below);
    // The picker view and the selection bar at their shown or hidden places
    // (in the caller's animation).
    void setShown(bool shown);
    // The wheels turned to `selection`.
    void select(const FacePartsSelection& selection);
    // Takes the picker view and the selection bar away and lets the rows go.
    void dismiss();

    // The row of item `index` of `kind` made again at `price` (nothing while
    // the rows are not there); reload asks the picker view for its rows anew.
    void replaceRow(int32_t kind, int32_t index, int32_t price);
    void reload();

    // os::PickerViewDataSource, os::PickerViewDelegate
    int numberOfComponentsInPickerView(os::PickerView& pickerView) override;
    int pickerViewNumberOfRowsInComponent(os::PickerView& pickerView, int component) override;
    std::optional<double> pickerViewRowHeightForComponent(os::PickerView& pickerView, int component) override;
    std::shared_ptr<os::View> pickerViewViewForRow(
        os::PickerView& pickerView, int row, int component, std::shared_ptr<os::View> reusingView) override;
    void pickerViewDidSelectRow(os::PickerView& pickerView, int row, int component) override;

private:
    std::function<void(const FacePartsSelection&)> m_turned;
    std::shared_ptr<os::PickerView> m_view;
    std::shared_ptr<os::ImageView> m_indicator;
    std::array<ItemRowViews, kPickerWheels> m_rows;
};
