#pragma once

#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/net/InputStream.h"

#include <functional>
#include <memory>

// An input stream that passes everything to the stream it wraps and tells a
// delegate about every successful read, with the bytes read. The delegate
// is called on the thread that made the wrapper: at once when the read
// happens there (before read() returns, with the reader's own buffer), else
// later through that thread's run loop with a copy of the bytes (so the
// reader may reuse its buffer at once). Reads of 0 or -1 are not reported.
class HtkReadMonitorInputStream final : public os::InputStream,
                                        public std::enable_shared_from_this<HtkReadMonitorInputStream> {
public:
    // (wrapper, bytes read, their count).
    using ReadSelector = std::function<void(HtkReadMonitorInputStream&, const uint8_t* bytes, int64_t length)>;

    // Records the calling thread as the delegate's thread.
    static std::shared_ptr<HtkReadMonitorInputStream> inputStreamWithStream(std::shared_ptr<os::InputStream> stream);

    // Not owned: a delegate that is gone is not called.
    void setReadDelegate(std::weak_ptr<void> delegate) { m_readDelegate = std::move(delegate); }
    void setReadSelector(ReadSelector selector) { m_readSelector = std::move(selector); }
    // Modes of the posted deliveries; empty: the run loop's common modes.
    void setRunLoopModes(os::RunLoop::Modes modes) { m_runLoopModes = std::move(modes); }
    const std::shared_ptr<os::InputStream>& wrappedStream() const { return m_inputStream; }

    void open() override;
    int64_t read(uint8_t* buffer, size_t maxLength) override;
    void close() override;
    Status status() const override;
    std::optional<os::Error> error() const override;
    std::optional<uint64_t> length() const override;

private:
    explicit HtkReadMonitorInputStream(std::shared_ptr<os::InputStream> stream);

    void invokeReadSelector(const uint8_t* bytes, int64_t length);

    std::shared_ptr<os::InputStream> m_inputStream;
    std::shared_ptr<os::Thread> m_thread;
    os::RunLoop::Modes m_runLoopModes;
    std::weak_ptr<void> m_readDelegate;
    ReadSelector m_readSelector;
};
