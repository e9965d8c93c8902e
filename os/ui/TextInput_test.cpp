/*
 * Drives text entry end to end: taps give a field or text view the focus, typing reaches it
 * through the driver or the on-screen keyboard's keys, and text, delegate calls, action counts and
 * keyboard state are checked. Each test adds its input to the window first, since the taps and the
 * keyboard work through it. Sliding takes time, so the tests advance the driver by
 * Keyboard::SlideDuration before they look at the keyboard or tap its keys. Hiding is given 0.05
 * more than the slide before it is checked.
 */
#include "os/ui/Keyboard.h"

#include "os/core/NotificationCenter.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// Keeps the delegate calls in one list, so a test can check their order as well as their number.
// The end event carries the field's text, which shows that the text is already final when the
// delegate hears of it. allowReturn can be flipped in the middle of a test to refuse or accept the
// return key.
struct FieldRecorder : TextFieldDelegate {
    std::vector<std::string> events;
    bool allowReturn = true;
    void textFieldDidBeginEditing(TextField&) override { events.push_back("begin"); }
    void textFieldDidEndEditing(TextField& field) override { events.push_back("end " + field.text()); }
    bool textFieldShouldReturn(TextField&) override
    {
        events.push_back("return");
        return allowReturn;
    }
};

using TextInputTest = test::UiTest;

TEST_F(TextInputTest, TypingIntoAFieldChangesItsTextAndReturnEndsEditing)
{
    auto field = std::make_shared<TextField>(Rect{20, 60, 280, 31});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder("Mail address");
    FieldRecorder recorder;
    field->setDelegate(&recorder);
    int changes = 0;
    // Counts edits and not characters: the two type() calls and the one backspace below make 3,
    // though 12 characters are typed.
    field->addAction([&] { ++changes; }, ControlEvent::EditingChanged);
    window().addSubview(field);
    std::vector<std::string> notices;
    auto record = [&](const Notification& notice) { notices.push_back(notice.name); };
    auto showing =
        NotificationCenter::defaultCenter().addObserver(std::string(Keyboard::WillShowNotification), nullptr, record);
    auto hiding =
        NotificationCenter::defaultCenter().addObserver(std::string(Keyboard::WillHideNotification), nullptr, record);

    EXPECT_FALSE(driver.type("x")); // nobody to type into yet
    // The point lies inside the field, which covers x 20 to 300 and y 60 to 91.
    driver.tap({100, 75});
    EXPECT_TRUE(field->isEditing());
    driver.advance(Keyboard::SlideDuration);
    EXPECT_TRUE(Keyboard::of(window()).isShown());
    // Fully up, the keyboard's top edge is its own height above 480; the key taps in the other
    // tests start from the same sum.
    EXPECT_EQ(Keyboard::of(window()).presentationFrame().y(), 480 - Keyboard::Height);

    EXPECT_TRUE(driver.type("mai"));
    EXPECT_TRUE(driver.type("l@exämple"));
    // The ä before it takes two bytes in UTF-8, so the expected text also shows that typing and
    // erasing leave a longer character whole.
    EXPECT_TRUE(driver.pressBackspace()); // takes the whole last character
    EXPECT_EQ(field->text(), "mail@exämpl");
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "text_field_keyboard.png"));

    // A delegate that refuses keeps the field editing.
    recorder.allowReturn = false;
    // The delegate is asked and answers false, so this adds a "return" event but no "end". The
    // second press adds another "return" and then the "end", which gives the four events expected
    // below.
    driver.pressReturn();
    EXPECT_TRUE(field->isEditing());
    recorder.allowReturn = true;
    driver.pressReturn();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "return", "return", "end mail@exämpl"}));
    driver.advance(Keyboard::SlideDuration + 0.05);
    EXPECT_FALSE(Keyboard::of(window()).isShown());
    EXPECT_TRUE(Keyboard::of(window()).isHidden());
    // One show and one hide for the whole session: neither the typing nor the refused return posts
    // another notice.
    EXPECT_EQ(notices,
        (std::vector<std::string>{
            std::string(Keyboard::WillShowNotification), std::string(Keyboard::WillHideNotification)}));

    // Editing has ended by now, so the same tap that began it earlier shows that a disabled field
    // doesn't take the focus.
    field->setEnabled(false);
    driver.tap({100, 75});
    EXPECT_FALSE(field->isEditing());
}

