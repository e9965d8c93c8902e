/*
 * Places a set of wheels side by side and keeps their number in step with the data source, while
 * each PickerWheel looks after its own rows. A new data source or delegate only marks the picker
 * as not loaded; the reload follows at the next layout, on entering a window, or on a call such as
 * selectRow. The const queries do not load anything and answer for the wheels that exist at that
 * moment. In the other direction a wheel calls wheelCameToRest, which passes the row on to the
 * delegate.
 */
#include "os/ui/PickerView.h"

#include "os/ui/PickerWheel.h"
#include "os/ui/theme.h"

#include <algorithm>

namespace os {

namespace {

constexpr double kSideMargin = 8;
constexpr double kWheelGap = 3;
constexpr double kTopMargin = 10;

// Marks the middle row. The band lies in front of the wheels, so its fill is translucent to let
// the row show through, with a one-point darker line along the top and bottom edges.
class SelectionBand : public View {
public:
    using View::View;
    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        context.drawCustom([&](cairo_t* cr) {
            cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
            theme::fillGradient(cr, b, {0.65, 0.7, 0.85, 0.35}, {0.35, 0.42, 0.65, 0.4});
            cairo_set_source_rgba(cr, 0.3, 0.35, 0.5, 0.8);
            cairo_rectangle(cr, b.x(), b.y(), b.width(), 1);
            cairo_rectangle(cr, b.x(), b.maxY() - 1, b.width(), 1);
            cairo_fill(cr);
        });
    }
};

} // namespace

// An empty frame keeps its origin but takes the default size of 320 by 216.
PickerView::PickerView(Rect frame)
    : View(frame.isEmpty() ? Rect{frame.x(), frame.y(), DefaultSize.width, DefaultSize.height} : frame)
{
    setClipsToBounds(true);
}

void PickerView::setDataSource(PickerViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    m_loaded = false;
    setNeedsLayout();
}

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    m_delegate = delegate;
    m_loaded = false;
    setNeedsLayout();
}

void PickerView::setShowsSelectionIndicator(bool shows)
{
    m_showsSelectionIndicator = shows;
    setNeedsLayout();
}

void PickerView::didMoveToWindow()
{
    // Loading here gives frameOfComponent wheels to measure as soon as the picker is in a window,
    // before any layout pass.
    if (window())
        ensureLoaded();
}

void PickerView::ensureLoaded()
{
    if (!m_loaded)
        reloadAllComponents();
}

void PickerView::reloadAllComponents()
{
    // This must be set before layoutSubviews runs below: that calls ensureLoaded, which would
    // otherwise come back here without end.
    m_loaded = true;
    int count = m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(*this)) : 0;
    // Only surplus wheels are dropped, from the end, and only lacking ones are added. A wheel that
    // stays keeps its offset, and so its selection, and its component number still matches its
    // place in m_wheels.
    while (static_cast<int>(m_wheels.size()) > count) {
        m_wheels.back()->removeFromSuperview();
        m_wheels.pop_back();
    }
    while (static_cast<int>(m_wheels.size()) < count) {
        auto wheel = std::make_shared<PickerWheel>(*this, static_cast<int>(m_wheels.size()));
        addSubview(wheel);
        m_wheels.push_back(wheel);
    }
    // The wheels need their frames before they reload, because a wheel without height places no
    // rows.
    layoutSubviews();
    for (auto& wheel : m_wheels)
        wheel->reload();
    // Wheels added above would otherwise cover the band.
    if (m_selectionIndicator)
        bringSubviewToFront(m_selectionIndicator.get());
}

void PickerView::reloadComponent(int component)
{
    ensureLoaded();
    if (component >= 0 && component < numberOfComponents())
        m_wheels[size_t(component)]->reload();
}

int PickerView::numberOfRowsInComponent(int component) const
{
    return component >= 0 && component < numberOfComponents() ? m_wheels[size_t(component)]->rowCount() : 0;
}

Size PickerView::rowSizeForComponent(int component) const
{
    if (component < 0 || component >= numberOfComponents())
        return {};
    return {frameOfComponent(component).width(), m_wheels[size_t(component)]->rowHeight()};
}

