// Any bytes as the feed service's error document: the errors found are
// the root's "error" children in the common namespace, each with the text
// of its fields bounded by the input; summaries and descriptions are made,
// and a group exists exactly when there is an error.
#include "clients/feed/SynServerError.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    std::vector<SynServerError> errors = SynServerErrorGroup::serverErrorsWithData(text);
    auto group = SynServerErrorGroup::groupWithData(text);
    check((group != nullptr) == !errors.empty(), "a group without errors, or errors without a group");
    // Entity references may expand; the wrapper bounds them with the input.
    for (const SynServerError& error : errors) {
        for (const auto* field : {&error.domain(), &error.code(), &error.internalReason()})
            check(!*field || (*field)->size() <= 10 * size + 100000, "a field's text is out of bounds with the input");
        (void)error.summary();
        (void)error.description();
    }
    if (group) {
        check(group->mainError() && *group->mainError() == errors.front(), "the main error is not the first");
        (void)group->description();
    }
    return 0;
}
