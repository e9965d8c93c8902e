#pragma once

#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/net/InputStream.h"

#include <functional>
#include <memory>

// An input stream that passes everything to the stream it wraps and tells a
// delegate about every successful read: the running count with the total
// size given at creation (monitor selector) and the bytes themselves (read
// selector). The delegate is called on the thread that made the stream: at
// once when the read happens there (before read() returns; the bytes are
// the reader's own buffer), else later through that thread's run loop
// without the reader waiting (the bytes copied), so values may arrive after
// later reads. Reads of 0 or -1 are not reported and not counted.
class SynProgressMonitorInputStream final : public os::InputStream,
                                            public std::enable_shared_from_this<SynProgressMonitorInputStream> {
public:
    // (stream, bytes read so far, total size).
    using MonitorSelector = std::function<void(SynProgressMonitorInputStream&, uint64_t read, uint64_t total)>;
    // (stream, the bytes just read, their count).
    using ReadSelector = std::function<void(SynProgressMonitorInputStream&, const uint8_t* bytes, uint64_t length)>;

    // Records the calling thread as the delegate's thread. A null stream
    // reads nothing.
    static std::shared_ptr<SynProgressMonitorInputStream> inputStreamWithStream(
        std::shared_ptr<os::InputStream> stream, uint64_t length);

    // Not owned: a delegate that is gone is not called.
    void setMonitorDelegate(std::weak_ptr<void> delegate) { m_monitorDelegate = std::move(delegate); }
    void setMonitorSelector(MonitorSelector selector) { m_monitorSelector = std::move(selector); }
    void setReadSelector(ReadSelector selector) { m_readSelector = std::move(selector); }
    // The caller's tag, only kept.
    const std::shared_ptr<void>& monitorSource() const { return m_monitorSource; }
    void setMonitorSource(std::shared_ptr<void> source) { m_monitorSource = std::move(source); }
    // Modes of the posted deliveries; empty: the default mode.
    const os::RunLoop::Modes& runLoopModes() const { return m_runLoopModes; }
    void setRunLoopModes(os::RunLoop::Modes modes) { m_runLoopModes = std::move(modes); }
    // Written only by the reading thread.
    uint64_t numBytesRead() const { return m_numBytesRead; }
    uint64_t dataSize() const { return m_dataSize; }

    void open() override;
    int64_t read(uint8_t* buffer, size_t maxLength) override;
    void close() override;
    Status status() const override;
    std::optional<os::Error> error() const override;
    std::optional<uint64_t> length() const override;

private:
    SynProgressMonitorInputStream(std::shared_ptr<os::InputStream> stream, uint64_t length);

    void deliver(std::function<void()> call);
    void invokeReadSelectorWithBuffer(const uint8_t* bytes, uint64_t length);

    std::shared_ptr<os::InputStream> m_inputStream;
    std::shared_ptr<os::Thread> m_thread;
    os::RunLoop::Modes m_runLoopModes;
    uint64_t m_dataSize = 0;
    uint64_t m_numBytesRead = 0;
    std::weak_ptr<void> m_monitorDelegate;
    MonitorSelector m_monitorSelector;
    ReadSelector m_readSelector;
    std::shared_ptr<void> m_monitorSource;
};
