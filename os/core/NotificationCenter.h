#pragma once

#include "os/core/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace os {

struct Notification {
    std::string name;
    // The sender, compared by identity only (never dereferenced).
    const void* object = nullptr;
    Value userInfo;
};

class NotificationCenter;

// Keeps an observer registered while it lives; destroying or resetting it
// removes the observer. Move-only.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ~ObserverToken() { reset(); }

    void reset();
    explicit operator bool() const { return m_center != nullptr; }

private:
    friend class NotificationCenter;
    ObserverToken(NotificationCenter* center, uint64_t id)
        : m_center(center)
        , m_id(id)
    {
    }
    NotificationCenter* m_center = nullptr;
    uint64_t m_id = 0;
};

// Delivers posted notifications to the observers whose filters match, at
// once and on the posting thread, in the order the observers were added.
// An observer removed during a delivery is not called afterwards; one being
// called on another thread at that moment may still finish its call.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `name` empty: every name; `object` null: every sender.
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* object, Handler handler);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, Value userInfo = {});

private:
    friend class ObserverToken;
    struct Observer {
        uint64_t id;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    void remove(uint64_t id);
    bool isRegistered(uint64_t id) const;

    mutable std::mutex m_mutex;
    std::vector<Observer> m_observers;
    uint64_t m_nextId = 1;
};

}
