#pragma once

#include "os/core/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A named stopwatch on the monotonic clock, with a small map of extra values
// that travel with it. Idle (start 0), running (start > 0, end 0) or ended
// (both > 0). Main thread only.
class AdkTiming {
public:
    // Seconds on the monotonic clock (os::monotonicSeconds, the virtual time
    // under a virtual clock). Any thread.
    static double counter();

    explicit AdkTiming(std::string category);
    // From the dictionary form ("category", "start", "end", "userData").
    // Nullopt when "category" is no text; numbers that are missing, not
    // numbers or negative count as 0.
    static std::optional<AdkTiming> withDictionaryRepresentation(const os::Dictionary& dictionary);
    os::Dictionary dictionaryRepresentation() const;

    const std::string& category() const { return m_category; }
    double startSeconds() const { return m_startSeconds; }
    double endSeconds() const { return m_endSeconds; }
    bool isActive() const { return m_startSeconds > 0 && m_endSeconds == 0; }

    // Starts (again) now, from any state.
    void start();
    // Ends (or moves the end to) now when started; otherwise nothing.
    void end();
    void reset();

    // (end - start) in milliseconds, truncated into 0..UINT32_MAX; while
    // running, now stands for the end; 0 when never started.
    uint32_t elapsedMilliseconds() const;
    std::string elapsedMillisecondsString() const;

    // A none value leaves the key as it was.
    void setValue(const std::optional<os::Value>& value, std::string key);
    const os::Value* valueForKey(std::string_view key) const;
    void removeValueForKey(std::string_view key);
    os::Dictionary keysAndValues() const { return m_userData.value_or(os::Dictionary()); }

    // "AdkTiming (0x...): {...}"
    std::string description() const;

private:
    std::string m_category;
    double m_startSeconds = 0;
    double m_endSeconds = 0;
    std::optional<os::Dictionary> m_userData;
};
