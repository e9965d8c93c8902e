#pragma once

#include "os/data/vcard.h"
#include "os/ui/ViewController.h"

#include <memory>
#include <vector>

namespace os {

class Button;
class NavigationBar;
class PeoplePicker;
class ScrollView;

class PeoplePickerDelegate {
public:
    virtual ~PeoplePickerDelegate() = default;
    // Cancel was pressed; the delegate dismisses the picker.
    virtual void peoplePickerNavigationControllerDidCancel(PeoplePicker& picker) = 0;
    // A person was chosen; true would show the person's details, which this
    // picker has none of, so the answer only ends the choice.
    virtual bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePicker& picker, const Contact& person) = 0;
};

// The address book's list of people, presented modally: a bar with the
// title "All Contacts" and Cancel, then one row per contact (the name, and
// the first mail address below it) from readContacts(), scrolling when
// there are many. Without contacts it says "No Contacts".
class PeoplePicker : public ViewController {
public:
    static constexpr double RowHeight = 44;

    PeoplePicker();

    PeoplePickerDelegate* peoplePickerDelegate() const { return m_delegate; }
    void setPeoplePickerDelegate(PeoplePickerDelegate* delegate) { m_delegate = delegate; }

    const std::vector<Contact>& contacts() const { return m_contacts; }

    void loadView() override;

    // What a tap on the row of `index`, or on Cancel, does.
    void selectPerson(size_t index);
    void cancel();

private:
    std::shared_ptr<View> makeRow(size_t index, double width);

    PeoplePickerDelegate* m_delegate = nullptr;
    std::vector<Contact> m_contacts;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<ScrollView> m_list;
};

}
