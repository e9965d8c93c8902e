/*
 * Makes the view a toolbar shows for an item and keeps it in step with the item. The first call to
 * view() creates a BarButton, connects its press to the item's action and runs updateButton(),
 * which copies over title, style and enabled state and works out the width. The button is then
 * kept, and setTitle(), setStyle() and setEnabled() run updateButton() again; before a button
 * exists they just store their values.
 */
#include "os/ui/BarButtonItem.h"

#include "os/ui/Button.h"
#include "os/ui/theme.h"

#include <cmath>
#include <numbers>

namespace os {

namespace {

std::string systemTitle(BarButtonSystemItem item)
{
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    case BarButtonSystemItem::Add:
        return "+";
    case BarButtonSystemItem::Trash:
        return "Delete";
    case BarButtonSystemItem::Refresh:
        return "Refresh";
    case BarButtonSystemItem::Action:
        return "Share";
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        break;
    }
    return {};
}

// Refresh and Action are shown as glyphs, as a toolbar shows them, not as
// words; their titles stay as the items' names for whoever looks them up.
bool isGlyphItem(std::optional<BarButtonSystemItem> item)
{
    // An empty optional equals neither value, so items without a system item count as titled.
    return item == BarButtonSystemItem::Refresh || item == BarButtonSystemItem::Action;
}

constexpr double kGlyphItemWidth = 44;

// A circular arrow, open at the top right, its head pointing clockwise.
void drawRefreshGlyph(cairo_t* cr, Point c)
{
    constexpr double r = 7;
    constexpr double pi = std::numbers::pi;
    cairo_set_line_width(cr, 2.2);
    // cairo_arc draws a line from the current point if there is one, so the path must be empty
    // here. The sweep covers 1.85 pi, leaving a gap of 0.15 pi (27 degrees).
    cairo_arc(cr, c.x, c.y, r, -0.25 * pi, 1.6 * pi);
    cairo_stroke(cr);
    // The same angle the arc starts at, so the head sits on that end of the stroke, about 4.95
    // right of and 4.95 above c.
    double end = -0.25 * pi;
    double hx = c.x + r * std::cos(end), hy = c.y + r * std::sin(end);
    cairo_move_to(cr, hx + 4.2, hy - 1.2);
    cairo_line_to(cr, hx - 0.8, hy + 4.6);
    cairo_line_to(cr, hx - 3.2, hy - 3.4);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// An open box with an arrow leaving it at the top right: the page goes
// somewhere else.
void drawActionGlyph(cairo_t* cr, Point c)
{
    cairo_set_line_width(cr, 1.8);
    // The outline stops short of its top right corner, between (-1, -6) and (6, 2) from the
    // centre, to leave room for the arrow.
    cairo_move_to(cr, c.x - 1, c.y - 6);
    cairo_line_to(cr, c.x - 8, c.y - 6);
    cairo_line_to(cr, c.x - 8, c.y + 8);
    cairo_line_to(cr, c.x + 6, c.y + 8);
    cairo_line_to(cr, c.x + 6, c.y + 2);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.2);
    cairo_move_to(cr, c.x - 3, c.y + 4);
    cairo_curve_to(cr, c.x - 3, c.y - 3, c.x + 1, c.y - 6, c.x + 6, c.y - 6);
    cairo_stroke(cr);
    cairo_move_to(cr, c.x + 10, c.y - 6);
    cairo_line_to(cr, c.x + 4, c.y - 11);
    cairo_line_to(cr, c.x + 4, c.y - 1);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A bar button: a dark rounded face (blue for Done) with a white title; plain
// items have no face. Refresh and Action draw their glyph instead of a title.
class BarButton : public Button {
public:
    // The width of 10 is provisional: updateButton() replaces it with at least 30 but keeps the
    // height of 30.
    BarButton(BarButtonItemStyle style, std::optional<BarButtonSystemItem> glyph)
        : Button({0, 0, 10, 30})
        , style(style)
        , glyph(glyph)
    {
        setTitleFont(Font::boldSystemFont(12));
    }
    // Written directly by updateButton() when the item's style changes.
    BarButtonItemStyle style;
    std::optional<BarButtonSystemItem> glyph;

    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        bool pressed = isHighlighted();
        if (style != BarButtonItemStyle::Plain) {
            context.drawCustom([&](cairo_t* cr) {
                // Half a unit in from the bounds, the outline of width 1 lies wholly inside them
                // and covers one full unit instead of two halves.
                Rect face{b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1};
                theme::roundedRectPath(cr, face, 5);
                if (style == BarButtonItemStyle::Done)
                    theme::fillGradient(cr, face, {0.35, 0.55, 0.95, 1}, {0.12, 0.32, 0.78, 1});
                else
                    theme::fillGradient(cr, face, {1, 1, 1, 0.28}, {1, 1, 1, 0.08});
                if (pressed) {
                    theme::roundedRectPath(cr, face, 5);
                    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
                    cairo_fill(cr);
                }
                // cairo_fill above clears the path, so the outline needs a new one.
                theme::roundedRectPath(cr, face, 5);
                cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            });
        }
        Color text = theme::kLightText;
        // Disabled wins over pressed. Styles with a face keep their text at full strength when
        // pressed, because the face is darkened instead.
        if (!isEnabled())
            text.alpha = 0.4;
        else if (pressed && style == BarButtonItemStyle::Plain)
            text.alpha = 0.6;
        if (glyph) {
            context.drawCustom([&](cairo_t* cr) {
                theme::setColor(cr, text);
                Point c{b.x() + b.width() / 2, b.y() + b.height() / 2};
                if (*glyph == BarButtonSystemItem::Refresh)
                    drawRefreshGlyph(cr, c);
                else
                    drawActionGlyph(cr, c);
            });
            // The item's title is set on the button for glyph items too, so without this return it
            // would be drawn over the glyph.
            return;
        }
        context.drawText(currentTitle(), b, theme::textStyle(titleFont().size, true, text));
    }
};

} // namespace

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, std::function<void()> action)
    : m_title(std::move(title))
    , m_style(style)
    , m_action(std::move(action))
{
}

