// A share screen's settings file, read as a screen reads it when it is made:
// whatever the file holds, the screen ends with a file that reads back as a
// dictionary of its flags, a file that is no dictionary is kept aside whole,
// and the recipients read from it store and read back as the same list. The
// input is also read as the stored recipient text alone.
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "share/MailRecipientList.h"
#include "share/ShareSettings.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

namespace fs = std::filesystem;
using fuzz::check;

namespace {

void checkRecipientsRoundTrip(const MailRecipientList& list)
{
    for (const MailRecipientList::Entry& entry : list.entries())
        check(!entry.address.empty() && entry.address.find_first_of(",;") == std::string::npos &&
                entry.name.find_first_of(",;") == std::string::npos,
            "a recipient entry holds a separator or no address");
    check(MailRecipientList::parse(list.joined()).entries() == list.entries(), "the recipients do not read back");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkRecipientsRoundTrip(MailRecipientList::parse(fuzz::text(data, size)));

    const fs::path directory = fuzz::scratchDirectory() / "Documents";
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path path = directory / "shareMovie.plist";
    fuzz::writeFile(path, data, size);

    ShareSettings settings = ShareSettings::load(ShareSettings::Kind::Movie, {true, false}, path.string());
    auto written = os::readPropertyList(path);
    check(written && written->isDictionary(), "the settings file does not read back as a dictionary");
    for (std::string_view key : {share::key::SocialNetValid, share::key::SocialNetOn, share::key::SaveOn,
             share::key::MailOn, share::key::GeotagOn, share::key::VideoSiteValid, share::key::VideoSiteOn}) {
        const os::Value* flag = written->asDictionary().get(key);
        check(flag && flag->isString() && (flag->asString() == "yes" || flag->asString() == "no"),
            "a flag is neither \"yes\" nor \"no\"");
    }
    if (fs::exists(directory / "shareMovie.plist.damaged")) {
        auto kept = os::readFile(directory / "shareMovie.plist.damaged");
        check(kept && std::equal(kept->begin(), kept->end(), data, data + size), "a damaged file was not kept whole");
    }
    checkRecipientsRoundTrip(settings.recipients());
    return 0;
}
