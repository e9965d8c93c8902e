/*
 * Edits a line of UTF-8 text while the field is first responder and draws it with its border,
 * placeholder and caret. A touch lifted inside asks for first responder status, which the delegate
 * may refuse; gaining it brings up the keyboard. The insert and delete methods then change m_text,
 * request a redraw and send EditingChanged. Giving the status up may also be refused, and
 * otherwise hides the keyboard and reports the end of editing.
 */
#include "os/ui/TextField.h"

#include "os/ui/Touch.h"
#include "os/ui/Window.h"
#include "os/ui/theme.h"

namespace os {

namespace {

constexpr double kFieldPadding = 6;

} // namespace

void eraseLastCharacter(std::string& text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. They go first, then the lead byte: for "é"
    // (C3 A9) A9 is dropped by the loop and C3 after it. Plain ASCII skips the loop. What is
    // removed is one code point, so a base letter stays when its combining accent is erased.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

TextField::TextField(Rect frame)
    : Control(frame)
{
}

// Sends no EditingChanged; that event is kept for edits made through insertText and
// deleteBackward.
void TextField::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(Font font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextField::setTextColor(Color color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    m_borderStyle = style;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    setNeedsDisplay();
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled() && isUserInteractionEnabled() && window();
}

bool TextField::becomeFirstResponder()
{
    // A field already being edited says yes without asking the delegate again.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || (m_delegate && !m_delegate->textFieldShouldBeginEditing(*this)))
        return false;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // A refusal leaves the field first responder, with its keyboard up.
    if (m_delegate && !m_delegate->textFieldShouldEndEditing(*this))
        return false;
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder()
{
    if (Window* w = window())
        Keyboard::of(*w).showFor(m_returnKey, m_keyboardType);
    setNeedsDisplay();
    // The delegate hears of the start before the control's targets do; the end is reported in the
    // same order.
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvent(ControlEvent::EditingDidBegin);
}

void TextField::didResignFirstResponder()
{
    if (Window* w = window())
        Keyboard::of(*w).hideSoon();
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvent(ControlEvent::EditingDidEnd);
}

void TextField::endTracking(const Touch& touch)
{
    Point p = touch.locationInView(this);
    Rect b = bounds();
    // A finger lifted outside the bounds leaves the focus as it was.
    if (p.x >= b.minX() && p.x < b.maxX() && p.y >= b.minY() && p.y < b.maxY())
        becomeFirstResponder();
}

void TextField::insertText(const char* utf8)
{
    if (!isFirstResponder() || !utf8)
        return;
    m_text += utf8;
    setNeedsDisplay();
    sendActionsForControlEvent(ControlEvent::EditingChanged);
}

void TextField::deleteBackward()
{
    if (!isFirstResponder() || m_text.empty())
        return;
    eraseLastCharacter(m_text);
    setNeedsDisplay();
    sendActionsForControlEvent(ControlEvent::EditingChanged);
}

void TextField::insertReturn()
{
    if (!isFirstResponder())
        return;
    // The delegate or an action may drop the last other reference to the field, so this one holds
    // it until the method returns.
    auto keepAlive = weak_from_this().lock();
    // A delegate that returns false stops both the event and the end of editing.
    if (m_delegate && !m_delegate->textFieldShouldReturn(*this))
        return;
    // Goes out while the field is still first responder; EditingDidEnd follows from resigning, if
    // the delegate allows that.
    sendActionsForControlEvent(ControlEvent::EditingDidEndOnExit);
    resignFirstResponder();
}

void TextField::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    context.drawCustom([&](cairo_t* cr) {
        switch (m_borderStyle) {
        case TextBorderStyle::None:
            break;
        case TextBorderStyle::Line:
            cairo_rectangle(cr, b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        case TextBorderStyle::Bezel:
        case TextBorderStyle::RoundedRect: {
            Rect face{b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1};
            double radius = m_borderStyle == TextBorderStyle::RoundedRect ? 7 : 0;
            theme::roundedRectPath(cr, face, radius);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.45, 0.47, 0.52, 1);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        }
        }
    });
    Rect area{b.x() + kFieldPadding, b.y(), b.width() - 2 * kFieldPadding, b.height()};
    bool empty = m_text.empty();
    std::string shown = m_text;
    if (m_secure) {
        shown.clear();
        // Counts the bytes that start a character, giving one bullet per code point: "é1" has
        // three bytes and shows two bullets.
        for (size_t i = 0; i < m_text.size(); ++i)
            if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80)
                shown += "\u2022";
    }
    TextStyle style = theme::textStyle(m_font.size, m_font.bold, m_textColor, m_alignment);
    if (!isEnabled())
        style.color.alpha *= 0.6;
    // With no text the caret stands at the left padding, whatever the alignment.
    double caretX = area.x();
    if (empty) {
        // The placeholder gives way as soon as editing begins, even before anything is typed.
        if (!m_placeholder.empty() && !isFirstResponder()) {
            TextStyle placeholder = style;
            placeholder.color = {0.7, 0.7, 0.72, 1};
            context.drawText(m_placeholder, area, placeholder);
        }
    } else {
        // Editing text wider than the field shows its end.
        double width = measureText(shown, style, {}).size.width;
        Rect textArea = area;
        if (isFirstResponder() && width > area.width()) {
            // In a field 200 wide the area runs from 6 to 194. Text 230 wide then starts at 194 -
            // 230 = -36 and ends at 194, with its beginning clipped. Left alignment makes it start
            // exactly there.
            textArea = {area.maxX() - width, area.y(), width, area.height()};
            style.alignment = TextAlignment::Left;
        }
        // The save and restore confine the clip to the text; the caret drawn below may lie just
        // outside the area.
        context.save();
        context.drawCustom([&](cairo_t* cr) {
            cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
            cairo_clip(cr);
            os::drawText(cr, shown, textArea, style);
        });
        context.restore();
        // Repeats the alignment to find where the text starts, since the caret goes at its end.
        // Centred text 100 wide in an area from 6 to 194 starts at 50, so the caret position is
        // 150.
        double left = style.alignment == TextAlignment::Left ? textArea.x()
            : style.alignment == TextAlignment::Center       ? textArea.x() + (textArea.width() - width) / 2
                                                             : textArea.maxX() - width;
        caretX = std::min(area.maxX(), left + width);
    }
    if (isFirstResponder()) {
        double height = m_font.size * 1.2;
        context.fillRect({caretX + 1, b.y() + (b.height() - height) / 2, 2, height}, theme::kAccent);
    }
}

} // namespace os
