/*
 * Holds a cache entry whose response and body are set once by the constructor, while its two dates
 * change later and are copied in and out under the entry's mutex. The description is built from
 * those same accessors.
 */
#include "clients/fetch/HtkCachedURLResponse.h"

#include "os/core/Clock.h"

#include <cstdio>

HtkCachedURLResponse::HtkCachedURLResponse(os::HttpUrlResponse response, std::shared_ptr<const os::Bytes> data)
    : m_response(std::move(response))
    , m_data(std::move(data))
    , m_useDate(os::now())
{
}

os::Date HtkCachedURLResponse::useDate() const
{
    std::lock_guard lock(m_mutex);
    return m_useDate;
}

void HtkCachedURLResponse::setUseDate(os::Date date)
{
    std::lock_guard lock(m_mutex);
    m_useDate = date;
}

std::optional<os::Date> HtkCachedURLResponse::reservationDate() const
{
    std::lock_guard lock(m_mutex);
    return m_reservationDate;
}

void HtkCachedURLResponse::setReservationDate(std::optional<os::Date> date)
{
    std::lock_guard lock(m_mutex);
    m_reservationDate = date;
}

std::string HtkCachedURLResponse::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // No lock is held here, because useDate() and reservationDate() each take m_mutex, and one
    // thread must not lock a std::mutex twice.
    std::string text = "HtkCachedURLResponse " + std::string(address) + ": {bytes:" + std::to_string(dataLength()) +
        " useDate:" + useDate().description();
    if (auto reserved = reservationDate())
        text += " resDate:" + reserved->description();
    return text + "}";
}
