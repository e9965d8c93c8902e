/*
 * Collects a response body in memory or through a file handle; whether m_fileHandle is set decides
 * which, and also which limit applies. For a download to a path, prepareTemporaryFile() comes
 * first, append() fills the file and moveIntoPlace() finishes it. A non-empty m_temporaryPath
 * marks a file this object must still delete, which the destructor does if the fetch never got
 * that far.
 */
#include "clients/fetch/HtkFetcherDownload.h"

#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"

#include <system_error>

void HtkFetcherDownload::setData(const Data& data)
{
    // Copied because append() and restart() modify the buffer in place, which must not reach the
    // caller's data.
    m_data = data ? std::make_shared<os::Bytes>(*data) : nullptr;
    m_length = m_data ? m_data->size() : 0;
}

void HtkFetcherDownload::forgetBody()
{
    m_data = nullptr;
    m_length = 0;
}

void HtkFetcherDownload::startBuffer()
{
    if (!m_fileHandle)
        m_data = std::make_shared<os::Bytes>();
}

bool HtkFetcherDownload::prepareTemporaryFile(os::Error* error)
{
    auto handle = os::FileHandle::createUnique(os::temporaryDirectory(), "htkhttpfetcher_", error);
    if (!handle)
        return false;
    m_temporaryPath = handle->path();
    m_fileHandle = std::move(handle);
    return true;
}

void HtkFetcherDownload::restart()
{
    if (m_data)
        m_data->clear();
    if (m_fileHandle)
        m_fileHandle->truncateFileAtOffset(0);
    m_length = 0;
}

bool HtkFetcherDownload::acceptsAnnouncedLength(const os::HttpUrlResponse& response)
{
    int64_t announced = response.expectedContentLength();
    // The sign is tested first: cast to unsigned, -1 would exceed any realistic limit and be
    // refused. A length equal to the limit passes.
    if (announced > 0 && static_cast<uint64_t>(announced) > limit())
        return false;
    if (m_data)
        m_data->reserve(os::bodyBufferCapacity(response, m_maxDataLength));
    return true;
}

bool HtkFetcherDownload::append(std::span<const uint8_t> bytes, os::Error* error)
{
    if (m_fileHandle)
        return writeToFile(bytes, error);
    // The connection keeps the body within the limit.
    if (!m_data)
        m_data = std::make_shared<os::Bytes>();
    m_data->insert(m_data->end(), bytes.begin(), bytes.end());
    m_length = m_data->size();
    return true;
}

bool HtkFetcherDownload::writeToFile(std::span<const uint8_t> bytes, os::Error* error)
{
    if (!m_fileHandle->writeData(bytes, error))
        return false;
    auto offset = m_fileHandle->offsetInFile(error);
    if (!offset)
        return false;
    // Taken from the handle's position, not summed, so bytes before the starting position count
    // too.
    m_length = *offset;
    return true;
}

bool HtkFetcherDownload::replaceBody(const Data& data)
{
    if (!m_fileHandle) {
        m_data = std::make_shared<os::Bytes>(*data);
        m_length = m_data->size();
        return true;
    }
    return m_fileHandle->truncateFileAtOffset(0) && writeToFile(*data, nullptr);
}

bool HtkFetcherDownload::moveIntoPlace(os::Error* error)
{
    if (m_fileHandle) {
        // With the handle gone, append() would write to memory, so the body must be complete by
        // now.
        m_fileHandle->closeFile();
        m_fileHandle = nullptr;
    }
    // On failure the temporary path is kept, so deleteTemporaryFile() can still remove the file.
    if (!os::moveFileAtomically(m_temporaryPath, m_path, error))
        return false;
    m_temporaryPath.clear();
    return true;
}

void HtkFetcherDownload::deleteTemporaryFile()
{
    // Without a temporary path the handle is the caller's and is left open.
    if (m_temporaryPath.empty())
        return;
    // The handle was opened on the temporary file by the fetcher itself.
    if (m_fileHandle) {
        m_fileHandle->closeFile();
        m_fileHandle = nullptr;
    }
    // The error_code overload reports failure without throwing, which matters because the
    // destructor runs this.
    std::error_code ignored;
    std::filesystem::remove(m_temporaryPath, ignored);
    m_temporaryPath.clear();
}
