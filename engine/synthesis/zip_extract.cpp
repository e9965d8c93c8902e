/*
 * Unpacks the entries of an open zip archive into a directory, one after another. For each file
 * the stored name is checked and turned into a path, the entry is opened, an overwrite question
 * may be asked, and the data goes into a side file that takes the target's place last. Plain
 * entries are inflated and checked by minizip; encrypted ones are read raw, then decrypted,
 * inflated and checked here. Failures travel up as status codes, with errno kept beside them,
 * because the printing and closing on the way could change it.
 */
#include "engine/synthesis/zip_extract.h"

#include "engine/synthesis/zip_crypt.h"
#include "os/data/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

namespace engine {

namespace {

constexpr size_t kExtractBufferSize = 8192;
constexpr mode_t kDirectoryMode = 0775;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Returns what follows the last separator: "dir/zm.data" gives "zm.data", and a name without a
// separator comes back whole. "dir/" gives an empty view, by which extract_current_entry
// recognises a directory entry. The view points into the caller's string, which must outlive it.
std::string_view shortNameOf(std::string_view name)
{
    for (size_t i = name.size(); i > 0; --i) {
        if (isSeparator(name[i - 1]))
            return name.substr(i);
    }
    return name;
}

// A stored name may only name something below the target directory: no
// absolute path and no ".." component.
bool staysInsideTarget(std::string_view name)
{
    if (name.empty() || isSeparator(name.front()))
        return false;
    size_t start = 0;
    // Each round cuts out one component and compares it whole, so "a..b" passes while "a/../b" is
    // refused at its second component, characters 2 and 3. After a trailing separator the last
    // component is empty and passes.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Asks whether an existing file may be replaced. Reads until y, n or a (either
// case); an exhausted input counts as no. 'A' switches overwriting on for the
// rest of the archive.
bool confirmOverwrite(const std::string& name, int32_t* overwrite, std::FILE* answers)
{
    for (;;) {
        std::printf("The file %s exists. Overwrite ? [y]es, [n]o, [A]ll: ", name.c_str());
        std::fflush(stdout);
        int c;
        // Blanks and line ends before the answer are skipped, so an empty line neither counts as
        // an answer nor repeats the question.
        do {
            c = std::fgetc(answers);
        } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
        if (c == EOF) {
            std::printf("\n");
            return false;
        }
        // Drop the rest of the answer's line.
        for (int rest = c; rest != '\n' && rest != EOF;)
            rest = std::fgetc(answers);
        switch (c) {
        case 'y':
        case 'Y':
            return true;
        case 'n':
        case 'N':
            return false;
        case 'a':
        case 'A':
            *overwrite = 1;
            return true;
        // Another first character asks again: "what" is dropped up to its line end and the next
        // line is read.
        default:
            break;
        }
    }
}

// Prints the failure of a write and answers kExtractWriteError, with errno
// as the failure left it (printing may change it).
int32_t writeFailed(const char* format, const char* name = "")
{
    const int cause = errno;
    std::printf(format, name);
    errno = cause;
    return kExtractWriteError;
}

// A write may take fewer bytes than offered, so the rest is offered again from where it stopped,
// and an interrupted call is repeated. On failure errno holds the cause for writeFailed.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so a cause is supplied; otherwise writeFailed
        // would pass on a stale one.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the open entry into `fd`. Returns 0 or the failing status.
int32_t copyEntryData(unzFile archive, int fd)
{
    char buffer[kExtractBufferSize];
    for (;;) {
        int n = unzReadCurrentFile(archive, buffer, sizeof buffer);
        if (n < 0) {
            std::printf("error %d with zipfile in unzReadCurrentFile\n", n);
            return n;
        }
        // Zero marks the end of the entry, not that its data is right: for plain entries minizip
        // reports a CRC mismatch from unzCloseCurrentFile, which the caller runs before it
        // commits.
        if (n == 0)
            return 0;
        if (!writeAll(fd, buffer, static_cast<size_t>(n)))
            return writeFailed("error in writing extracted file\n");
    }
}

// Reads exactly `size` bytes of the open raw entry. Returns the count read
// or a negative minizip status.
int readRaw(unzFile archive, unsigned char* data, unsigned size)
{
    unsigned done = 0;
    while (done < size) {
        int n = unzReadCurrentFile(archive, data + done, size - done);
        if (n <= 0)
            return n < 0 ? n : static_cast<int>(done);
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

// Copies an entry with the traditional encryption, opened raw, into `fd`:
// decrypts it with `password`, inflates it and checks its CRC (minizip does
// neither for raw reads). Returns 0 or the failing status.
int32_t copyEncryptedEntryData(unzFile archive, const unz_file_info& info, int method, const char* password, int fd)
{
    ZipCryptKeys keys;
    zip_crypt_init(password, &keys);
    unsigned char header[ZIP_CRYPT_HEADER_SIZE];
    int n = readRaw(archive, header, sizeof header);
    if (n < 0) {
        std::printf("error %d with zipfile in unzReadCurrentFile\n", n);
        return n;
    }
    // Decoding the header does more than reveal the check byte: it moves the keys on by 12 bytes,
    // to the state in which the first data byte was encrypted.
    zip_crypt_decode(&keys, header, sizeof header);
    // The header's last byte repeats the CRC's high byte, or the time's when
    // the sizes follow the data.
    const unsigned check = (info.flag & 8) ? (info.dosDate >> 8) & 0xFF : (info.crc >> 24) & 0xFF;
    // Only one byte is compared, so a wrong password gets past this about once in 256 tries. The
    // CRC comparison at the end is left to catch those.
    if (n != ZIP_CRYPT_HEADER_SIZE || header[ZIP_CRYPT_HEADER_SIZE - 1] != check) {
        std::printf("error %d with zipfile in unzOpenCurrentFilePassword\n", UNZ_PARAMERROR);
        return UNZ_PARAMERROR;
    }

    z_stream stream = {};
    // Negative window bits make zlib expect bare deflate data, as zip entries hold it, without the
    // zlib header and trailer.
    if (method == Z_DEFLATED && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return UNZ_INTERNALERROR;
    unsigned char in[kExtractBufferSize];
    unsigned char out[kExtractBufferSize];
    uLong crc = crc32(0L, Z_NULL, 0);
    int32_t result = UNZ_OK;
    // Stored data has no end marker, so it counts as ended from the start; a deflated entry has to
    // reach Z_STREAM_END to pass the last check.
    bool ended = method != Z_DEFLATED;
    // The CRC runs over the decrypted and inflated bytes, the same ones that are written. A failed
    // write is recorded in result, which ends the loops below, so they need not look at the
    // returned value.
    const auto emit = [&](const unsigned char* data, size_t size) {
        crc = crc32(crc, data, static_cast<uInt>(size));
        if (writeAll(fd, reinterpret_cast<const char*>(data), size))
            return true;
        result = writeFailed("error in writing extracted file\n");
        return false;
    };
    while (result == UNZ_OK && (n = unzReadCurrentFile(archive, in, sizeof in)) > 0) {
        zip_crypt_decode(&keys, in, static_cast<size_t>(n));
        if (method != Z_DEFLATED) {
            emit(in, static_cast<size_t>(n));
            continue;
        }
        stream.next_in = in;
        stream.avail_in = static_cast<uInt>(n);
        while (result == UNZ_OK && stream.avail_in > 0 && !ended) {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                std::printf("error %d with zipfile in unzReadCurrentFile\n", UNZ_BADZIPFILE);
                result = UNZ_BADZIPFILE;
                break;
            }
            ended = status == Z_STREAM_END;
            emit(out, sizeof out - stream.avail_out);
        }
    }
    if (method == Z_DEFLATED)
        inflateEnd(&stream);
    // Failures recorded in result are handled first, because n then still holds the count of the
    // last good read.
    if (result != UNZ_OK)
        return result;
    if (n < 0) {
        std::printf("error %d with zipfile in unzReadCurrentFile\n", n);
        return n;
    }
    if (!ended || crc != info.crc) {
        std::printf("error %d with zipfile in unzCloseCurrentFile\n", UNZ_CRCERROR);
        return UNZ_CRCERROR;
    }
    return UNZ_OK;
}

} // namespace

int32_t extract_current_entry(unzFile archive, const char* targetDirectory, int32_t* withoutPath, int32_t* overwrite,
    const char* password, std::FILE* answers)
{
    // minizip fills `info` only when it answers UNZ_OK (a damaged central
    // directory leaves it as it was), so its name length is read only then.
    unz_file_info info = {};
    std::vector<char> nameBuffer;
    int err = unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (err == UNZ_OK) {
        // The first call was made for the name's length; the extra zero byte ends the name as a C
        // string.
        nameBuffer.assign(info.size_filename + 1, '\0');
        err = unzGetCurrentFileInfo(archive, &info, nameBuffer.data(), nameBuffer.size(), nullptr, 0, nullptr, 0);
    }
    if (err != UNZ_OK) {
        std::printf("error %d with zipfile in unzGetCurrentFileInfo\n", err);
        return err;
    }

    const std::string name(nameBuffer.data());
    const std::string_view shortName = shortNameOf(name);
    const std::string target(targetDirectory);

    // An unacceptable name is an error and not a skip, so extract_all_entries stops here and
    // leaves the later entries unextracted.
    if (*withoutPath == 0 && !staysInsideTarget(name)) {
        std::printf("error: entry %s lies outside the target directory\n", name.c_str());
        return UNZ_BADZIPFILE;
    }
    if (shortName.empty()) {
        // A directory entry.
        if (*withoutPath == 0) {
            std::printf("creating directory: %s\n", name.c_str());
            ::mkdir((target + "/" + name).c_str(), kDirectoryMode);
        }
        return UNZ_OK;
    }

    const std::string writeName = *withoutPath ? std::string(shortName) : name;
    const std::string writePath = target + "/" + writeName;

    // Debian's minizip reader has no decryption: an encrypted entry is read
    // raw and decrypted here. A password given for a plain entry is unused.
    const bool encrypted = (info.flag & 1) != 0;
    int method = 0;
    // A missing password, or a method other than stored and deflated, is refused before the entry
    // is opened, so this path has nothing to close.
    if (encrypted && (!password || (info.compression_method != Z_DEFLATED && info.compression_method != 0)))
        err = UNZ_PARAMERROR;
    else if (encrypted)
        err = unzOpenCurrentFile2(archive, &method, nullptr, 1);
    else
        err = unzOpenCurrentFilePassword(archive, nullptr);
    if (err != UNZ_OK) {
        std::printf("error %d with zipfile in unzOpenCurrentFilePassword\n", err);
        return err;
    }

    // The question comes before the side file is opened. A no counts as success, so the rest of
    // the archive is still extracted. After an A, *overwrite is 1 and later entries skip both the
    // lookup and the question.
    if (*overwrite == 0 && fileExists(writePath) && !confirmOverwrite(writeName, overwrite, answers)) {
        unzCloseCurrentFile(archive);
        return UNZ_OK;
    }

    // The data goes to a side file first; the target is replaced only once
    // the entry's CRC has been checked.
    os::AtomicFileWriter out;
    os::Error openError;
    bool opened = out.open(writePath, &openError, ".extracting");
    // An archive may list a file without its directories: for "a/b/c.txt" with no entry "a/b/",
    // that directory is created under the target and the open tried once more. Other causes are
    // reported as they are, and so is a missing directory when stored paths are dropped.
    if (!opened && *withoutPath == 0 && openError.code == ENOENT) {
        const size_t slash = writePath.find_last_of('/');
        if (make_directory_path(writePath.substr(0, slash).c_str()))
            opened = out.open(writePath, &openError, ".extracting");
    }

    int32_t result = UNZ_OK;
    if (!opened) {
        // writeFailed takes the cause from errno, so the code kept by the writer has to be put
        // back there first.
        errno = static_cast<int>(openError.code);
        result = writeFailed("error opening %s\n", writeName.c_str());
    } else {
        std::printf(" extracting: %s\n", writeName.c_str());
        result = encrypted ? copyEncryptedEntryData(archive, info, method, password, out.fd())
                           : copyEntryData(archive, out.fd());
    }

    // The close must come before the commit, since this is where minizip gives its CRC verdict on
    // a plain entry. For an encrypted one copyEncryptedEntryData has already compared the CRC.
    if (result == UNZ_OK) {
        err = unzCloseCurrentFile(archive);
        if (err != UNZ_OK) {
            std::printf("error %d with zipfile in unzCloseCurrentFile\n", err);
            result = err;
        }
    } else {
        // Closing may change errno, which callers read together with kExtractWriteError.
        const int cause = errno;
        unzCloseCurrentFile(archive);
        errno = cause;
    }

    if (opened && result == UNZ_OK) {
        // The date is set on the side file before the commit, so the file already carries it when
        // it appears under its final name.
        set_file_date(out.temporaryPath().c_str(), static_cast<uint32_t>(info.dosDate), info.tmu_date);
        os::Error commitError;
        if (!out.commit(&commitError)) {
            errno = static_cast<int>(commitError.code);
            result = writeFailed("error in writing extracted file\n");
        }
    }
    return result;
}

int32_t extract_all_entries(unzFile archive, const char* targetDirectory, int32_t withoutPath, int32_t overwrite,
    const char* password, std::FILE* answers)
{
    unz_global_info global;
    int err = unzGetGlobalInfo(archive, &global);
    if (err != UNZ_OK) {
        std::printf("error %d with zipfile in unzGetGlobalInfo \n", err);
        return err;
    }

    // The walk relies on the archive's own position and starts at its current entry, which is the
    // first one right after unzOpen. withoutPath and overwrite are this call's copies, so an A
    // lasts to the end of this archive and not into the next call.
    for (uLong i = 0; i < global.number_entry; ++i) {
        err = extract_current_entry(archive, targetDirectory, &withoutPath, &overwrite, password, answers);
        if (err != UNZ_OK)
            return err;
        // There is no move after the last entry, where minizip would answer with its end-of-list
        // status: three entries take two moves.
        if (i + 1 < global.number_entry) {
            err = unzGoToNextFile(archive);
            if (err != UNZ_OK) {
                std::printf("error %d with zipfile in unzGoToNextFile\n", err);
                return err;
            }
        }
    }
    return UNZ_OK;
}

void set_file_date(const char* path, uint32_t /*dosDate*/, tm_unz date)
{
    std::tm local = {};
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_mon = static_cast<int>(date.tm_mon);
    // The year may be full or counted from 1900: 2013 becomes 113, and 113 stays as it is.
    local.tm_year = static_cast<int>(date.tm_year > 1900 ? date.tm_year - 1900 : date.tm_year);
    // Zip dates are local time without a zone, so mktime is left to find out whether summer time
    // applied on that date.
    local.tm_isdst = -1;

    struct utimbuf times;
    times.actime = times.modtime = std::mktime(&local);
    ::utime(path, &times);
}

int32_t make_directory_path(const char* path)
{
    std::string buffer(path);
    if (buffer.empty())
        return 0;
    if (buffer.back() == '/')
        buffer.pop_back();
    // When the parents exist, one call is enough. Otherwise, or when the directory is already
    // there, the loop below goes through the path from the top.
    if (::mkdir(buffer.c_str(), kDirectoryMode) == 0)
        return 1;

    // Starting at 1 passes over a leading slash, which would give an empty prefix: "/x/y" is made
    // as "/x", then "/x/y". Directories already there fail with EEXIST, which is ignored.
    for (size_t i = 1; i <= buffer.size(); ++i) {
        if (i < buffer.size() && !isSeparator(buffer[i]))
            continue;
        const std::string prefix = buffer.substr(0, i);
        if (::mkdir(prefix.c_str(), kDirectoryMode) != 0 && errno == ENOENT) {
            std::printf("couldn't create directory %s\n", prefix.c_str());
            return 0;
        }
    }
    // Since mkdir failures other than ENOENT were ignored, the answer comes from what is now on
    // disk; a plain file in the way gives 0.
    struct stat st;
    return ::stat(buffer.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

} // namespace engine
