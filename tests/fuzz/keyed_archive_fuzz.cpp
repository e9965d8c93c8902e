// Keyed archives: any bytes are refused as undecodable (or of a later
// version) or read into a root value that archives and reads back.
#include "tests/fuzz/plist_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    os::Error error;
    std::optional<os::Value> root = os::unarchiveValue(fuzz::text(data, size), &error);
    if (!root) {
        fuzz::check(error.domain == os::KeyedArchiveErrorDomain &&
                (error.code == os::KeyedArchiveUndecodable || error.code == os::KeyedArchiveUnsupportedVersion),
            "a refusal without its error");
        return 0;
    }
    std::optional<os::Bytes> archive = os::archiveValue(*root);
    if (!archive)
        return 0; // a value with no archive form (a date too far off)
    std::optional<os::Value> again = os::unarchiveValue(fuzz::text(archive->data(), archive->size()));
    fuzz::check(again.has_value(), "a written archive does not read");
    fuzz::check(
        fuzz::archiveXmlForm(*again) == fuzz::archiveXmlForm(*root), "a written archive reads back as another value");
    return 0;
}
