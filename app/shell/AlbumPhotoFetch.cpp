/*
 * Loads one picture on a detached worker thread and reports it on the main thread. start launches
 * the thread, run spins that thread's run loop until the Load delegate notes an end or m_cancelled
 * is set, and decoded turns the collected body into pixels. The atomic m_cancelled links the two
 * threads: cancel sets it and then posts a block to the worker, because the connection is handled
 * on the worker's loop alone.
 */
#include "app/shell/AlbumPhotoFetch.h"

#include "os/core/RunLoop.h"
#include "os/core/pending_work.h"
#include "os/graphics/Image.h"
#include "os/net/UrlConnection.h"

namespace {

// Seconds without any progress before the load gives up; a user waits
// behind the curtain meanwhile.
constexpr double IdleTimeout = 20;

}

// The load on the worker's run loop: collects the body and notes the end.
class AlbumPhotoFetch::Load final : public os::UrlConnectionDelegate {
public:
    bool done = false;
    int status = 0;
    os::Bytes body;
    std::optional<os::Error> error;
    std::shared_ptr<os::UrlConnection> connection;

    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        status = response.statusCode();
        // Bytes kept from an earlier response are dropped, so the body holds what followed the
        // latest one.
        body.clear();
        body.reserve(os::bodyBufferCapacity(response, MaximumLength));
    }
    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes) override
    {
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    void didFinishLoading(os::UrlConnection&) override { done = true; }
    void didFailWithError(os::UrlConnection&, const os::Error& failure) override
    {
        error = failure;
        done = true;
    }
};

AlbumPhotoFetch::AlbumPhotoFetch(Completion completion)
    : m_completion(std::move(completion))
{
}

std::shared_ptr<AlbumPhotoFetch> AlbumPhotoFetch::start(const os::Url& url, Completion completion)
{
    // The constructor is private, so std::make_shared could not reach it.
    auto fetch = std::shared_ptr<AlbumPhotoFetch>(new AlbumPhotoFetch(std::move(completion)));
    // The closure holds the fetch, a copy of the URL and the pending-work token until run returns,
    // so the caller may let go of its pointer.
    fetch->m_worker = os::detachThread([fetch, url, work = os::beginPendingWork()] { fetch->run(url); }, "album photo");
    return fetch;
}

void AlbumPhotoFetch::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    // The connection lives on the worker's loop: it is cancelled there,
    // which also wakes the loop to see the flag.
    os::performOnThread(m_worker,
        [self = shared_from_this()] {
            // Either pointer may be null here: the load is not made yet or already dropped, or the
            // flag was seen before a connection was made.
            if (self->m_load && self->m_load->connection)
                self->m_load->connection->cancel();
        },
        false, {std::string(os::RunLoop::DefaultMode)});
}

void AlbumPhotoFetch::run(const os::Url& url)
{
    os::UrlRequest request(url, IdleTimeout);
    request.setMaximumResponseBodyLength(MaximumLength);
    request.setDeadlineInterval(Deadline);
    request.setDeadlineScalesWithLength(true);
    request.setMinimumTransferRate(MinimumRate);
    auto load = std::make_shared<Load>();
    m_load = load;
    // A cancel that came before the thread got here makes no connection, and the loop below is
    // skipped too.
    if (!m_cancelled)
        load->connection = os::UrlConnection::create(request, load);
    auto loop = os::RunLoop::current();
    // The wait has no time limit of its own; both flags are looked at again after each turn of the
    // loop.
    while (!load->done && !m_cancelled)
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
    if (load->connection)
        load->connection->cancel();
    // A cancel block that runs later finds no load, while the local pointer keeps the body for
    // decoding.
    m_load.reset();
    if (m_cancelled)
        return;

    Outcome outcome;
    // A status such as 404 gives 404 / 100 = 4 and leaves both the photo and the error empty.
    if (load->error)
        outcome.error = load->error;
    else if (load->status / 100 == 2)
        outcome = decoded(load->body);
    os::performOnMainThread(
        [self = shared_from_this(), outcome = std::make_shared<Outcome>(std::move(outcome))] {
            // A cancel made after the worker's own check is still seen here.
            if (!self->m_cancelled && self->m_completion)
                self->m_completion(std::move(*outcome));
        },
        false);
}

AlbumPhotoFetch::Outcome AlbumPhotoFetch::decoded(const os::Bytes& body)
{
    Outcome outcome;
    std::shared_ptr<os::Image> image = os::Image::fromData(body);
    // A picture under one point in either direction counts as none, and the null bytes make
    // arrived() false.
    if (!image || image->size().width < 1 || image->size().height < 1)
        return outcome;
    PixelBytes bytes = ImageUtil::dataFromUIImage2(*image, ImageUtil::BitmapInfoRGBA);
    if (!bytes)
        return outcome;
    outcome.photo.bytes = std::move(bytes);
    outcome.photo.width = int32_t(image->size().width);
    outcome.photo.height = int32_t(image->size().height);
    return outcome;
}
