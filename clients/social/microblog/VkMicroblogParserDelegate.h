#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <cstdint>
#include <string>

// What a parser of a microblog answer reports, exactly once, before its
// creator regains control: the records it read (an array of dictionaries in
// document order), or why it could not read them. Both carry the
// connection's identifier and response kind.
class VkMicroblogParserDelegate {
public:
    virtual ~VkMicroblogParserDelegate() = default;

    virtual void parsingSucceededForRequest(
        const std::string& identifier, int32_t responseType, const os::Array& parsedObjects) = 0;
    virtual void parsingFailedForRequest(
        const std::string& identifier, int32_t responseType, const os::Error& error) = 0;
};
