#pragma once

#include "os/graphics/text.h"
#include "os/ui/Control.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"

#include <string>

namespace os {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& textField)
    {
        (void)textField;
        return true;
    }
    virtual void textFieldDidBeginEditing(TextField& textField) { (void)textField; }
    virtual bool textFieldShouldEndEditing(TextField& textField)
    {
        (void)textField;
        return true;
    }
    virtual void textFieldDidEndEditing(TextField& textField) { (void)textField; }
    // The return key; answering true ends editing.
    virtual bool textFieldShouldReturn(TextField& textField)
    {
        (void)textField;
        return true;
    }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

// One line of editable text. A tap makes it first responder: it edits (the
// keyboard comes up, the caret shows at the end of the text), typed text is
// added at the end and backspace takes the last character off (each sends
// EditingChanged), and the return key asks the delegate and ends editing. A
// disabled field shows its text and takes no touches.
class TextField : public Control {
public:
    explicit TextField(Rect frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style);
    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }
    ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKey = type; }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    bool isEditing() const { return isFirstResponder(); }

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const char* utf8) override;
    void deleteBackward() override;
    void insertReturn() override;

    void drawRect(BitmapContext& context, Rect rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void endTracking(const Touch& touch) override;

private:
    std::string m_text;
    std::string m_placeholder;
    Font m_font{17, false};
    Color m_textColor{0, 0, 0, 1};
    TextAlignment m_alignment = TextAlignment::Left;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    TextFieldDelegate* m_delegate = nullptr;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
    KeyboardType m_keyboardType = KeyboardType::Default;
    bool m_secure = false;
};

// Drops the last UTF-8 character of `text` (nothing for empty text).
void eraseLastCharacter(std::string& text);

} // namespace os
