/*
 * Keeps two readings of one clock, where 0 stands for "not set", and works elapsed time out of
 * them on request. Starting, ending and resetting only write these numbers, so a running timing
 * costs nothing until it is asked. The dictionary form carries the numbers and the extra values
 * out and back in, and the description prints that same form.
 */
#include "clients/ads/AdkTiming.h"

#include "os/core/monotonic_clock.h"
#include "os/core/string_format.h"

#include <cmath>
#include <limits>

namespace {

// NaN and the infinities also become 0, so the comparisons that tell the states apart hold for
// whatever was stored.
double nonNegativeSeconds(const os::Value* value)
{
    if (!value || !value->isNumber())
        return 0;
    double seconds = value->toReal();
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

}

double AdkTiming::counter()
{
    return os::monotonicSeconds();
}

AdkTiming::AdkTiming(std::string category)
    : m_category(std::move(category))
{
}

std::optional<AdkTiming> AdkTiming::withDictionaryRepresentation(const os::Dictionary& dictionary)
{
    const os::Value* category = dictionary.get("category");
    if (!category || !category->isString())
        return std::nullopt;
    AdkTiming timing(category->asString());
    timing.m_startSeconds = nonNegativeSeconds(dictionary.get("start"));
    timing.m_endSeconds = nonNegativeSeconds(dictionary.get("end"));
    // A "userData" of another type is passed over and does not fail the whole timing.
    if (const os::Value* userData = dictionary.get("userData"); userData && userData->isDictionary())
        timing.m_userData = userData->asDictionary();
    return timing;
}

os::Dictionary AdkTiming::dictionaryRepresentation() const
{
    os::Dictionary dictionary{
        {"category", m_category},
        {"start", m_startSeconds},
        {"end", m_endSeconds},
    };
    if (m_userData)
        dictionary.set("userData", *m_userData);
    return dictionary;
}

void AdkTiming::start()
{
    m_startSeconds = counter();
    m_endSeconds = 0;
}

void AdkTiming::end()
{
    if (m_startSeconds > 0)
        m_endSeconds = counter();
}

void AdkTiming::reset()
{
    m_startSeconds = 0;
    m_endSeconds = 0;
}

uint32_t AdkTiming::elapsedMilliseconds() const
{
    if (m_startSeconds <= 0)
        return 0;
    // An end below the start is the unset end of a running timing. Start 100 with end 0 reads the
    // clock; start 100 with end 100.75 gives 750.
    double end = m_startSeconds > m_endSeconds ? counter() : m_endSeconds;
    double milliseconds = (end - m_startSeconds) * 1000;
    // Written as a negation so that NaN would give 0 too.
    if (!(milliseconds > 0))
        return 0;
    // Converting a double beyond the target's range is undefined in C++, so the limit is applied
    // before the cast.
    if (milliseconds >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(milliseconds);
}

std::string AdkTiming::elapsedMillisecondsString() const
{
    return std::to_string(elapsedMilliseconds());
}

void AdkTiming::setValue(const std::optional<os::Value>& value, std::string key)
{
    // The map is made even for a none value, so the dictionary form has a "userData" from here on,
    // if only an empty one.
    if (!m_userData)
        m_userData.emplace();
    if (value)
        m_userData->set(std::move(key), *value);
}

const os::Value* AdkTiming::valueForKey(std::string_view key) const
{
    return m_userData ? m_userData->get(key) : nullptr;
}

void AdkTiming::removeValueForKey(std::string_view key)
{
    if (m_userData)
        m_userData->remove(key);
}

std::string AdkTiming::description() const
{
    return os::formatString("AdkTiming (%p): %s", static_cast<const void*>(this),
        os::Value(dictionaryRepresentation()).description().c_str());
}
