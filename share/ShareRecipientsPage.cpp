/*
 * Keeps three things in step: the recipients in the settings, the rows on screen and the editing
 * mode. A change of the list is made on a copy taken from the settings, and the copy is then
 * handed back through setRecipients. Rows and list entries share one order, so a row's tag is also
 * its index in the list. Deleting takes two calls, the row's request and the answer to the alert,
 * joined by m_mailItemIndexToDelete.
 */
#include "share/ShareRecipientsPage.h"

#include "share/share_style.h"

#include "app/kit/screen_style.h"
#include "app/state/format_text.h"
#include "os/data/Localization.h"
#include "os/graphics/Image.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"

namespace {

// Exactly one screen width to the right of PageIn, so the slide changes only x, from 320 to 0.
const os::Rect PageOut{320, 0, 320, 480};
const os::Rect PageIn{0, 0, 320, 480};

}

// The callbacks capture this, which holds because m_sources is a member and goes away with the
// page. The result of add tells the sources whether the recipient was taken.
ShareRecipientsPage::ShareRecipientsPage(os::ViewController& screen, ShareSettings& settings)
    : m_screen(screen)
    , m_settings(settings)
    , m_sources(screen,
          {
              .add = [this](const std::string& firstName, const std::string& lastName,
                         const std::string& address) { return addEmailItem(firstName, lastName, address); },
              .noAddress = [this] { showAlert(os::localizedString("No Email address"), NoEmailAlert); },
          })
{
}

// An alert may still be on screen when the page goes. Clearing its delegate keeps a later
// dismissal from calling into a destroyed object; alerts already gone fail to lock and are passed
// over.
ShareRecipientsPage::~ShareRecipientsPage()
{
    for (const auto& weak : m_alerts) {
        if (auto alert = weak.lock())
            alert->setDelegate(nullptr);
    }
}

void ShareRecipientsPage::mailSettingPressed()
{
    os::Application::shared().setStatusBarHidden(true);
    if (!m_mailSettingView)
        build();
    // Back takes the view out only when its slide ends, so the view may still have a superview
    // here and must not be added twice.
    if (!m_mailSettingView->superview())
        m_screen.view()->addSubview(m_mailSettingView);
    os::View::animate(SlideDuration, [this] { m_mailSettingView->setFrame(PageIn); });
}

void ShareRecipientsPage::build()
{
    m_mailSettingView = std::make_shared<os::View>(PageOut);
    m_mailSettingView->setBackgroundColor(share::style::pageColor());

    auto toolbar = share::style::mailToolbar();
    m_mailEditButtonRef = std::make_shared<os::BarButtonItem>(
        os::localizedString("btedit"), os::BarButtonItemStyle::Bordered, [this] { mailSettingTopBarButton2Pressed(); });
    toolbar->setItems({std::make_shared<os::BarButtonItem>(os::localizedString("btback"),
                           os::BarButtonItemStyle::Bordered, [this] { mailSettingTopBarButton1Pressed(); }),
        std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::FlexibleSpace), m_mailEditButtonRef});
    // Set before the rows are made, since addRow reads it, and in agreement with the "btedit"
    // title given above.
    m_mailEditMode = 0;

    m_newAddressButton = std::make_shared<os::Button>(os::Rect{10.5, 64, RecipientRows::Width, RecipientRows::Height});
    m_newAddressButton->setBackgroundImage(os::Image::named("bg_row.png"));
    m_newAddressButton->setTitle(os::localizedString("add new address"));
    // Light on the dark row art, so the title reads.
    m_newAddressButton->setTitleColor(app::style::kBone);
    m_newAddressButton->addAction([this] { newAddressButtonPressed(); });

    for (const MailRecipientList::Entry& entry : m_settings.recipients().entries())
        addRow(entry);

    m_mailSettingView->addSubview(toolbar);
    m_mailSettingView->addSubview(m_newAddressButton);
    m_mailSettingView->addSubview(m_rows.scrollView());
}

void ShareRecipientsPage::addRow(const MailRecipientList::Entry& entry)
{
    m_rows.add(entry, m_settings.isMarked(entry.address), m_mailEditMode == 1, this);
}

