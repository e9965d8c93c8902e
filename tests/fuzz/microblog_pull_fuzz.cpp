// Every byte string given to the microblog's pull-reader answer parsers
// gives exactly one success report with records that are all dictionaries
// (possibly none), or no parser and no report when no reader opens.
#include "clients/social/microblog/VkMicroblogMessagesLibXMLParser.h"
#include "clients/social/microblog/VkMicroblogMiscLibXMLParser.h"
#include "clients/social/microblog/VkMicroblogStatusesLibXMLParser.h"
#include "clients/social/microblog/VkMicroblogUsersLibXMLParser.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

namespace {

struct Report : VkMicroblogParserDelegate {
    int successes = 0;
    int failures = 0;

    void parsingSucceededForRequest(const std::string&, int32_t, const os::Array& records) override
    {
        ++successes;
        for (const os::Value& record : records)
            check(record.isDictionary(), "a record that is no dictionary");
    }
    void parsingFailedForRequest(const std::string&, int32_t, const os::Error&) override { ++failures; }
};

template<class Parser>
void parse(const os::Bytes& xml)
{
    Report report;
    auto parser = Parser::parserWithXML(xml, &report, "fuzz", 5, 0, os::Url::parse("https://api.example.test/"));
    check(report.failures == 0, "a failure report");
    check(report.successes == (parser ? 1 : 0), "not one success for a parser, or one without");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    os::Bytes xml(data, data + size);
    parse<VkMicroblogStatusesLibXMLParser>(xml);
    parse<VkMicroblogUsersLibXMLParser>(xml);
    parse<VkMicroblogMessagesLibXMLParser>(xml);
    parse<VkMicroblogMiscLibXMLParser>(xml);
    return 0;
}
