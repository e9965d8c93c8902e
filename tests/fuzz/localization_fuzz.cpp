// Localisation tables: any table text is parsed (entries up to a syntax
// error) without reading past it, and a bundle holding it answers lookups.
#include "os/data/Localization.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = fuzz::text(data, size);
    int errorLine = -1;
    os::Localization::parseTable(text, &errorLine);
    fuzz::check(errorLine >= 0 && errorLine <= 1 + std::count(text.begin(), text.end(), '\n'),
        "an error line outside the text");

    const fs::path bundle = fuzz::scratchDirectory() / "bundle";
    fs::create_directories(bundle / "en.lproj");
    fuzz::writeFile(bundle / "en.lproj" / "Localizable.strings", data, size);
    os::Localization localization(os::Bundle(bundle), {"en"});
    localization.localizedString("title", "fallback");
    fuzz::check(!localization.localizedString("no such key in any table\x01").empty(), "a missing key gave no text");
    return 0;
}
