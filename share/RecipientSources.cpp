/*
 * Runs the two ways of getting a recipient and hands the result to the page through m_events.
 * ask() shows the sheet, whose answer opens either the people picker or the entry screen; each
 * reports back here as to its delegate. Delegates are cleared whenever a source is finished with,
 * so none calls back late.
 */
#include "share/RecipientSources.h"

#include "share/MailRecipientList.h"

#include "os/data/Localization.h"

RecipientSources::RecipientSources(os::ViewController& screen, Events events)
    : m_screen(screen)
    , m_events(std::move(events))
{
}

// The sheet and the entry screen are shared objects and may outlive this one.
RecipientSources::~RecipientSources()
{
    if (m_actionSheet)
        m_actionSheet->setDelegate(nullptr);
    if (m_inputMailVC)
        m_inputMailVC->setDelegate(nullptr);
}

void RecipientSources::ask()
{
    m_actionSheet = std::make_shared<os::ActionSheet>(os::localizedString("Add Email address"), this,
        os::localizedString("add address cancel"), "",
        std::vector<std::string>{os::localizedString("from Address List"), os::localizedString("input by yourself")});
    m_actionSheet->setTag(0);
    m_actionSheet->showInView(m_screen.view().get());
}

void RecipientSources::actionSheetClickedButtonAtIndex(os::ActionSheet& actionSheet, int buttonIndex)
{
    if (actionSheet.tag() != 0)
        return;
    // The indices follow the order of the titles in ask(): 0 is the address list, 1 is typing. Any
    // other index does nothing.
    if (buttonIndex == 0)
        addressBookProcess();
    else if (buttonIndex == 1)
        addressInputProcess();
}

void RecipientSources::addressBookProcess()
{
    auto picker = std::make_shared<os::PeoplePicker>();
    picker->setPeoplePickerDelegate(this);
    m_screen.presentViewController(picker, true);
}

void RecipientSources::peoplePickerNavigationControllerDidCancel(os::PeoplePicker& picker)
{
    picker.setPeoplePickerDelegate(nullptr);
    m_screen.dismissViewControllerAnimated(true);
}

bool RecipientSources::peoplePickerShouldContinueAfterSelectingPerson(
    os::PeoplePicker& picker, const os::Contact& person)
{
    picker.setPeoplePickerDelegate(nullptr);
    // Copied first, because the dismissal may release the picker and what the reference points to.
    const os::Contact chosen = person;
    m_screen.dismissViewControllerAnimated(true);
    // Only the contact's first address is offered, even when there are more.
    if (chosen.emails.empty())
        m_events.noAddress();
    else
        m_events.add(chosen.firstName, chosen.lastName, chosen.emails.front());
    return false;
}

void RecipientSources::addressInputProcess()
{
    // An entry screen that is already open is used again, with what was typed in it.
    if (!m_inputMailVC) {
        m_inputMailVC = std::make_shared<ZuTInputMailAddressViewController>();
        m_inputMailVC->setDelegate(this);
    }
    m_screen.view()->addSubview(m_inputMailVC->view());
}

// The entry screen stays only if the page did not add the recipient and the address itself is
// unacceptable. A well-formed address that was not added, such as one already listed, still closes
// it.
void RecipientSources::ZuTInputMailAddressViewControllerDone(
    const std::string& firstName, const std::string& lastName, const std::string& mailAddress)
{
    // A refused address keeps the entry screen open, so the user can mend it.
    if (!m_events.add(firstName, lastName, mailAddress) && !MailRecipientList::isAcceptableAddress(mailAddress))
        return;
    dismissInputVC();
}

void RecipientSources::ZuTInputMailAddressViewControllerCancel()
{
    dismissInputVC();
}

// Dropping the screen makes the next addressInputProcess() build a new one.
void RecipientSources::dismissInputVC()
{
    if (!m_inputMailVC)
        return;
    m_inputMailVC->view()->removeFromSuperview();
    m_inputMailVC->setDelegate(nullptr);
    m_inputMailVC.reset();
}
