/*
 * Marks are one semicolon-separated text in the settings values, and both reading and writing
 * filter it through the recipient list held in memory, so a mark counts only for a listed address.
 * The list therefore has to be loaded before marks are read or changed.
 */
#include "share/ShareMailMarks.h"

#include "share/share_settings_keys.h"

#include <algorithm>

void ShareMailMarks::load(const ShareSettingsFile& file)
{
    const os::Value* stored = file.values().get(share::key::MailAddresses);
    if (stored && stored->isString())
        m_recipients = MailRecipientList::parse(stored->asString());
}

void ShareMailMarks::setRecipients(MailRecipientList recipients, ShareSettingsFile& file)
{
    // Read against the old list, so a newly added address can't pick up a stale mark from the
    // stored text. With a and b marked and a new list of b and c, only b is stored again.
    const std::vector<std::string> kept = marked(file);
    m_recipients = std::move(recipients);
    file.set(share::key::MailAddresses, m_recipients.joined());
    // A recipient that goes takes its mark with it.
    store(kept, file);
}

std::vector<std::string> ShareMailMarks::marked(const ShareSettingsFile& file) const
{
    const os::Value* stored = file.values().get(share::key::MailMarked);
    if (!stored || !stored->isString())
        return {};
    std::vector<std::string> marks;
    // Split by hand: clang's ranges reject views::split over a string_view.
    std::string_view rest = stored->asString();
    if (!rest.empty()) {
        // Each turn cuts one address and its semicolon off the front; "a;b;c" leaves "c" for the
        // line after the loop.
        for (size_t end; (end = rest.find(';')) != std::string_view::npos; rest.remove_prefix(end + 1))
            marks.emplace_back(rest.substr(0, end));
        marks.emplace_back(rest);
    }
    std::vector<std::string> inList;
    for (const MailRecipientList::Entry& entry : m_recipients.entries()) {
        if (std::find(marks.begin(), marks.end(), entry.address) != marks.end())
            inList.push_back(entry.address);
    }
    return inList;
}

void ShareMailMarks::setMarked(const std::string& address, bool on, ShareSettingsFile& file)
{
    std::vector<std::string> marks = marked(file);
    std::erase(marks, address);
    if (on)
        marks.push_back(address);
    // An address outside the list gets no mark, since store() writes listed addresses only.
    store(marks, file);
}

void ShareMailMarks::store(const std::vector<std::string>& marks, ShareSettingsFile& file) const
{
    std::string joined;
    for (const MailRecipientList::Entry& entry : m_recipients.entries()) {
        if (std::find(marks.begin(), marks.end(), entry.address) == marks.end())
            continue;
        if (!joined.empty())
            joined += ';';
        joined += entry.address;
    }
    file.set(share::key::MailMarked, joined);
}
