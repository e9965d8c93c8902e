#pragma once

#include "os/graphics/text.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/View.h"

#include <string>

namespace os {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& textView)
    {
        (void)textView;
        return true;
    }
    virtual void textViewDidBeginEditing(TextView& textView) { (void)textView; }
    virtual bool textViewShouldEndEditing(TextView& textView)
    {
        (void)textView;
        return true;
    }
    virtual void textViewDidEndEditing(TextView& textView) { (void)textView; }
    virtual void textViewDidChange(TextView& textView) { (void)textView; }
};

// Several lines of text, wrapped in the width; editable by default. A tap
// makes it first responder (the keyboard comes up); typed text goes at the
// end, the return key starts a new line. Text taller than the view shows its
// end while it is edited.
class TextView : public View {
public:
    explicit TextView(Rect frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }
    ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKey = type; }

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const char* utf8) override;
    void deleteBackward() override;
    void insertReturn() override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void drawRect(BitmapContext& context, Rect rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void changed();

    std::string m_text;
    Font m_font{17, false};
    Color m_textColor{0, 0, 0, 1};
    TextAlignment m_alignment = TextAlignment::Left;
    bool m_editable = true;
    TextViewDelegate* m_delegate = nullptr;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
};

} // namespace os
