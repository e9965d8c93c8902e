#pragma once

#include "os/ui/View.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class Window;

enum class ReturnKeyType { Default, Go, Next, Done, Send, Search };
enum class KeyboardType { Default, EmailAddress, NumberPad };

// The on-screen keyboard: letters (with a shift key), a page of digits and
// signs, space, backspace and the return key, sliding up from the bottom of
// the screen (216 points) while a text field or text view is first
// responder. Its keys type into the first responder, as the real keyboard of
// a display window and the driver do.
//
// Posts WillShowNotification when it starts to slide in and
// WillHideNotification when it starts to slide out, on the default
// notification centre with the keyboard as object, so that screens can make
// room for it.
class Keyboard : public View {
public:
    static constexpr double Height = 216;
    static constexpr double SlideDuration = 0.25;
    static constexpr std::string_view WillShowNotification = "KeyboardWillShowNotification";
    static constexpr std::string_view WillHideNotification = "KeyboardWillHideNotification";

    // The keyboard of `window`, made on first use.
    static Keyboard& of(Window& window);

    // Slides in (or stays) for the first responder.
    void showFor(ReturnKeyType returnKey, KeyboardType type);
    // Slides out once no text input took over by the next run-loop pass.
    void hideSoon();
    bool isShown() const { return m_shown; }

    void drawRect(BitmapContext& context, Rect rect) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    Keyboard();

private:
    struct Key {
        Rect frame;
        std::string label;
        std::string text; // typed; empty for the special keys
        enum class Kind { Character, Shift, Backspace, Mode, Space, Return } kind = Kind::Character;
    };

    void buildKeys();
    int keyAt(Point point) const;
    void press(const Key& key);

    bool m_shown = false;
    bool m_hidePending = false;
    bool m_digits = false;
    bool m_shift = false;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
    std::vector<Key> m_keys;
    int m_pressed = -1;
};

} // namespace os
