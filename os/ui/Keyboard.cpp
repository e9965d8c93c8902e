/*
 * Draws an on-screen keyboard and sends its key presses to the first responder. Each window has
 * one, which `of` finds or creates. showFor slides it up and hideSoon puts it away on a later run
 * loop turn, so a show that comes in between cancels the hide. buildKeys lays out m_keys from the
 * shift, digit and return-key state; hit testing and drawing both read that list, so a change to
 * this state needs a rebuild before it shows.
 */
#include "os/ui/Keyboard.h"

#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"
#include "os/ui/theme.h"

#include <cctype>

namespace os {

namespace {

constexpr double kRowHeight = 54;
constexpr double kKeyWidth = 32;
constexpr double kInset = 3;

const char* returnTitle(ReturnKeyType type)
{
    switch (type) {
    case ReturnKeyType::Go:
        return "Go";
    case ReturnKeyType::Next:
        return "Next";
    case ReturnKeyType::Done:
        return "Done";
    case ReturnKeyType::Send:
        return "Send";
    case ReturnKeyType::Search:
        return "Search";
    case ReturnKeyType::Default:
        break;
    }
    return "return";
}

} // namespace

// Starts hidden just below the screen's bottom edge, so the first showFor slides it up from there.
Keyboard::Keyboard()
    : View({0, kScreenSize.height, kScreenSize.width, Height})
{
    setHidden(true);
    buildKeys();
}

Keyboard& Keyboard::of(Window& window)
{
    for (auto& subview : window.subviews())
        if (auto* keyboard = dynamic_cast<Keyboard*>(subview.get()))
            return *keyboard;
    auto keyboard = std::make_shared<Keyboard>();
    window.addOverlay(keyboard, Window::Layer::Keyboard);
    return *keyboard;
}

void Keyboard::buildKeys()
{
    m_keys.clear();
    auto row = [&](const std::string& characters, double y, double x) {
        for (char c : characters) {
            std::string text(1, c);
            if (m_shift && std::isalpha(static_cast<unsigned char>(c)))
                text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            m_keys.push_back({{x, y, kKeyWidth, kRowHeight}, text, text});
            x += kKeyWidth;
        }
    };
    // Letter rows are centred on the 320-point width: ten keys fill it, nine (288) start at 16 and
    // seven (224) at 48. The last of these ends at 272, which leaves room for del at 278.
    if (m_digits) {
        row("1234567890", 0, 0);
        row("-/:;()$&@", kRowHeight, 16);
        row("._,?!'+", 2 * kRowHeight, 48);
    } else {
        row("qwertyuiop", 0, 0);
        row("asdfghjkl", kRowHeight, 16);
        row("zxcvbnm", 2 * kRowHeight, 48);
        m_keys.push_back({{0, 2 * kRowHeight, 42, kRowHeight}, "shift", "", Key::Kind::Shift});
    }
    m_keys.push_back({{278, 2 * kRowHeight, 42, kRowHeight}, "del", "", Key::Kind::Backspace});
    double y = 3 * kRowHeight;
    m_keys.push_back({{0, y, 80, kRowHeight}, m_digits ? "ABC" : "123", "", Key::Kind::Mode});
    m_keys.push_back({{80, y, 160, kRowHeight}, "space", " ", Key::Kind::Space});
    m_keys.push_back({{240, y, 80, kRowHeight}, returnTitle(m_returnKey), "", Key::Kind::Return});
    setNeedsDisplay();
}

void Keyboard::showFor(ReturnKeyType returnKey, KeyboardType type)
{
    // Cancels a hide that is still waiting, so when input moves from one field to another the
    // keyboard stays up without sliding or posting notifications.
    m_hidePending = false;
    bool digits = type == KeyboardType::NumberPad;
    // Compares with the layout now in use, which the mode key may have switched, so a field that
    // wants letters gets them back even if the last one was left on digits.
    if (returnKey != m_returnKey || digits != m_digits) {
        m_returnKey = returnKey;
        m_digits = digits;
        buildKeys();
    }
    if (m_shown)
        return;
    m_shown = true;
    setHidden(false);
    NotificationCenter::defaultCenter().post(std::string(WillShowNotification), this);
    animate(SlideDuration, [&] { setFrame({0, kScreenSize.height - Height, kScreenSize.width, Height}); });
}

void Keyboard::hideSoon()
{
    if (!m_shown || m_hidePending)
        return;
    // Marks the hide as waiting, so further calls before it runs add no second one. m_shown stays
    // true until the hide really starts.
    m_hidePending = true;
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::current()->perform([weak] {
        auto self = std::static_pointer_cast<Keyboard>(weak.lock());
        // The keyboard may have gone, or showFor may have cleared the mark, since this was queued.
        if (!self || !self->m_hidePending)
            return;
        self->m_hidePending = false;
        self->m_shown = false;
        NotificationCenter::defaultCenter().post(std::string(WillHideNotification), self.get());
        animate(
            SlideDuration,
            [&] {
                self->setFrame({0, kScreenSize.height, kScreenSize.width, Height});
            },
            [weak] {
                auto keyboard = std::static_pointer_cast<Keyboard>(weak.lock());
                // If showFor ran during the slide down, m_shown is true again and the keyboard
                // must stay visible.
                if (keyboard && !keyboard->m_shown)
                    keyboard->setHidden(true);
            });
    });
}

int Keyboard::keyAt(Point point) const
{
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const Rect& f = m_keys[i].frame;
        // The right and bottom edges are left out, so a point on a shared border belongs to one
        // key: x = 32 in the top row is "w", not "q". Points in gaps, such as x = 45 in the third
        // row, give -1.
        if (point.x >= f.minX() && point.x < f.maxX() && point.y >= f.minY() && point.y < f.maxY())
            return static_cast<int>(i);
    }
    return -1;
}

