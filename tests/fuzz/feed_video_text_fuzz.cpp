// Any text as a media play time and as keywords. A play time that reads
// writes texts that read back to the same time (no overflow on the way:
// the sanitizers watch the arithmetic); keywords are never empty nor carry
// a comma or outer white space, and their joined text reads back the same.
#include "clients/feed/video/SynMediaElements.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    if (auto time = SynNormalPlayTime::normalPlayTimeWithString(text)) {
        auto again = SynNormalPlayTime::normalPlayTimeWithString(time->HHMMSSString());
        if (time->timeOffsetInMilliseconds() >= 0 || time->isNow())
            check(again && *again == *time, "a play time does not read back from its text");
        (void)time->secondsString();
        (void)time->description();
    }
    std::vector<std::string> keywords = SynMediaKeywords::keywordsFromString(text);
    for (const std::string& keyword : keywords) {
        check(!keyword.empty() && keyword.find(',') == std::string::npos, "an empty keyword or one with a comma");
        check(SynMediaKeywords::trimString(keyword) == keyword, "a keyword with white space around it");
    }
    auto joined = SynMediaKeywords::stringFromKeywords(keywords);
    check(joined.has_value() == !keywords.empty(), "keywords joined to nothing, or nothing joined to text");
    if (joined)
        check(SynMediaKeywords::keywordsFromString(*joined) == keywords, "joined keywords read back otherwise");
    auto element = SynMediaKeywords::keywordsWithString(text);
    element->addKeyword(text.substr(0, size / 2));
    (void)element->keywords();
    return 0;
}
