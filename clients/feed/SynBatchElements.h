#pragma once

// The elements of the feed protocol's batch namespace.
#include "clients/feed/syn_accessors.h"

// batch:id, the caller's name for one operation of a batch.
class SynBatchID : public SynObject {
    SYN_CLASS(SynBatchID)
public:
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    static std::shared_ptr<SynBatchID> batchIDWithString(const std::optional<std::string>& text);
};

// batch:operation with its "type" (insert, update, delete, query).
class SynBatchOperation : public SynObject {
    SYN_CLASS(SynBatchOperation)
public:
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    static std::shared_ptr<SynBatchOperation> batchOperationWithType(const std::optional<std::string>& type);
};

// batch:status: the result code, reason, content type and explanation.
class SynBatchStatus : public SynObject {
    SYN_CLASS(SynBatchStatus)
public:
    SYN_INT_ATTRIBUTE(code, setCode, "code")
    SYN_STRING_ATTRIBUTE(reason, setReason, "reason")
    SYN_STRING_ATTRIBUTE(contentType, setContentType, "content-type")
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    static std::shared_ptr<SynBatchStatus> batchStatusWithCode(int32_t code, const std::optional<std::string>& reason);
};

// batch:interrupted: why a batch stopped and how far it got.
class SynBatchInterrupted : public SynObject {
    SYN_CLASS(SynBatchInterrupted)
public:
    SYN_STRING_ATTRIBUTE(reason, setReason, "reason")
    SYN_INT_ATTRIBUTE(successCount, setSuccessCount, "success")
    SYN_INT_ATTRIBUTE(errorCount, setErrorCount, "failures")
    SYN_INT_ATTRIBUTE(totalCount, setTotalCount, "parsed")
    SYN_STRING_ATTRIBUTE(contentType, setContentType, "content-type")
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    static std::shared_ptr<SynBatchInterrupted> batchInterrupted() { return object(); }
};
