/*
 * Lays out a fixed 320 x 480 form of three captioned text fields with a toolbar, and passes what
 * was typed to a delegate. loadView builds the bar, its buttons and the fields; viewDidLoad then
 * sets up those same fields, so it needs loadView to have run. The Done button and the return key
 * on the last field both end in donePressed, which reads the texts at that moment. With no
 * delegate set, both bar buttons do nothing.
 */
#include "share/ZuTInputMailAddressViewController.h"

#include "share/share_style.h"

#include "os/data/Localization.h"
#include "os/graphics/Image.h"
#include "os/ui/Label.h"

namespace {

std::shared_ptr<os::TextField> inputField(double y, const std::string& placeholder)
{
    auto field = std::make_shared<os::TextField>(os::Rect{20, y, 280, 31});
    field->setBorderStyle(os::TextBorderStyle::RoundedRect);
    field->setFont(os::Font::systemFont(17));
    field->setPlaceholder(placeholder);
    return field;
}

// A caption sits 24 above its field: for the first pair, 60 + 20 ends at 80 and the field starts
// at 84. Pairs repeat every 70, so a new field needs both of its y values moved together.
std::shared_ptr<os::Label> fieldCaption(double y, const std::string& text)
{
    auto label = std::make_shared<os::Label>(os::Rect{22, y, 276, 20});
    label->setText(text);
    label->setFont(os::Font::boldSystemFont(14));
    label->setTextColor({1, 1, 1, 1});
    return label;
}

}

void ZuTInputMailAddressViewController::loadView()
{
    auto root = std::make_shared<os::View>(os::Rect{0, 0, 320, 480});
    m_bar = share::style::mailToolbar();
    m_backButton = std::make_shared<os::BarButtonItem>(
        os::localizedString("btback"), os::BarButtonItemStyle::Bordered, [this] { backPressed(); });
    m_doneButton = std::make_shared<os::BarButtonItem>(
        os::localizedString("btdone"), os::BarButtonItemStyle::Done, [this] { donePressed(); });
    // The flexible space takes up the spare width, which keeps Back at the left end and Done at
    // the right.
    m_bar->setItems(
        {m_backButton, std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::FlexibleSpace), m_doneButton});
    m_firstNameField = inputField(84, os::localizedString("First name"));
    m_lastNameField = inputField(154, os::localizedString("Last name"));
    m_mailAddressField = inputField(224, "name@example.com");
    m_mailAddressField->setKeyboardType(os::KeyboardType::EmailAddress);
    root->addSubview(m_bar);
    root->addSubview(fieldCaption(60, os::localizedString("First name")));
    root->addSubview(m_firstNameField);
    root->addSubview(fieldCaption(130, os::localizedString("Last name")));
    root->addSubview(m_lastNameField);
    root->addSubview(fieldCaption(200, os::localizedString("Email address")));
    root->addSubview(m_mailAddressField);
    setView(root);
}

void ZuTInputMailAddressViewController::viewDidLoad()
{
    view()->setBackgroundColor(share::style::pageColor());
    for (const auto& field : {m_firstNameField, m_lastNameField, m_mailAddressField}) {
        field->setDelegate(this);
        field->setReturnKeyType(os::ReturnKeyType::Next);
    }
    // Overrides the Next set by the loop, since return on this field submits instead of moving on.
    m_mailAddressField->setReturnKeyType(os::ReturnKeyType::Done);
}

bool ZuTInputMailAddressViewController::shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation orientation)
{
    return orientation == os::InterfaceOrientation::Portrait;
}

void ZuTInputMailAddressViewController::donePressed()
{
    if (m_delegate)
        m_delegate->ZuTInputMailAddressViewControllerDone(
            m_firstNameField->text(), m_lastNameField->text(), m_mailAddressField->text());
}

void ZuTInputMailAddressViewController::backPressed()
{
    if (m_delegate)
        m_delegate->ZuTInputMailAddressViewControllerCancel();
}

bool ZuTInputMailAddressViewController::textFieldShouldReturn(os::TextField& textField)
{
    // Fields are told apart by address, so this must compare with the very objects loadView
    // created.
    if (&textField == m_firstNameField.get()) {
        m_lastNameField->becomeFirstResponder();
    } else if (&textField == m_lastNameField.get()) {
        m_mailAddressField->becomeFirstResponder();
    } else {
        // The keyboard is let go before the delegate hears of Done, as that call may close the
        // screen.
        textField.resignFirstResponder();
        donePressed();
    }
    // The key has been dealt with above whichever field sent it, so the field's own handling is
    // declined.
    return false;
}