// Done gets the Done style, the glyph items get no face, and the others are Bordered. Spaces end
// up Bordered as well, which has no effect because view() makes no button for them.
BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, std::function<void()> action)
    : m_title(systemTitle(systemItem))
    , m_style(systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done
              : isGlyphItem(systemItem)               ? BarButtonItemStyle::Plain
                                                      : BarButtonItemStyle::Bordered)
    , m_systemItem(systemItem)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : m_customView(std::move(customView))
{
}

bool BarButtonItem::isSpace() const
{
    return m_systemItem &&
        (*m_systemItem == BarButtonSystemItem::FlexibleSpace || *m_systemItem == BarButtonSystemItem::FixedSpace);
}

void BarButtonItem::setTitle(std::string title)
{
    m_title = std::move(title);
    updateButton();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    updateButton();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    updateButton();
}

void BarButtonItem::updateButton()
{
    // Nothing to update yet; view() calls this again once it has made the button.
    if (!m_button)
        return;
    // The cast holds because view() alone assigns m_button, and what it assigns is a BarButton.
    // Setting the field does not ask for a redraw; the setTitle() call that follows does.
    static_cast<BarButton&>(*m_button).style = m_style;
    m_button->setTitle(m_title);
    m_button->setEnabled(m_enabled);
    TextStyle style = theme::textStyle(m_button->titleFont().size, true, theme::kLightText);
    // A width set by the caller comes first, then the fixed glyph width, then the measured title
    // plus 20. A title 35 wide gives 55; one 8 wide gives 28, which the minimum below raises to
    // 30. That minimum applies to a caller's width too.
    double width = m_width > 0      ? m_width
        : isGlyphItem(m_systemItem) ? kGlyphItemWidth
                                    : measureText(m_title, style, {}).size.width + 20;
    Rect frame = m_button->frame();
    m_button->setFrame({frame.x(), frame.y(), std::max(width, 30.0), frame.height()});
    // There is no superview until a bar has taken the button in; after that, a changed width can
    // move its neighbours.
    if (View* bar = m_button->superview())
        bar->setNeedsLayout();
}

std::shared_ptr<View> BarButtonItem::view()
{
    if (m_customView)
        return m_customView;
    if (isSpace())
        return nullptr;
    if (!m_button) {
        // The glyph is passed on for glyph items only, since BarButton draws the Action glyph for
        // whatever value is not Refresh.
        m_button = std::make_shared<BarButton>(
            m_style, isGlyphItem(m_systemItem) ? m_systemItem : std::optional<BarButtonSystemItem>{});
        // The item owns the button and the button owns this closure, so a strong pointer would
        // keep both alive for good. The item must itself be held by a shared_ptr, or the weak
        // pointer is empty and presses do nothing.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        m_button->addAction([weak] {
            // The action is looked up at press time, so one given later through setAction() takes
            // effect. The locked pointer keeps the item alive while it runs.
            if (auto self = weak.lock(); self && self->m_action)
                self->m_action();
        });
        updateButton();
    }
    return m_button;
}

} // namespace os
