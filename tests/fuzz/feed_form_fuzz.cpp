// Any text as a form-encoded answer and as two version texts: every entry
// has a key and a value on one line without its carriage return, and the
// version comparison is an order (antisymmetric, reflexive).
#include "clients/feed/SynUtilities.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    for (const auto& [key, value] : SynUtilities::dictionaryWithResponseString(text)) {
        check(!key.empty() && key.find('\n') == std::string::npos, "a key that is empty or spans lines");
        const std::string& line = value.asString();
        check(!line.empty() && line.find('\n') == std::string::npos, "a value that is empty or spans lines");
        check(line.back() != '\r', "a value ends with its line's carriage return");
    }
    std::string_view first = text.substr(0, size / 2);
    std::string_view second = text.substr(size / 2);
    int order = SynUtilities::compareVersion(first, second);
    check(order >= -1 && order <= 1, "a comparison outside -1..1");
    check(SynUtilities::compareVersion(second, first) == -order, "the comparison is not antisymmetric");
    check(SynUtilities::compareVersion(first, first) == 0, "a version differs from itself");
    return 0;
}
