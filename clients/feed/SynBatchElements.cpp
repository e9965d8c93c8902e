/*
 * Defines the descriptors of four batch elements and the factories that build three of them from
 * plain values. A factory takes a new instance from object() and fills it through the setters
 * declared in the header, so its values take the same path as a caller's later changes.
 */
#include "clients/feed/SynBatchElements.h"

#include "clients/feed/SynNamespaces.h"

using SynNamespaces::Batch;

// The attribute names in these specs must match, character for character, the strings the header
// gives its accessor macros.
SYN_DEFINE_CLASS(SynBatchID, SynObject, {.ns = Batch, .localName = "id", .content = true})
SYN_DEFINE_CLASS(SynBatchOperation, SynObject, {.ns = Batch, .localName = "operation", .attributes = {"type"}})
SYN_DEFINE_CLASS(SynBatchStatus, SynObject,
    {.ns = Batch, .localName = "status", .attributes = {"code", "reason", "content-type"}, .content = true})
SYN_DEFINE_CLASS(SynBatchInterrupted, SynObject,
    {.ns = Batch,
        .localName = "interrupted",
        .attributes = {"reason", "success", "failures", "parsed", "content-type"},
        .content = true})

std::shared_ptr<SynBatchID> SynBatchID::batchIDWithString(const std::optional<std::string>& text)
{
    auto batchID = object();
    batchID->setStringValue(text);
    return batchID;
}

std::shared_ptr<SynBatchOperation> SynBatchOperation::batchOperationWithType(const std::optional<std::string>& type)
{
    auto operation = object();
    operation->setType(type);
    return operation;
}

std::shared_ptr<SynBatchStatus> SynBatchStatus::batchStatusWithCode(
    int32_t code, const std::optional<std::string>& reason)
{
    auto status = object();
    status->setReason(reason);
    status->setCode(code);
    return status;
}
