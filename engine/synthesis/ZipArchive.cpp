#include "engine/synthesis/ZipArchive.h"

#include "engine/synthesis/zip_crypt.h"
#include "os/data/atomic_file.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

constexpr int kDeflateWindowBits = 15;
constexpr int kDeflateMemoryLevel = 8;
constexpr int kDeflateStrategy = 0;

// Entry information dated with a file's modification time in the local
// calendar; all zero when the time has no local form.
zip_fileinfo entryInfoFor(std::time_t modified)
{
    zip_fileinfo info = {};
    std::tm local;
    if (!::localtime_r(&modified, &local))
        return info;
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

// Deflates `size` bytes without a zlib wrapper, as zip entries store them,
// into `out` after `offset` reserved bytes.
bool deflateRaw(const Bytef* data, size_t size, size_t offset, std::vector<unsigned char>& out)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -kDeflateWindowBits, kDeflateMemoryLevel,
            kDeflateStrategy) != Z_OK)
        return false;
    out.resize(offset + deflateBound(&stream, static_cast<uLong>(size)));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data() + offset;
    stream.avail_out = static_cast<uInt>(out.size() - offset);
    const int status = deflate(&stream, Z_FINISH);
    out.resize(offset + stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

// The entry is deflated and encrypted here and handed to minizip as raw data
// with the encryption flag: Debian's minizip encrypts wrongly on 64-bit
// systems (see zip_crypt.h).
bool addEncryptedEntry(zipFile zip, const std::string& password, const std::vector<uint8_t>& bytes,
    const std::string& newname, const zip_fileinfo& info)
{
    const Bytef* plain = bytes.data();
    // The check bytes of the encryption header come from the CRC, so it is
    // needed before the data.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), plain, static_cast<uInt>(bytes.size()));

    std::vector<unsigned char> data;
    if (!deflateRaw(plain, bytes.size(), ZIP_CRYPT_HEADER_SIZE, data))
        return false;
    ZipCryptKeys keys;
    zip_crypt_make_header(password.c_str(), crc, data.data(), &keys);
    zip_crypt_encode(&keys, data.data() + ZIP_CRYPT_HEADER_SIZE, data.size() - ZIP_CRYPT_HEADER_SIZE);

    constexpr int kRaw = 1;
    constexpr uLong kVersionMadeBy = 0;
    constexpr uLong kEncryptedFlag = 1;
    if (zipOpenNewFileInZip4(zip, newname.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
            Z_DEFAULT_COMPRESSION, kRaw, kDeflateWindowBits, kDeflateMemoryLevel, kDeflateStrategy, nullptr, crc,
            kVersionMadeBy, kEncryptedFlag) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
    const bool closed = zipCloseFileInZipRaw(zip, bytes.size(), crc) == ZIP_OK;
    return written && closed;
}

} // namespace

ZipArchive::~ZipArchive()
{
    CloseZipFile2();
}

bool ZipArchive::CreateZipFile2(const std::string& path)
{
    if (m_zipFile)
        CloseZipFile2();
    m_zipFile = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    return m_zipFile != nullptr;
}

bool ZipArchive::CreateZipFile2Password(const std::string& path, const std::string& password)
{
    if (m_zipFile)
        CloseZipFile2();
    m_password = password;
    if (CreateZipFile2(path))
        return true;
    m_password.clear();
    return false;
}

bool ZipArchive::addFileToZip(const std::string& filePath, const std::string& newname)
{
    if (!m_zipFile)
        return false;

    // A directory opens as a stream but reads as nothing: refuse it like any
    // other file that cannot be read.
    struct stat st;
    if (::stat(filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::optional<os::Bytes> file = os::readFile(filePath);
    if (!file)
        return false;
    const os::Bytes& bytes = *file;
    const zip_fileinfo info = entryInfoFor(st.st_mtime);
    // Entries are written without zip64 records.
    if (bytes.size() >= UINT32_MAX)
        return false;

    if (!m_password.empty())
        return addEncryptedEntry(m_zipFile, m_password, bytes, newname, info);

    if (zipOpenNewFileInZip(m_zipFile, newname.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
            Z_DEFAULT_COMPRESSION) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(m_zipFile, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    const bool closed = zipCloseFileInZip(m_zipFile) == ZIP_OK;
    return written && closed;
}

bool ZipArchive::CloseZipFile2()
{
    m_password.clear();
    if (!m_zipFile)
        return false;
    const int err = zipClose(m_zipFile, nullptr);
    m_zipFile = nullptr;
    return err == ZIP_OK;
}
