/*
 * Turns one column of rows around a single number, m_offset, the distance in points from the
 * centre of row 0 to the middle of the wheel. Dragging sets the offset directly; lifting the
 * finger or an animated scrollToRow starts a timer whose steps ease it to the exact offset of a
 * row. Every change goes through placeRows, which creates views for rows coming near and lets go
 * of those that left. At the end of a turn, step tells the picker only if a touch started it and
 * the row differs from the last one noted in m_reportedRow.
 */
#include "os/ui/PickerWheel.h"

#include "os/core/Clock.h"
#include "os/ui/Label.h"
#include "os/ui/PickerView.h"
#include "os/ui/theme.h"
#include "os/ui/view_timer.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

constexpr double kWheelFrameInterval = 1.0 / 60.0;
// A finger that moves less than this taps a row.
constexpr double kTapSlop = 5;
// How far a flick carries the wheel: its speed times this many seconds. A
// slower drag stops where the finger left it.
constexpr double kFlickCarry = 0.3;
// Points per second; the finger's last measured speed must exceed this to count as a flick.
constexpr double kFlickSpeed = 250;
constexpr double kWheelSettleDuration = 0.25;

// The curve of the wheel: shade towards its top and bottom.
class WheelShade : public View {
public:
    explicit WheelShade(Rect frame)
        : View(frame)
    {
        setUserInteractionEnabled(false);
    }
    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        // Each shade covers 40 percent of the height, leaving the middle fifth clear: 80, 40 and
        // 80 points in a wheel of 200.
        double band = b.height() * 0.4;
        context.drawCustom([&](cairo_t* cr) {
            Rect top{b.x(), b.y(), b.width(), band};
            cairo_rectangle(cr, top.x(), top.y(), top.width(), top.height());
            theme::fillGradient(cr, top, {0.1, 0.1, 0.14, 0.55}, {0.1, 0.1, 0.14, 0});
            Rect bottom{b.x(), b.maxY() - band, b.width(), band};
            cairo_rectangle(cr, bottom.x(), bottom.y(), bottom.width(), bottom.height());
            theme::fillGradient(cr, bottom, {0.1, 0.1, 0.14, 0}, {0.1, 0.1, 0.14, 0.55});
        });
    }
};

} // namespace

PickerWheel::PickerWheel(PickerView& picker, int component)
    : View(Rect{})
    , m_picker(picker)
    , m_component(component)
{
    // Rows are placed partly and wholly beyond the edges, so they have to be cut off there.
    setClipsToBounds(true);
    m_shade = std::make_shared<WheelShade>(Rect{});
}

PickerWheel::~PickerWheel()
{
    // No further step may be left scheduled for a wheel that is gone.
    stop();
}

int PickerWheel::nearestRow(double offset) const
{
    // Without rows the upper limit below would be -1, under the lower one, which std::clamp does
    // not allow.
    if (m_rows <= 0)
        return 0;
    // With four 44-point rows an offset of 70 is 1.59 rows and gives row 2; -30 gives row 0 and
    // 500 gives row 3.
    return std::clamp(static_cast<int>(std::lround(offset / m_rowHeight)), 0, m_rows - 1);
}

int PickerWheel::selectedRow() const
{
    // While the wheel is settling this is the row it is heading for, so an animated selectRow can
    // be read back at once.
    return nearestRow(m_timer ? m_to : m_offset);
}

void PickerWheel::reload()
{
    PickerViewDataSource* source = m_picker.dataSource();
    PickerViewDelegate* delegate = m_picker.delegate();
    m_rows = source ? std::max(0, source->pickerViewNumberOfRowsInComponent(m_picker, m_component)) : 0;
    m_rowHeight = PickerView::DefaultRowHeight;
    // A height of zero or less is ignored, because offsets are divided by it.
    if (delegate)
        if (auto height = delegate->pickerViewRowHeightForComponent(m_picker, m_component); height && *height > 0)
            m_rowHeight = *height;
    // Dropping the views makes placeRows ask the delegate for each of them again.
    for (auto& [row, view] : m_rowViews)
        view->removeFromSuperview();
    m_rowViews.clear();
    // The old offset picks the row to keep. With 44-point rows an offset of 440 in a list cut to
    // three rows becomes row 2 at offset 88. Noting it as reported keeps a reload from counting as
    // a user's choice.
    int row = nearestRow(m_offset);
    m_offset = offsetOfRow(row);
    m_reportedRow = row;
    placeRows();
}

