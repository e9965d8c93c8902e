/*
 * Downloads covers with at most MaxLoads connections open and keeps the rest in a queue. load()
 * queues a request and startNext() turns waiting entries into running Loads; a Load gathers its
 * answer and reports it to finished(), which frees the place, starts the next one and then calls
 * the callback. The two lists are shared without a lock, so all of this has to stay on one thread.
 */
#include "share/AlbumCoverLoader.h"

#include "share/album_images.h"

#include <algorithm>

// One cover's load. The connection holds it until the load ends; the loader
// holds it while it runs and cuts it off (cancel) when it goes.
class AlbumCoverLoader::Load : public os::UrlConnectionDelegate {
public:
    Load(AlbumCoverLoader& owner, Arrived arrived)
        : m_owner(&owner)
        , m_arrived(std::move(arrived))
    {
    }

    void start(const os::UrlRequest& request, std::shared_ptr<Load> self)
    {
        m_connection = os::UrlConnection::create(request, std::move(self));
    }
    void cancel()
    {
        // Cleared before the connection is cancelled, so an end() reached from that call reports
        // to nobody.
        m_owner = nullptr;
        if (auto connection = std::move(m_connection))
            connection->cancel();
    }
    Arrived takeArrived() { return std::move(m_arrived); }

    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        m_status = response.statusCode();
        // Should another response follow, the body starts afresh and does not mix two answers.
        m_body.clear();
    }
    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> data) override
    {
        m_body.insert(m_body.end(), data.begin(), data.end());
    }
    void didFinishLoading(os::UrlConnection&) override
    {
        end(share::albumImageFromAnswer(std::nullopt, m_status, m_body));
    }
    void didFailWithError(os::UrlConnection&, const os::Error&) override { end(nullptr); }

private:
    void end(std::shared_ptr<os::Image> image)
    {
        m_connection.reset();
        if (auto* owner = m_owner)
            owner->finished(*this, std::move(image));
    }

    AlbumCoverLoader* m_owner;
    Arrived m_arrived;
    std::shared_ptr<os::UrlConnection> m_connection;
    os::Bytes m_body;
    int m_status = 0;
    std::shared_ptr<os::PendingWork> m_work = os::beginPendingWork();
};

AlbumCoverLoader::~AlbumCoverLoader()
{
    cancelAll();
}

bool AlbumCoverLoader::load(const std::string& url, Arrived arrived)
{
    auto request = share::albumImageRequest(url);
    if (!request)
        return false;
    m_waiting.push_back({std::move(*request), std::move(arrived)});
    startNext();
    return true;
}

void AlbumCoverLoader::cancelAll()
{
    m_waiting.clear();
    // Emptying m_running first keeps the loop on a list that nothing else changes, and the queue
    // is already clear, so no new load can start in between.
    for (const auto& load : std::exchange(m_running, {}))
        load->cancel();
}

void AlbumCoverLoader::startNext()
{
    while (m_running.size() < MaxLoads && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        auto load = std::make_shared<Load>(*this, std::move(next.arrived));
        // Listed before it starts, so finished() can find it however soon it ends.
        m_running.push_back(load);
        load->start(next.request, load);
    }
}

void AlbumCoverLoader::finished(Load& load, std::shared_ptr<os::Image> image)
{
    auto kept = std::find_if(m_running.begin(), m_running.end(), [&](const auto& l) { return l.get() == &load; });
    if (kept == m_running.end())
        return;
    // Keeps the load alive after the erase, while `load` is still in use.
    std::shared_ptr<Load> ended = std::move(*kept);
    m_running.erase(kept);
    Arrived arrived = ended->takeArrived();
    // The free place is filled before the callback runs. The callback comes last and uses locals,
    // so it may call load() or destroy the loader.
    startNext();
    if (arrived)
        arrived(std::move(image));
}