Rect PickerView::frameOfComponent(int component) const
{
    int count = numberOfComponents();
    // Past this check count is at least 1, which the division below relies on.
    if (component < 0 || component >= count)
        return {};
    Rect b = bounds();
    // Five wheels in 320 points share 320 - 16 - 12 = 292, which makes 58.4 each.
    double available = b.width() - 2 * kSideMargin - (count - 1) * kWheelGap;
    std::vector<double> widths(size_t(count), available / count);
    // Widths given by the delegate are taken as they are, and the other wheels, marked -1, share
    // what is left. With three wheels in 320 points 298 are available; if the first asks for 100,
    // the other two get 99 each. If the given widths use up everything, the others get 0.
    if (m_delegate) {
        double fixed = 0;
        int open = 0;
        for (int i = 0; i < count; ++i) {
            if (auto width = m_delegate->pickerViewWidthForComponent(const_cast<PickerView&>(*this), i)) {
                widths[size_t(i)] = *width;
                fixed += *width;
            } else {
                widths[size_t(i)] = -1;
                ++open;
            }
        }
        for (auto& width : widths)
            if (width < 0)
                width = open ? std::max(0.0, (available - fixed) / open) : 0;
    }
    // The wheels and their gaps are centred as a group. Two wheels of 100 points take 203 in all,
    // so in a 320-point picker the first starts at 58.5.
    double total = kWheelGap * (count - 1);
    for (double width : widths)
        total += width;
    double x = b.x() + (b.width() - total) / 2;
    for (int i = 0; i < component; ++i)
        x += widths[size_t(i)] + kWheelGap;
    return {x, b.y() + kTopMargin, widths[size_t(component)], b.height() - 2 * kTopMargin};
}

void PickerView::layoutSubviews()
{
    ensureLoaded();
    for (int i = 0; i < numberOfComponents(); ++i)
        m_wheels[size_t(i)]->setFrame(frameOfComponent(i));
    Rect b = bounds();
    if (m_showsSelectionIndicator) {
        if (!m_selectionIndicator) {
            m_selectionIndicator = std::make_shared<SelectionBand>(Rect{});
            m_selectionIndicator->setUserInteractionEnabled(false);
        }
        // The first wheel's row height sets the band's height for all wheels. The wheels have
        // equal margins above and below, so the middle of the picker is also theirs: in 216 points
        // a 44-point band starts at y = 86.
        double height = m_wheels.empty() ? DefaultRowHeight : m_wheels.front()->rowHeight();
        m_selectionIndicator->setFrame({b.x(), b.y() + (b.height() - height) / 2, b.width(), height});
        // The band has to be the last subview to lie over the wheels; it is added again only when
        // it is not there already.
        if (m_selectionIndicator->superview() != this || subviews().back() != m_selectionIndicator)
            addSubview(m_selectionIndicator);
    } else if (m_selectionIndicator) {
        m_selectionIndicator->removeFromSuperview();
    }
}

void PickerView::selectRow(int row, int component, bool animated)
{
    ensureLoaded();
    // Only the component is checked here, as the wheel itself limits the row to those it has.
    if (component >= 0 && component < numberOfComponents())
        m_wheels[size_t(component)]->scrollToRow(row, animated);
}

int PickerView::selectedRowInComponent(int component) const
{
    // A component that does not exist gives -1, while an existing wheel without rows gives 0.
    if (component < 0 || component >= numberOfComponents())
        return -1;
    return m_wheels[size_t(component)]->selectedRow();
}

std::shared_ptr<View> PickerView::viewForRow(int row, int component) const
{
    if (component < 0 || component >= numberOfComponents())
        return nullptr;
    return m_wheels[size_t(component)]->shownView(row);
}

void PickerView::wheelCameToRest(int component, int row)
{
    if (m_delegate)
        m_delegate->pickerViewDidSelectRow(*this, row, component);
}

void PickerView::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    context.drawCustom([&](cairo_t* cr) { theme::drawBar(cr, b, {0.3, 0.31, 0.36, 1}, {0.08, 0.08, 0.1, 1}); });
}

} // namespace os
