#pragma once

#include "os/core/Date.h"
#include "os/core/Timer.h"
#include "os/ui/Touch.h"
#include "os/ui/View.h"

#include <map>
#include <memory>

namespace os {

class PickerView;

// One wheel of a PickerView (PickerView.h describes the behaviour).
class PickerWheel : public View {
public:
    PickerWheel(PickerView& picker, int component);
    ~PickerWheel() override;

    int component() const { return m_component; }
    int rowCount() const { return m_rows; }
    double rowHeight() const { return m_rowHeight; }
    int selectedRow() const;
    // Asks the picker's data source and delegate again.
    void reload();
    void scrollToRow(int row, bool animated);
    std::shared_ptr<View> shownView(int row) const;

    void layoutSubviews() override;
    void drawRect(BitmapContext& context, Rect rect) override;
    // The wheel takes the fingers that come down on its rows: a row scrolls
    // out of the wheel while the finger that touched it still turns it.
    View* hitTest(Point point, const Event* event) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    double offsetOfRow(int row) const { return row * m_rowHeight; }
    int nearestRow(double offset) const;
    void setOffset(double offset);
    void placeRows();
    void settleTo(int row, double duration);
    void step();
    void stop();

    PickerView& m_picker;
    int m_component;
    int m_rows = 0;
    double m_rowHeight = 44;
    double m_offset = 0;
    int m_reportedRow = 0;
    std::map<int, std::shared_ptr<View>> m_rowViews;
    std::shared_ptr<View> m_shade;

    std::shared_ptr<Touch> m_touch;
    double m_touchStartY = 0;
    double m_startOffset = 0;
    double m_lastY = 0;
    double m_lastTime = 0;
    double m_velocity = 0;
    bool m_moved = false;

    std::shared_ptr<Timer> m_timer;
    double m_from = 0, m_to = 0;
    Date m_start;
    double m_duration = 0;
    int m_targetRow = 0;
    bool m_notifyAtRest = false;
};

} // namespace os
