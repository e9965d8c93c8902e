// What the microblog's parsers and engines report, recorded for tests.
#pragma once

#include "clients/social/microblog/VkMicroblogParserDelegate.h"

#include <gtest/gtest.h>

#include <string>

namespace microblog_test {

// What a parser reported, and how often.
struct ParseReport : VkMicroblogParserDelegate {
    int successes = 0;
    int failures = 0;
    os::Array records;
    os::Error error;
    std::string identifier;
    int32_t responseType = -1;

    void parsingSucceededForRequest(const std::string& id, int32_t kind, const os::Array& parsed) override
    {
        ++successes;
        records = parsed;
        identifier = id;
        responseType = kind;
    }
    void parsingFailedForRequest(const std::string& id, int32_t kind, const os::Error& failure) override
    {
        ++failures;
        error = failure;
        identifier = id;
        responseType = kind;
    }
};

}