void ShareRecipientsPage::mailSettingTopBarButton1Pressed()
{
    // Goes through the Edit / Done handler so that the mode, the button's title and the rows
    // change together.
    if (m_mailEditMode == 1)
        mailSettingTopBarButton2Pressed();
    // The animation holds its own reference to the view and doesn't capture this, so it can finish
    // even if the page object is destroyed meanwhile.
    auto page = m_mailSettingView;
    os::View::animate(
        SlideDuration, [page] { page->setFrame(PageOut); }, [page] { page->removeFromSuperview(); });
    os::Application::shared().setStatusBarStyle(os::StatusBarStyle::BlackTranslucent);
    os::Application::shared().setStatusBarHidden(false, os::StatusBarAnimation::Slide);
}

void ShareRecipientsPage::mailSettingTopBarButton2Pressed()
{
    m_mailEditMode = m_mailEditMode == 1 ? 0 : 1;
    // The title names what the next touch does, so it reads "btdone" while editing.
    m_mailEditButtonRef->setTitle(os::localizedString(m_mailEditMode == 1 ? "btdone" : "btedit"));
    m_rows.setEditing(m_mailEditMode == 1);
}

void ShareRecipientsPage::newAddressButtonPressed()
{
    if (m_mailEditMode == 1)
        return;
    m_sources.ask();
}

// The settings are touched only after an Added result, so a refused or duplicate address leaves
// the stored list as it was.
bool ShareRecipientsPage::addEmailItem(
    const std::string& firstName, const std::string& lastName, const std::string& address)
{
    MailRecipientList list = m_settings.recipients();
    switch (list.add(firstName, lastName, address)) {
    case MailRecipientList::AddResult::Refused:
        showAlert(os::localizedString("mail address refused"), RefusedAlert);
        return false;
    case MailRecipientList::AddResult::Duplicate:
        showAlert(os::localizedString("This address already registered"), DuplicateAlert);
        return false;
    case MailRecipientList::AddResult::Added:
        break;
    }
    // Without a built page there is no row to add; build() later makes it from the settings. The
    // entry is read here because the list is moved away just below.
    if (m_mailSettingView)
        addRow(list.entries().back());
    m_settings.setRecipients(std::move(list));
    return true;
}

void ShareRecipientsPage::ZuTMailItemViewDeleteRequest(int tag)
{
    const ZuTMailItemView* row = m_rows.row(tag);
    if (!row)
        return;
    // The alert reports only which button was pressed, so the row it asks about is remembered
    // here.
    m_mailItemIndexToDelete = tag;
    showAlert(app::formatText(os::localizedString("delete address"), {row->address()}), DeleteAlert,
        os::localizedString("NO"), {os::localizedString("YES")});
}

void ShareRecipientsPage::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex)
{
    // The other alerts report here too, hence the tag check. Button 0 is the cancel button, "NO";
    // "YES" is 1.
    if (alertView.tag() == DeleteAlert && buttonIndex != 0)
        removeEmailItem();
}

void ShareRecipientsPage::removeEmailItem()
{
    if (!m_rows.row(m_mailItemIndexToDelete))
        return;
    const size_t index = static_cast<size_t>(m_mailItemIndexToDelete);
    // The index is copied out first, because the field goes back to -1, its value when no deletion
    // is pending.
    m_mailItemIndexToDelete = -1;
    m_rows.remove(index);
    MailRecipientList list = m_settings.recipients();
    // The row and the entry are removed under the same index; a list shorter than the rows is left
    // alone.
    if (index < list.count())
        list.remove(index);
    m_settings.setRecipients(std::move(list));
}

void ShareRecipientsPage::ZuTMailItemViewCheckChanged(int tag, bool checked)
{
    // Marks are kept by address, not by row, so they don't shift when an earlier row is deleted.
    if (const ZuTMailItemView* row = m_rows.row(tag))
        m_settings.setMarked(row->address(), checked);
}

std::vector<std::string> ShareRecipientsPage::markedAddresses() const
{
    return m_settings.markedAddresses();
}

// An empty cancel text falls back to the localized "OK". The cancel button is index 0 and the
// others follow from 1.
void ShareRecipientsPage::showAlert(
    const std::string& message, int tag, const std::string& cancel, std::vector<std::string> others)
{
    auto alert = std::make_shared<os::AlertView>(
        "", message, this, cancel.empty() ? os::localizedString("OK") : cancel, std::move(others));
    alert->setTag(tag);
    alert->show();
    // Held weakly: the destructor needs to reach alerts that still exist, but the page must not
    // keep dismissed ones alive.
    m_alerts.push_back(alert);
}
