#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace os {

// A source of bytes read from start to end once, such as a request body
// that is made while it is sent. URL loading opens the stream, reads it on
// the thread that runs the connection and closes it when the transfer ends.
class InputStream {
public:
    enum class Status { NotOpen, Open, AtEnd, Closed, Error };

    virtual ~InputStream() = default;

    virtual void open();
    // Copies up to `maxLength` bytes into `buffer`. Returns the count copied,
    // 0 at the end of the stream, or -1 on a failure (see error()).
    virtual int64_t read(uint8_t* buffer, size_t maxLength) = 0;
    virtual void close();

    virtual Status status() const { return m_status; }
    // What went wrong after read() returned -1; nullopt otherwise.
    virtual std::optional<Error> error() const { return std::nullopt; }
    // How many bytes the stream delivers from open to end, when it knows.
    virtual std::optional<uint64_t> length() const { return std::nullopt; }

protected:
    void setStatus(Status status) { m_status = status; }

private:
    Status m_status = Status::NotOpen;
};

// A stream over bytes in memory (shared, never copied).
class DataInputStream final : public InputStream {
public:
    explicit DataInputStream(std::shared_ptr<const Bytes> data);
    explicit DataInputStream(Bytes data);

    int64_t read(uint8_t* buffer, size_t maxLength) override;
    std::optional<uint64_t> length() const override { return m_data->size(); }

private:
    std::shared_ptr<const Bytes> m_data;
    size_t m_offset = 0;
};

}
