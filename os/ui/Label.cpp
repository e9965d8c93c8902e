/*
 * Keeps a string with its look and turns them into one TextStyle, which both measuring and drawing
 * start from. Each setter returns early on an unchanged value; otherwise it stores the value and
 * asks for a redraw.
 */
#include "os/ui/Label.h"

#include <algorithm>

namespace os {

namespace {

// Shrinking asked for without a minimum stops at this size.
constexpr double kSmallestFontSize = 4;

} // namespace

Label::Label(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font)
{
    if (font == m_font)
        return;
    m_font = font;
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // Clamped before the comparison, so passing -1 to a label already at 0 causes no redraw.
    lines = std::max(lines, 0);
    if (lines == m_numberOfLines)
        return;
    m_numberOfLines = lines;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    if (adjusts == m_adjustsFontSize)
        return;
    m_adjustsFontSize = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size)
{
    if (size == m_minimumFontSize)
        return;
    m_minimumFontSize = size;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay();
}

TextStyle Label::style() const
{
    TextStyle style;
    style.fontSize = m_font.size;
    style.bold = m_font.bold;
    // Disabling replaces the hue but keeps the alpha of the text colour.
    style.color = m_enabled ? m_textColor : Color{0.55, 0.55, 0.55, m_textColor.alpha};
    style.alignment = m_alignment;
    style.maxLines = m_numberOfLines;
    style.centerVertically = true;
    // A minimum of 0 still stops shrinking at 4, while a minimum of 9 stands.
    if (m_adjustsFontSize)
        style.minimumFontSize = std::max(m_minimumFontSize, kSmallestFontSize);
    return style;
}

double Label::displayedFontSize() const
{
    if (m_text.empty())
        return m_font.size;
    // Measured in the same bounds and style that drawRect uses, so the answer matches what is
    // drawn.
    return measureText(m_text, style(), bounds().size).fontSize;
}

Size Label::sizeThatFits(Size size) const
{
    TextStyle unshrunk = style();
    unshrunk.minimumFontSize = 0;
    // Zero leaves a direction unlimited: a one-line label ignores the width passed in, while other
    // line counts wrap within it.
    Size limit{m_numberOfLines == 1 ? 0 : size.width, 0};
    return measureText(m_text, unshrunk, limit).size;
}

void Label::drawRect(BitmapContext& context, Rect)
{
    if (m_text.empty())
        return;
    context.drawText(m_text, bounds(), style());
}

} // namespace os
