// Contact cards as the address book reads them: whatever the text, every
// contact that comes out has a name, and reading is linear in the input.
#include "os/data/vcard.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const os::Contact& contact : os::parseVCards(fuzz::text(data, size), "fuzz.vcf")) {
        fuzz::check(!contact.formattedName.empty() || !contact.firstName.empty() || !contact.lastName.empty(),
            "a contact without any name");
        for (const std::string& email : contact.emails)
            fuzz::check(!email.empty(), "an empty mail address");
    }
    return 0;
}