std::shared_ptr<View> PickerWheel::shownView(int row) const
{
    auto it = m_rowViews.find(row);
    return it == m_rowViews.end() ? nullptr : it->second;
}

void PickerWheel::layoutSubviews()
{
    m_shade->setFrame(bounds());
    placeRows();
}

void PickerWheel::placeRows()
{
    Rect b = bounds();
    if (m_rows <= 0 || b.height() <= 0) {
        for (auto& [row, view] : m_rowViews)
            view->removeFromSuperview();
        m_rowViews.clear();
        return;
    }
    double middle = b.height() / 2;
    // One spare row is kept past each edge. A 200-point wheel with 44-point rows at offset 0
    // reaches 2.27 rows down, so it holds rows 0 to 4 if there are that many.
    int first = std::max(0, static_cast<int>(std::floor((m_offset - middle) / m_rowHeight)) - 1);
    int last = std::min(m_rows - 1, static_cast<int>(std::ceil((m_offset + middle) / m_rowHeight)) + 1);
    // Rows that left are removed before new ones are asked for. A delegate may hand out the same
    // view for several rows, and removing it afterwards would take it away from its new row.
    for (auto it = m_rowViews.begin(); it != m_rowViews.end();) {
        if (it->first < first || it->first > last) {
            it->second->removeFromSuperview();
            it = m_rowViews.erase(it);
        } else {
            ++it;
        }
    }
    PickerViewDelegate* delegate = m_picker.delegate();
    for (int row = first; row <= last; ++row) {
        // A row not yet in the map gets an empty entry here, filled in below; a view already held
        // is only moved.
        auto& view = m_rowViews[row];
        if (!view) {
            if (delegate)
                view = delegate->pickerViewViewForRow(m_picker, row, m_component, nullptr);
            if (!view) {
                auto label = std::make_shared<Label>(Rect{0, 0, b.width() - 8, m_rowHeight});
                label->setText(delegate ? delegate->pickerViewTitleForRow(m_picker, row, m_component) : "");
                label->setFont(Font::boldSystemFont(20));
                label->setTextAlignment(TextAlignment::Center);
                label->setAdjustsFontSizeToFitWidth(true);
                label->setMinimumFontSize(10);
                view = label;
            }
        }
        // Rows go beneath the shade so that it darkens them.
        if (view->superview() != this)
            insertSubviewBelow(view, m_shade.get());
        // The row whose offset equals m_offset lands in the middle: at offset 88 with 44-point
        // rows that is row 2.
        view->setCenter({b.width() / 2, middle + row * m_rowHeight - m_offset});
    }
    if (m_shade->superview() != this)
        addSubview(m_shade);
}

void PickerWheel::setOffset(double offset)
{
    m_offset = offset;
    placeRows();
}

void PickerWheel::scrollToRow(int row, bool animated)
{
    // A turn still running would move the offset away again.
    stop();
    row = std::clamp(row, 0, std::max(0, m_rows - 1));
    // Noted as known to the delegate, so a touch that later settles on this same row is not
    // reported.
    m_reportedRow = row;
    if (!animated) {
        setOffset(offsetOfRow(row));
        return;
    }
    m_notifyAtRest = false;
    settleTo(row, kWheelSettleDuration);
}

void PickerWheel::settleTo(int row, double duration)
{
    m_from = m_offset;
    m_to = offsetOfRow(row);
    m_targetRow = row;
    m_start = now();
    m_duration = duration;
    // A timer already running is kept and simply follows the new start, target and time.
    if (!m_timer)
        m_timer = scheduleViewTimer(*this, kWheelFrameInterval, true, &PickerWheel::step);
}

