// Every byte string given to the microblog's event-driven answer parsers
// ends in exactly one report: records that are all dictionaries, or an
// error of the parsers' domain with a message.
#include "clients/social/microblog/VkMicroblogMessagesParser.h"
#include "clients/social/microblog/VkMicroblogMiscParser.h"
#include "clients/social/microblog/VkMicroblogStatusesParser.h"
#include "clients/social/microblog/VkMicroblogUsersParser.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

namespace {

// Hands the same bytes to four parsers in turn, each with a new Report as its delegate. Both
// callbacks raise one counter, so a success followed by a failure counts 2 and fails just as
// silence does.
struct Report : VkMicroblogParserDelegate {
    int reports = 0;

    void parsingSucceededForRequest(const std::string& identifier, int32_t, const os::Array& records) override
    {
        ++reports;
        check(identifier == "fuzz", "success for another request");
        for (const os::Value& record : records)
            check(record.isDictionary(), "a record that is no dictionary");
    }
    void parsingFailedForRequest(const std::string& identifier, int32_t, const os::Error& error) override
    {
        ++reports;
        check(identifier == "fuzz", "failure for another request");
        check(error.domain == VkMicroblogXMLParser::ErrorDomain, "an error of another domain");
        check(!error.localizedDescription().empty(), "an error without message");
    }
};

template<class Parser>
void parse(const os::Bytes& xml)
{
    Report report;
    // The identifier must match the one the callbacks compare with. Report lives on this stack
    // frame and is counted as soon as the call returns, so parsing has to finish and report within
    // it.
    Parser::parserWithXML(xml, &report, "fuzz", 5, 1);
    check(report.reports == 1, "not exactly one report");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input gives an empty buffer, which still has to end in one report from each parser.
    os::Bytes xml(data, data + size);
    parse<VkMicroblogStatusesParser>(xml);
    parse<VkMicroblogUsersParser>(xml);
    parse<VkMicroblogMessagesParser>(xml);
    parse<VkMicroblogMiscParser>(xml);
    return 0;
}
