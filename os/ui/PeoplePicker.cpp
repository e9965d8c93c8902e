/*
 * Builds a list of contacts from a snapshot taken once at construction and tells the delegate
 * which person was chosen, or that the user cancelled. loadView lays out a fixed 320 by 480 screen
 * and creates a button for every contact up front, whether in sight or not. Each button keeps only
 * its index into m_contacts, which selectPerson turns back into a contact, so the order of that
 * vector must not change once the rows exist.
 */
#include "os/ui/PeoplePicker.h"

#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/ScrollView.h"

namespace os {

namespace {

const Color RowLine{0.8, 0.8, 0.82, 1};
const Color SecondaryText{0.45, 0.45, 0.5, 1};

std::shared_ptr<Label> rowLabel(Rect frame, const std::string& text, Font font, Color color)
{
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    // Touches have to pass through the label to the button that holds it, or a tap on the text
    // would not choose the row.
    label->setUserInteractionEnabled(false);
    return label;
}

}

PeoplePicker::PeoplePicker()
    : m_contacts(readContacts())
{
}

void PeoplePicker::loadView()
{
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    root->setBackgroundColor(Color{1, 1, 1, 1});
    m_bar = std::make_shared<NavigationBar>(Rect{0, 0, 320, 44});
    m_bar->pushNavigationItem(
        "All Contacts", std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [this] { cancel(); }));
    m_list = std::make_shared<ScrollView>(Rect{0, 44, 320, 436});
    m_list->setAlwaysBounceVertical(true);
    // Twenty contacts make 20 * 44 = 880 points of content, scrolled within the 436 points below
    // the bar.
    m_list->setContentSize({320, RowHeight * static_cast<double>(m_contacts.size())});
    for (size_t i = 0; i < m_contacts.size(); ++i)
        m_list->addSubview(makeRow(i, 320));
    root->addSubview(m_list);
    root->addSubview(m_bar);
    if (m_contacts.empty()) {
        auto empty = rowLabel({0, 200, 320, 30}, "No Contacts", Font::boldSystemFont(20), SecondaryText);
        empty->setTextAlignment(TextAlignment::Center);
        root->addSubview(empty);
    }
    setView(root);
}

std::shared_ptr<View> PeoplePicker::makeRow(size_t index, double width)
{
    const Contact& contact = m_contacts[index];
    auto row = std::make_shared<Button>(Rect{0, RowHeight * static_cast<double>(index), width, RowHeight});
    row->addAction([this, index] { selectPerson(index); });
    bool hasEmail = !contact.emails.empty();
    // Without a mail address the 22-point name is centred, with 11 points above and below in the
    // 44-point row. With one it moves up to y = 3 and leaves room for the address at y = 24.
    row->addSubview(rowLabel({12, hasEmail ? 3.0 : 11.0, width - 24, 22}, contact.formattedName,
        Font::boldSystemFont(17), Color{0, 0, 0, 1}));
    if (hasEmail)
        row->addSubview(
            rowLabel({12, 24, width - 24, 17}, contact.emails.front(), Font::systemFont(13), SecondaryText));
    auto line = std::make_shared<View>(Rect{12, RowHeight - 1, width - 12, 1});
    line->setBackgroundColor(RowLine);
    line->setUserInteractionEnabled(false);
    row->addSubview(line);
    return row;
}

void PeoplePicker::selectPerson(size_t index)
{
    // This can also be called from code with any index, so one past the end is ignored. The
    // delegate's answer is not used.
    if (index < m_contacts.size() && m_delegate)
        m_delegate->peoplePickerShouldContinueAfterSelectingPerson(*this, m_contacts[index]);
}

void PeoplePicker::cancel()
{
    if (m_delegate)
        m_delegate->peoplePickerNavigationControllerDidCancel(*this);
}

}
