#pragma once

#include "os/graphics/text.h"
#include "os/ui/Font.h"
#include "os/ui/View.h"

#include <string>

namespace os {

// Text in a rectangle: one line by default, cut with an ellipsis when it does
// not fit, or shrunk (adjustsFontSizeToFitWidth) down to minimumFontSize
// first. Lines are centred vertically. The background is clear unless set;
// labels take no touches unless user interaction is turned on.
class Label : public View {
public:
    explicit Label(Rect frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 1 by default; 0 for as many lines as the height holds.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);
    bool isEnabled() const { return m_enabled; }
    // A disabled label draws its text grey.
    void setEnabled(bool enabled);

    // The font size the text is drawn at after any shrinking.
    double displayedFontSize() const;
    Size sizeThatFits(Size size) const override;
    void drawRect(BitmapContext& context, Rect rect) override;

private:
    TextStyle style() const;

    std::string m_text;
    Font m_font{17, false};
    Color m_textColor{0, 0, 0, 1};
    TextAlignment m_alignment = TextAlignment::Left;
    int m_numberOfLines = 1;
    bool m_adjustsFontSize = false;
    double m_minimumFontSize = 0;
    bool m_enabled = true;
};

} // namespace os