TEST_F(TextInputTest, TheOnScreenKeyboardTypesWhatItsKeysSay)
{
    auto field = std::make_shared<TextField>(Rect{20, 60, 280, 31});
    window().addSubview(field);
    // Takes the focus directly instead of by a tap, so the taps that follow all go to keys.
    ASSERT_TRUE(field->becomeFirstResponder());
    driver.advance(Keyboard::SlideDuration);
    // The key positions are offsets from the keyboard's top edge: 27, 81, 135 and 189 are the four
    // rows from top to bottom.
    double top = 480 - Keyboard::Height;
    driver.tap({16, top + 27});               // q
    driver.tap({21, top + 135});              // shift
    // Shift holds for one letter only: the same key tapped twice gives "S" and then "s".
    driver.tap({32 + 16, top + 81});          // S (shifted once)
    driver.tap({32 + 16, top + 81});          // s
    driver.tap({160, top + 189});             // space
    driver.tap({40, top + 189});              // 123
    // Typed only to be taken off again: the text goes from "qSs " to "qSs 1", back to "qSs ", and
    // ends as "qSs @". The 1 is at the place where q was, so it also shows that the 123 key
    // changed the layout.
    driver.tap({16, top + 27});               // 1
    driver.tap({299, top + 135});             // backspace
    driver.tap({16 + 8 * 32 + 16, top + 81}); // @
    EXPECT_EQ(field->text(), "qSs @");
    // The field has no delegate here, and the return key still ends editing.
    driver.tap({280, top + 189}); // return
    EXPECT_FALSE(field->isEditing());
}

// An input that brings the keyboard up and forgets to put it away.
struct ForgetfulInput : View {
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    void didBecomeFirstResponder() override
    {
        // The view has to be in a window by now, which is why the test adds it before giving it
        // the focus. There is no matching didResignFirstResponder() to hide the keyboard, and that
        // is what leaves it up.
        Keyboard::of(*window()).showFor(ReturnKeyType::Go, KeyboardType::Default);
    }
};

// A keyboard left up with nothing to type into goes at the next key instead
// of covering the screen for good.
TEST_F(TextInputTest, AKeyboardWithNothingToTypeIntoGoesAtAKey)
{
    auto input = std::make_shared<ForgetfulInput>(Rect{20, 60, 280, 31});
    window().addSubview(input);
    ASSERT_TRUE(input->becomeFirstResponder());
    // Leaves no first responder while the keyboard is still up, the state under test. The ASSERT
    // below makes sure of it, or the tap would prove nothing.
    input->resignFirstResponder();
    driver.advance(Keyboard::SlideDuration);
    ASSERT_TRUE(Keyboard::of(window()).isShown());

    // The same place as the q key in the test above; with no input to receive the letter, the tap
    // puts the keyboard away.
    driver.tap({16, 480 - Keyboard::Height + 27});
    driver.advance(Keyboard::SlideDuration + 0.05);
    EXPECT_FALSE(Keyboard::of(window()).isShown());
    EXPECT_TRUE(Keyboard::of(window()).isHidden());
}

TEST_F(TextInputTest, ATextViewTakesLinesAndReportsChanges)
{
    struct Recorder : TextViewDelegate {
        int changes = 0;
        std::vector<std::string> events;
        void textViewDidBeginEditing(TextView&) override { events.push_back("begin"); }
        void textViewDidChange(TextView&) override { ++changes; }
        void textViewDidEndEditing(TextView&) override { events.push_back("end"); }
    } recorder;
    auto caption = std::make_shared<TextView>(Rect{10, 80, 230, 90});
    caption->setDelegate(&recorder);
    window().addSubview(caption);
    driver.tap({100, 100});
    EXPECT_TRUE(caption->isFirstResponder());
    driver.type("A face");
    driver.pressReturn();
    driver.type("今夜");
    EXPECT_EQ(caption->text(), "A face\n今夜");
    // One change for each type() call and one for the return key, which adds a new line here and
    // doesn't end editing.
    EXPECT_EQ(recorder.changes, 3);
    caption->resignFirstResponder();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end"}));
    caption->setEditable(false);
    // The view covers x 10 to 240 and y 80 to 170, so this tap hits it as the first one did; only
    // the editable flag keeps the focus away.
    driver.tap({100, 100});
    EXPECT_FALSE(caption->isFirstResponder());
}

} // namespace
} // namespace os
