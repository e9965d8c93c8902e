#pragma once

#include "share/MailRecipientList.h"
#include "share/ShareSettingsFile.h"

#include <string>
#include <vector>

// The mail recipients of a share settings file and which of them are marked
// to receive the share mail. Changes go into the file's values; the caller
// writes the file.
class ShareMailMarks {
public:
    // Reads the stored recipients (none when absent or not text).
    void load(const ShareSettingsFile& file);

    const MailRecipientList& recipients() const { return m_recipients; }
    // Replaces the list and stores its joined form; the marks of recipients
    // no longer in the list go.
    void setRecipients(MailRecipientList recipients, ShareSettingsFile& file);

    // The marked recipients' addresses in list order.
    std::vector<std::string> marked(const ShareSettingsFile& file) const;
    void setMarked(const std::string& address, bool marked, ShareSettingsFile& file);

private:
    void store(const std::vector<std::string>& marks, ShareSettingsFile& file) const;

    MailRecipientList m_recipients;
};