void PickerWheel::stop()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void PickerWheel::step()
{
    double t = m_duration > 0 ? now().timeIntervalSince(m_start) / m_duration : 1;
    // The small margin ends the turn despite rounding in the times, and a duration of zero ends it
    // at the first step.
    if (t < 1 - 1e-6) {
        // The wheel starts fast and slows down: at half the time it has covered 1 - 0.125 = 0.875
        // of the way.
        double eased = 1 - std::pow(1 - t, 3);
        setOffset(m_from + (m_to - m_from) * eased);
        return;
    }
    setOffset(m_to);
    // The timer ends before the delegate hears of the row, so a selectRow made in its callback can
    // start a new turn without that being stopped here.
    stop();
    if (m_notifyAtRest && m_targetRow != m_reportedRow) {
        m_reportedRow = m_targetRow;
        m_picker.wheelCameToRest(m_component, m_targetRow);
    }
}

View* PickerWheel::hitTest(Point point, const Event* event)
{
    return View::hitTest(point, event) ? this : nullptr;
}

void PickerWheel::touchesBegan(const TouchSet& touches, const Event&)
{
    // One finger turns the wheel at a time; others are ignored until it lifts or is cancelled.
    if (m_touch)
        return;
    stop();
    m_touch = touches.touches().front();
    m_touchStartY = m_touch->locationInView(this).y;
    m_startOffset = m_offset;
    m_lastY = m_touchStartY;
    m_lastTime = m_touch->timestamp();
    m_velocity = 0;
    m_moved = false;
}

void PickerWheel::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!m_touch || !touches.contains(m_touch.get()))
        return;
    double y = m_touch->locationInView(this).y;
    if (std::abs(y - m_touchStartY) > kTapSlop)
        m_moved = true;
    double dt = m_touch->timestamp() - m_lastTime;
    // An upward move gives a positive speed, since it raises the offset: 10 points up in 0.02
    // seconds is 500. A sample without a time difference keeps the previous speed.
    if (dt > 1e-6)
        m_velocity = -(y - m_lastY) / dt;
    m_lastY = y;
    m_lastTime = m_touch->timestamp();
    // Measured from where the finger came down rather than added up move by move, so the halving
    // below applies once to the whole distance.
    double offset = m_startOffset - (y - m_touchStartY);
    // Beyond the first and last rows the wheel follows at half the pace.
    double low = 0, high = offsetOfRow(std::max(0, m_rows - 1));
    // A drag to -40 shows as -20; on release nearestRow brings the wheel back to row 0.
    if (offset < low)
        offset = low + (offset - low) / 2;
    else if (offset > high)
        offset = high + (offset - high) / 2;
    setOffset(offset);
}

void PickerWheel::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_touch || !touches.contains(m_touch.get()))
        return;
    int row;
    if (!m_moved) {
        // A tap turns the tapped row to the middle.
        double y = m_touch->locationInView(this).y;
        // The tap's distance from the middle is added to the offset: at offset 88 with 44-point
        // rows, a tap 50 points below the middle gives 138, which is row 3.
        row = nearestRow(m_offset + (y - bounds().height() / 2));
    } else {
        // At 400 points per second the wheel is carried 120 points further, at 200 not at all.
        double carry = std::abs(m_velocity) > kFlickSpeed ? m_velocity * kFlickCarry : 0;
        row = nearestRow(m_offset + carry);
    }
    m_touch.reset();
    m_notifyAtRest = true;
    settleTo(row, kWheelSettleDuration);
}

void PickerWheel::touchesCancelled(const TouchSet& touches, const Event&)
{
    if (!m_touch || !touches.contains(m_touch.get()))
        return;
    // A cancelled touch settles on the nearest row without any carry, yet still reports the row if
    // it changed.
    m_touch.reset();
    m_notifyAtRest = true;
    settleTo(nearestRow(m_offset), kWheelSettleDuration);
}

void PickerWheel::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    context.drawCustom([&](cairo_t* cr) {
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        theme::fillGradient(cr, b, {0.93, 0.93, 0.95, 1}, {0.99, 0.99, 1, 1});
    });
}

} // namespace os
