// Any bytes read as one of the analytics client's stored files (the
// saved-session list, the current session) are refused, or give a value
// that archives and reads back the same and encodes as a report record.
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "tests/fuzz/plist_form.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<os::Value> archive = os::unarchiveValue(fuzz::text(data, size));
    if (!archive)
        return 0;

    if (auto records = TallyStoredFiles::savedSessionsFromArchive(*archive)) {
        auto again = TallyStoredFiles::savedSessionsFromArchive(os::Array(records->begin(), records->end()));
        check(again && *again == *records, "saved records do not read back");
    }

    if (auto session = TallySession::fromArchive(*archive)) {
        os::Value written = session->archive();
        auto copy = TallySession::fromArchive(written);
        check(copy != nullptr, "an archived session is refused");
        // Compared in XML form: a damaged archive may hold NaN, which is
        // unequal to itself as a value.
        check(fuzz::archiveXmlForm(copy->archive()) == fuzz::archiveXmlForm(written),
            "an archived session reads back changed");
        check(copy->data() == session->data(), "a session read back encodes another record");
    }
    return 0;
}