void Keyboard::press(const Key& key)
{
    Responder* responder = Responder::firstResponder();
    // A keyboard left up with nothing to type into (its input went without
    // saying so) must not cover the screen: any key puts it away.
    if (!responder) {
        hideSoon();
        return;
    }
    switch (key.kind) {
    case Key::Kind::Character:
    case Key::Kind::Space:
        responder->insertText(key.text.c_str());
        // Shift lasts for one character or space. The rebuild has to come after insertText,
        // because buildKeys clears m_keys, the list `key` refers into.
        if (m_shift) {
            m_shift = false;
            buildKeys();
        }
        break;
    case Key::Kind::Shift:
        m_shift = !m_shift;
        buildKeys();
        break;
    case Key::Kind::Backspace:
        responder->deleteBackward();
        break;
    case Key::Kind::Mode:
        // Shift is dropped as well, since the digit layout has no shift key to turn it off.
        m_digits = !m_digits;
        m_shift = false;
        buildKeys();
        break;
    case Key::Kind::Return:
        responder->insertReturn();
        break;
    }
}

void Keyboard::touchesBegan(const TouchSet& touches, const Event&)
{
    m_pressed = keyAt(touches.any().locationInView(this));
    setNeedsDisplay();
}

void Keyboard::touchesMoved(const TouchSet& touches, const Event&)
{
    int key = keyAt(touches.any().locationInView(this));
    if (key != m_pressed) {
        m_pressed = key;
        setNeedsDisplay();
    }
}

// The key under the finger when it lifts is the one typed, not the one first touched, so a user
// can slide to correct a miss or slide off the keys to type nothing.
void Keyboard::touchesEnded(const TouchSet& touches, const Event&)
{
    int key = keyAt(touches.any().locationInView(this));
    // Cleared before press, which may rebuild the keys and leave an old index pointing at a
    // different one.
    m_pressed = -1;
    setNeedsDisplay();
    if (key >= 0)
        press(m_keys[size_t(key)]);
}

void Keyboard::touchesCancelled(const TouchSet&, const Event&)
{
    m_pressed = -1;
    setNeedsDisplay();
}

void Keyboard::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    context.drawCustom([&](cairo_t* cr) {
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        theme::fillGradient(cr, b, {0.6, 0.62, 0.67, 1}, {0.42, 0.44, 0.5, 1});
        for (size_t i = 0; i < m_keys.size(); ++i) {
            const Key& key = m_keys[i];
            // The face is smaller than the touch area: a 32x54 character key gets a 26x42 face set
            // 3 points in and 7 down. Touches in the margin still count, as keyAt tests the full
            // frame.
            Rect face{key.frame.x() + kInset, key.frame.y() + kInset + 4, key.frame.width() - 2 * kInset,
                key.frame.height() - 2 * kInset - 6};
            bool special = key.kind != Key::Kind::Character && key.kind != Key::Kind::Space;
            // The shift key stays lit for as long as shift is on, not just while it is touched.
            bool pressed = static_cast<int>(i) == m_pressed || (key.kind == Key::Kind::Shift && m_shift);
            theme::roundedRectPath(cr, face, 5);
            if (pressed)
                theme::fillGradient(cr, face, {0.35, 0.55, 0.92, 1}, {0.2, 0.4, 0.8, 1});
            else if (special)
                theme::fillGradient(cr, face, {0.55, 0.58, 0.64, 1}, {0.45, 0.48, 0.54, 1});
            else
                theme::fillGradient(cr, face, {1, 1, 1, 1}, {0.9, 0.9, 0.92, 1});
            theme::roundedRectPath(cr, face, 5);
            cairo_set_source_rgba(cr, 0.2, 0.22, 0.28, 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
    });
    // Labels are drawn in a second pass, after all the faces, so they lie on top. The face
    // rectangle has to match the one above for them to stay in place.
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const Key& key = m_keys[i];
        bool special = key.kind != Key::Kind::Character && key.kind != Key::Kind::Space;
        Rect face{key.frame.x() + kInset, key.frame.y() + kInset + 4, key.frame.width() - 2 * kInset,
            key.frame.height() - 2 * kInset - 6};
        Color color = special ? theme::kLightText : theme::kText;
        context.drawText(key.label, face, theme::textStyle(special ? 14 : 20, special, color));
    }
}

} // namespace os
