#pragma once

// The screen on which the user types a recipient in: first name, last name
// and mail address, with Back and Done in its bar. Done hands the three
// texts as typed to the delegate, which checks them and closes the screen.

#include "os/ui/BarButtonItem.h"
#include "os/ui/TextField.h"
#include "os/ui/Toolbar.h"
#include "os/ui/ViewController.h"

#include <memory>
#include <string>

class ZuTInputMailAddressViewControllerDelegate {
public:
    virtual ~ZuTInputMailAddressViewControllerDelegate() = default;
    virtual void ZuTInputMailAddressViewControllerDone(
        const std::string& firstName, const std::string& lastName, const std::string& mailAddress) = 0;
    virtual void ZuTInputMailAddressViewControllerCancel() = 0;
};

class ZuTInputMailAddressViewController : public os::ViewController, public os::TextFieldDelegate {
public:
    ZuTInputMailAddressViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTInputMailAddressViewControllerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation orientation) override;

    void donePressed();
    void backPressed();

    const std::shared_ptr<os::TextField>& firstNameField() const { return m_firstNameField; }
    const std::shared_ptr<os::TextField>& lastNameField() const { return m_lastNameField; }
    const std::shared_ptr<os::TextField>& mailAddressField() const { return m_mailAddressField; }

    // The return key moves on to the next field, and sends the form from
    // the last one.
    bool textFieldShouldReturn(os::TextField& textField) override;

private:
    ZuTInputMailAddressViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::Toolbar> m_bar;
    std::shared_ptr<os::BarButtonItem> m_backButton;
    std::shared_ptr<os::BarButtonItem> m_doneButton;
    std::shared_ptr<os::TextField> m_firstNameField;
    std::shared_ptr<os::TextField> m_lastNameField;
    std::shared_ptr<os::TextField> m_mailAddressField;
};
