#pragma once

#include "os/core/Date.h"
#include "os/core/Value.h"
#include "os/net/HttpUrlResponse.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One entry of HtkURLCache: a response with its headers (the ETag is read
// from them), its body when bodies are kept, the time it was last used and
// the time its ETag was handed out for a request still waiting for the
// answer. Used under the cache's lock only.
class HtkCachedURLResponse {
public:
    // Use date now, no reservation.
    HtkCachedURLResponse(os::HttpUrlResponse response, std::shared_ptr<const os::Bytes> data);

    const os::HttpUrlResponse& response() const { return m_response; }
    // Null when bodies are not kept.
    const std::shared_ptr<const os::Bytes>& data() const { return m_data; }
    size_t dataLength() const { return m_data ? m_data->size() : 0; }

    os::Date useDate() const;
    void setUseDate(os::Date date);
    std::optional<os::Date> reservationDate() const;
    void setReservationDate(std::optional<os::Date> date);

    // Older use date first.
    bool compareUseDate(const HtkCachedURLResponse& other) const { return useDate() < other.useDate(); }

    // "HtkCachedURLResponse 0x...: {bytes:N useDate:... resDate:...}".
    std::string description() const;

private:
    os::HttpUrlResponse m_response;
    std::shared_ptr<const os::Bytes> m_data;
    mutable std::mutex m_mutex;
    os::Date m_useDate;
    std::optional<os::Date> m_reservationDate;
};
