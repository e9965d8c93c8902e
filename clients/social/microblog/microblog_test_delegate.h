// What the microblog engines tell their delegate, recorded for tests.
#pragma once

#include "clients/social/microblog/SA_OAuthMicroblogEngineDelegate.h"
#include "clients/social/microblog/VkMicroblogParserDelegate.h"

#include "os/data/TemporaryHome.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace microblog_test {

// What a parser reported, and how often.
struct ParseReport : VkMicroblogParserDelegate {
    int successes = 0;
    int failures = 0;
    os::Array records;
    os::Error error;
    std::string identifier;
    int32_t responseType = -1;

    // The index'th record parsed, a dictionary.
    const os::Dictionary& record(size_t index) const { return records.at(index).asDictionary(); }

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

// Every callback as a line ("succeeded", "statuses 2", "failed HTTP 401",
// "finished"), all of them for the identifier the test waits on (others
// are recorded as "other <line>"); and the login cache the OAuth engine
// keeps with its delegate.
struct EngineEvents : SA_OAuthMicroblogEngineDelegate {
    std::string identifier;
    std::vector<std::string> events;
    os::Array records;
    std::optional<os::Error> error;
    std::shared_ptr<os::Image> image;
    bool finished = false;

    std::string cache;
    std::vector<std::string> stored;
    std::vector<std::optional<os::Error>> tokenFailures;

    void add(const std::string& id, std::string line)
    {
        events.push_back(id == identifier ? std::move(line) : "other " + line);
    }
    static std::string errorText(const os::Error& error) { return error.domain + " " + std::to_string(error.code); }

    void requestSucceeded(const std::string& id) override { add(id, "succeeded"); }
    void requestFailed(const std::string& id, const os::Error& failure) override
    {
        error = failure;
        add(id, "failed " + errorText(failure));
    }
    void connectionFinished(const std::string& id) override
    {
        finished = finished || id == identifier;
        add(id, "finished");
    }
    void received(const char* what, const os::Array& parsed, const std::string& id)
    {
        records = parsed;
        add(id, what + (" " + std::to_string(parsed.size())));
    }
    void statusesReceived(const os::Array& parsed, const std::string& id) override { received("statuses", parsed, id); }
    void userInfoReceived(const os::Array& parsed, const std::string& id) override { received("users", parsed, id); }
    void directMessagesReceived(const os::Array& parsed, const std::string& id) override
    {
        received("messages", parsed, id);
    }
    void miscInfoReceived(const os::Array& parsed, const std::string& id) override { received("misc", parsed, id); }
    void imageReceived(std::shared_ptr<os::Image> received, const std::string& id) override
    {
        image = received;
        add(id, received ? "image" : "no image");
    }

    void storeCachedMicroblogOAuthData(const std::string& data, const std::optional<std::string>& username) override
    {
        cache = data;
        stored.push_back(data + " for " + username.value_or("(none)"));
    }
    std::optional<std::string> cachedMicroblogOAuthDataForUsername(const std::optional<std::string>&) override
    {
        return cache;
    }
    void microblogOAuthConnectionFailedWithData(const std::optional<os::Error>& failure) override
    {
        tokenFailures.push_back(failure);
    }

    // Waits for the end of the connection `id` (which becomes the one
    // recorded as this test's).
    bool waitFor(const std::optional<std::string>& id)
    {
        if (!id)
            return false;
        identifier = *id;
        return test_support::runLoopUntil([this] { return finished; });
    }
};

}
