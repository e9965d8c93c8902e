/*
 * Keeps a list of titles and a selected index, turns touches into index changes and paints the
 * row. A lifted finger goes from endTracking through segmentAt to setSelectedSegmentIndex, and the
 * action is sent last. Hit testing and drawing both divide the bounds by the title count, so they
 * agree on where a segment lies.
 */
#include "os/ui/SegmentedControl.h"

#include "os/ui/Touch.h"
#include "os/ui/theme.h"

#include <algorithm>
#include <cmath>

namespace os {

SegmentedControl::SegmentedControl(Rect frame)
    : Control(frame)
{
}

SegmentedControl::SegmentedControl(Rect frame, std::vector<std::string> titles)
    : Control(frame)
    , m_titles(std::move(titles))
{
}

void SegmentedControl::setItems(std::vector<std::string> titles)
{
    m_titles = std::move(titles);
    // The selection stays on the same index when the new list still has it, whatever its title;
    // otherwise nothing is selected.
    if (m_selected >= numberOfSegments())
        m_selected = -1;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_titles[size_t(index)] : std::string();
}

void SegmentedControl::setTitleForSegmentAtIndex(std::string title, int index)
{
    if (index < 0)
        return;
    // An index past the end grows the row, with empty titles filling the gap: index 4 on a row of
    // two makes five segments.
    if (index >= numberOfSegments())
        m_titles.resize(size_t(index) + 1);
    m_titles[size_t(index)] = std::move(title);
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Any index without a segment means no selection, so m_selected is -1 or valid here.
    if (index < -1 || index >= numberOfSegments())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    setNeedsDisplay();
}

int SegmentedControl::segmentAt(Point point) const
{
    Rect b = bounds();
    if (m_titles.empty() || !(point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY()))
        return -1;
    // With three segments over a width of 300, a touch at 150 gives 150 / 100 = 1.5, so index 1.
    // The clamp keeps a quotient rounded up at the right edge on the last segment.
    int index = static_cast<int>(std::floor((point.x - b.x()) / (b.width() / numberOfSegments())));
    return std::clamp(index, 0, numberOfSegments() - 1);
}

void SegmentedControl::endTracking(const Touch& touch)
{
    int index = segmentAt(touch.locationInView(this));
    if (index < 0 || index == m_selected)
        return;
    // The selection is stored before the action goes out, so that a receiver reads the new index.
    setSelectedSegmentIndex(index);
    sendActionsForControlEvent(ControlEvent::ValueChanged);
}

void SegmentedControl::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    int count = numberOfSegments();
    if (count == 0)
        return;
    double width = b.width() / count;
    // The half-unit inset centres the border's one-unit line on whole pixels.
    Rect face{b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1};
    context.drawCustom([&](cairo_t* cr) {
        cairo_save(cr);
        theme::roundedRectPath(cr, face, 7);
        cairo_clip(cr);
        for (int i = 0; i < count; ++i) {
            Rect segment{b.x() + i * width, b.y(), width, b.height()};
            cairo_rectangle(cr, segment.x(), segment.y(), segment.width(), segment.height());
            if (i == m_selected)
                theme::fillGradient(cr, segment, {0.35, 0.58, 0.95, 1}, {0.12, 0.36, 0.8, 1});
            else
                theme::fillGradient(cr, segment, theme::kButtonTop, theme::kButtonBottom);
            if (i > 0) {
                cairo_set_source_rgba(cr, 0.55, 0.57, 0.6, 1);
                cairo_rectangle(cr, std::round(segment.x()), b.y(), 1, b.height());
                cairo_fill(cr);
            }
        }
        // Dropping the clip before the border is stroked matters: the clip follows the same path
        // and would cut off the outer half of the line.
        cairo_restore(cr);
        theme::roundedRectPath(cr, face, 7);
        theme::setColor(cr, theme::kButtonEdge);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (!isEnabled()) {
            theme::roundedRectPath(cr, face, 7);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
            cairo_fill(cr);
        }
    });
    for (int i = 0; i < count; ++i) {
        Color color = i == m_selected ? theme::kLightText : Color{0.3, 0.32, 0.38, 1};
        context.drawText(m_titles[size_t(i)], {b.x() + i * width + 4, b.y(), width - 8, b.height()},
            theme::textStyle(13, true, color));
    }
}

} // namespace os
