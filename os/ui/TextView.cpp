/*
 * Holds and draws wrapped text that is edited at its end. Gaining or losing the focus first asks
 * the delegate, then goes through View, and the did... hooks bring up or hide the window's
 * keyboard and tell the delegate. The edit methods work only while the view is first responder;
 * each alters the text and ends in changed(), which asks for a redraw and reports to the delegate.
 * Drawing measures the text anew each time to place it and the caret.
 */
#include "os/ui/TextView.h"

#include "os/ui/TextField.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"
#include "os/ui/theme.h"

namespace os {

namespace {

// Taken off all four sides: a 230 by 90 view leaves 214 by 74 for the text.
constexpr double kTextViewPadding = 8;

} // namespace

TextView::TextView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Paint::white());
    setClipsToBounds(true);
}

void TextView::setText(std::string text)
{
    // Doesn't go through changed(), so the delegate hears only of edits made by typing and not of
    // text set by code.
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextView::setFont(Font font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextView::setTextColor(Color color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable)
        resignFirstResponder();
}

bool TextView::canBecomeFirstResponder() const
{
    return m_editable && isUserInteractionEnabled() && window();
}

bool TextView::becomeFirstResponder()
{
    // Answers before the delegate is asked, so another tap while editing doesn't begin a second
    // time.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder() || (m_delegate && !m_delegate->textViewShouldBeginEditing(*this)))
        return false;
    return View::becomeFirstResponder();
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (m_delegate && !m_delegate->textViewShouldEndEditing(*this))
        return false;
    return View::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    if (Window* w = window())
        Keyboard::of(*w).showFor(m_returnKey, KeyboardType::Default);
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    if (Window* w = window())
        Keyboard::of(*w).hideSoon();
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidEndEditing(*this);
}

void TextView::changed()
{
    // Callers alter m_text first, so the delegate reads the new text.
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->textViewDidChange(*this);
}

void TextView::insertText(const char* utf8)
{
    if (!isFirstResponder() || !utf8)
        return;
    // The whole string goes in as one edit, so the delegate gets one call however long it is.
    m_text += utf8;
    changed();
}

void TextView::deleteBackward()
{
    if (!isFirstResponder() || m_text.empty())
        return;
    // Takes off a whole UTF-8 character: "今夜" loses three bytes and leaves "今".
    eraseLastCharacter(m_text);
    changed();
}

void TextView::insertReturn()
{
    if (!isFirstResponder())
        return;
    m_text += "\n";
    changed();
}

void TextView::touchesBegan(const TouchSet&, const Event&) { }

void TextView::touchesEnded(const TouchSet&, const Event&)
{
    // Editing starts when the touch ends; a refusal by the delegate or a view that isn't editable
    // leaves things as they are.
    becomeFirstResponder();
}

void TextView::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    Rect area{b.x() + kTextViewPadding, b.y() + kTextViewPadding, b.width() - 2 * kTextViewPadding,
        b.height() - 2 * kTextViewPadding};
    TextStyle style;
    style.fontSize = m_font.size;
    style.bold = m_font.bold;
    style.color = m_textColor;
    style.alignment = m_alignment;
    style.maxLines = 0;
    // A trailing new line still makes a line for the caret.
    std::string shown = m_text.empty() || m_text.back() == '\n' ? m_text + " " : m_text;
    Size size = measureText(shown, style, {area.width(), 0}).size;
    double top = area.y();
    // While editing, text that is too tall is moved up until its last line meets the bottom of the
    // area. With the area from 8 to 82 and text 120 high, top is 82 - 120 = -38, and the clip
    // below cuts off what sticks out.
    if (isFirstResponder() && size.height > area.height())
        top = area.maxY() - size.height;
    context.drawCustom([&](cairo_t* cr) {
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        cairo_clip(cr);
        os::drawText(cr, shown, {area.x(), top, area.width(), 0}, style);
    });
    if (isFirstResponder()) {
        double line = m_font.size * 1.2;
        // After the last paragraph when it is one line, else at its start.
        std::string last = m_text.substr(m_text.rfind('\n') == std::string::npos ? 0 : m_text.rfind('\n') + 1);
        TextStyle single = style;
        single.maxLines = 1;
        // An empty last paragraph, as after a trailing new line, puts the caret at the left edge.
        double width = last.empty() ? 0 : measureText(last, single, {}).size.width;
        // A paragraph wider than the area wraps, so its width on one line no longer tells where
        // its end is.
        double x = width <= area.width() ? area.x() + width : area.x();
        context.fillRect({x + 1, top + size.height - line, 2, line}, theme::kAccent);
    }
}

} // namespace os
