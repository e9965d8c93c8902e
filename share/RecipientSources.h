#pragma once

// Where the recipients page takes a new recipient from: an action sheet
// offers the address book (the people picker, over the screen) or an
// address typed in (the entry screen, over the page). A chosen contact
// without an address, or an address the page refuses, is said by the page;
// a refused typed address keeps the entry screen open for mending.
// Main thread only.

#include "share/ZuTInputMailAddressViewController.h"

#include "os/ui/ActionSheet.h"
#include "os/ui/PeoplePicker.h"
#include "os/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class RecipientSources : public os::ActionSheetDelegate,
                         public ZuTInputMailAddressViewControllerDelegate,
                         public os::PeoplePickerDelegate {
public:
    struct Events {
        // A recipient chosen or typed in; true when the page added it.
        std::function<bool(const std::string& firstName, const std::string& lastName, const std::string& address)> add;
        // A contact without an address was chosen.
        std::function<void()> noAddress;
    };

    // `screen` is the share screen the page slides over; it outlives this.
    RecipientSources(os::ViewController& screen, Events events);
    ~RecipientSources() override;
    RecipientSources(const RecipientSources&) = delete;
    RecipientSources& operator=(const RecipientSources&) = delete;

    // The action sheet: from the address list, or typed in.
    void ask();
    void addressBookProcess();
    void addressInputProcess();
    void dismissInputVC();
    const std::shared_ptr<ZuTInputMailAddressViewController>& inputMailVC() const { return m_inputMailVC; }

    void actionSheetClickedButtonAtIndex(os::ActionSheet& actionSheet, int buttonIndex) override;
    void ZuTInputMailAddressViewControllerDone(
        const std::string& firstName, const std::string& lastName, const std::string& mailAddress) override;
    void ZuTInputMailAddressViewControllerCancel() override;
    void peoplePickerNavigationControllerDidCancel(os::PeoplePicker& picker) override;
    bool peoplePickerShouldContinueAfterSelectingPerson(os::PeoplePicker& picker, const os::Contact& person) override;

private:
    os::ViewController& m_screen;
    Events m_events;
    std::shared_ptr<ZuTInputMailAddressViewController> m_inputMailVC;
    std::shared_ptr<os::ActionSheet> m_actionSheet;
};
