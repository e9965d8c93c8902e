/*
 * Registers observers and delivers notifications to them on the posting thread. Each registration
 * has an id held by a token, and resetting or destroying the token removes the observer. Posting
 * first selects the matching observers under the lock, then calls them without it.
 */
#include "os/core/NotificationCenter.h"

#include <algorithm>

namespace os {

// The source token is emptied, so a registration has one owner and is removed once.
ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    // Without this check, moving a token onto itself would reset it and remove its observer.
    if (this != &other) {
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ObserverToken::reset()
{
    if (m_center)
        m_center->remove(m_id);
    m_center = nullptr;
    m_id = 0;
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: threads still running while the process exits may post.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object, Handler handler)
{
    std::lock_guard lock(m_mutex);
    uint64_t id = m_nextId++;
    m_observers.push_back({id, std::move(name), object, std::make_shared<Handler>(std::move(handler))});
    // The token keeps a plain pointer to this center, so the center must outlive it.
    return ObserverToken(this, id);
}

void NotificationCenter::remove(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [id](auto& observer) { return observer.id == id; });
}

bool NotificationCenter::isRegistered(uint64_t id) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_observers.begin(), m_observers.end(), [id](auto& observer) { return observer.id == id; });
}

void NotificationCenter::post(const Notification& notification)
{
    // Handlers run without the lock, so they may post, add or remove observers themselves. Sharing
    // the handler keeps it alive even if it removes its own observer while running. Observers
    // added during a delivery are not in this list and miss the current notification.
    std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (auto& observer : m_observers) {
            bool nameMatches = observer.name.empty() || observer.name == notification.name;
            bool objectMatches = !observer.object || observer.object == notification.object;
            if (nameMatches && objectMatches)
                matching.emplace_back(observer.id, observer.handler);
        }
    }
    for (auto& [id, handler] : matching) {
        // An earlier handler or another thread may have removed this observer since the list was
        // made. Ids come from a counter that only grows, so an old id does not match a newer
        // observer.
        if (isRegistered(id))
            (*handler)(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo)
{
    post(Notification{std::move(name), object, std::move(userInfo)});
}

}
