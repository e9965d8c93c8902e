#pragma once

#include "os/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {

class PickerView;
class PickerWheel;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& pickerView) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView& pickerView, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // Widths and row heights; nullopt for the picker's own (equal widths,
    // 44-point rows).
    virtual std::optional<double> pickerViewWidthForComponent(PickerView& pickerView, int component)
    {
        (void)pickerView;
        (void)component;
        return std::nullopt;
    }
    virtual std::optional<double> pickerViewRowHeightForComponent(PickerView& pickerView, int component)
    {
        (void)pickerView;
        (void)component;
        return std::nullopt;
    }
    // The view of a row: one of the delegate's own (it may hand out the same
    // view for a row every time), or null to show the row's title.
    virtual std::shared_ptr<View> pickerViewViewForRow(
        PickerView& pickerView, int row, int component, std::shared_ptr<View> reusingView)
    {
        (void)pickerView;
        (void)row;
        (void)component;
        (void)reusingView;
        return nullptr;
    }
    virtual std::string pickerViewTitleForRow(PickerView& pickerView, int row, int component)
    {
        (void)pickerView;
        (void)row;
        (void)component;
        return {};
    }
    // The user turned a wheel and it came to rest on `row`.
    virtual void pickerViewDidSelectRow(PickerView& pickerView, int row, int component)
    {
        (void)pickerView;
        (void)row;
        (void)component;
    }
};

// Wheels side by side, one per component, each a column of rows that turns
// under a finger and comes to rest with one row in the middle band: the
// selected row. Rows and sizes come from the data source and the delegate;
// reloading asks again. selectRow turns a wheel from code (without telling
// the delegate); a wheel the user turns reports its row when it rests.
class PickerView : public View {
public:
    explicit PickerView(Rect frame = {});

    PickerViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(PickerViewDataSource* dataSource);
    PickerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PickerViewDelegate* delegate);
    bool showsSelectionIndicator() const { return m_showsSelectionIndicator; }
    void setShowsSelectionIndicator(bool shows);

    int numberOfComponents() const { return static_cast<int>(m_wheels.size()); }
    int numberOfRowsInComponent(int component) const;
    Size rowSizeForComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);
    void selectRow(int row, int component, bool animated);
    int selectedRowInComponent(int component) const;
    // The view shown for a row, null when the row is out of sight.
    std::shared_ptr<View> viewForRow(int row, int component) const;
    // The wheel of a component in this view's coordinates (for tests and
    // the driver: where to drag).
    Rect frameOfComponent(int component) const;

    void layoutSubviews() override;
    void drawRect(BitmapContext& context, Rect rect) override;

    static constexpr double DefaultRowHeight = 44;
    static constexpr Size DefaultSize{320, 216};

protected:
    void didMoveToWindow() override;

private:
    friend class PickerWheel;

    void wheelCameToRest(int component, int row);
    void ensureLoaded();

    PickerViewDataSource* m_dataSource = nullptr;
    PickerViewDelegate* m_delegate = nullptr;
    bool m_showsSelectionIndicator = false;
    bool m_loaded = false;
    std::vector<std::shared_ptr<PickerWheel>> m_wheels;
    std::shared_ptr<View> m_selectionIndicator;
};

} // namespace os
