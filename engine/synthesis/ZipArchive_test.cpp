/*
 * Checks the archive writer by reading its archives back with minizip's directory functions, the
 * engine's extractor and, where installed, the unzip command. Each test starts with a fresh
 * scratch directory holding one large and one three-byte source file. An archive must be closed
 * before it is read, because closing writes the central directory that readers start from.
 */
#include "engine/synthesis/ZipArchive.h"

#include "engine/synthesis/zip_extract.h"
#include "tests/support/faces/zip_archives.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

namespace {

using engine::testing::Bytes;
using engine::testing::readBytes;
using engine::testing::writeBytes;
using test_support::ScratchDirectory;

namespace fs = std::filesystem;

constexpr const char* kPassword = "#wTk47pxQ";

struct StoredEntry {
    std::string name;
    unz_file_info info;
};

std::vector<StoredEntry> listEntries(const std::string& zipPath)
{
    std::vector<StoredEntry> entries;
    unzFile zip = unzOpen(zipPath.c_str());
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded and an empty list returned.
    EXPECT_NE(zip, nullptr) << zipPath;
    if (!zip)
        return entries;
    for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip)) {
        StoredEntry entry;
        // minizip adds the terminating zero only when the name is shorter than the buffer, which
        // the short names in these tests are.
        char name[256];
        unzGetCurrentFileInfo(zip, &entry.info, name, sizeof name, nullptr, 0, nullptr, 0);
        entry.name = name;
        entries.push_back(entry);
    }
    unzClose(zip);
    return entries;
}

// Bytes that deflate only partly, so the encrypted stream is more than a
// few bytes.
Bytes sampleBytes(size_t size)
{
    Bytes bytes(size);
    // A fixed seed gives the same bytes on every run.
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The mask keeps six varying bits of eight, which leaves deflate about a quarter of each
        // byte to save.
        b = static_cast<uint8_t>((x >> 16) & 0x3F);
    }
    return bytes;
}

uLong crcOf(const Bytes& bytes)
{
    // The inner call with a null buffer returns the starting value of the checksum.
    return crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
}

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeBytes(m_dir / "face.zub", m_model);
        writeBytes(m_dir / "face.tga", m_texture);
    }

    ScratchDirectory m_dir;
    // The contents stay in memory beside the files on disk, so that tests can compare what comes
    // back with what went in.
    const Bytes m_model = sampleBytes(70000);
    const Bytes m_texture = {'t', 'g', 'a'};
};

TEST_F(ZipArchiveTest, AddingOrClosingWithoutAnOpenArchiveAnswersNo)
{
    ZipArchive zip;
    EXPECT_FALSE(zip.addFileToZip(m_dir / "face.zub", "face.zub"));
    EXPECT_FALSE(zip.CloseZipFile2());
    // Nothing was written beside the two source files.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);

    // After a full open and close the object must answer as it did before any archive was opened.
    ASSERT_TRUE(zip.CreateZipFile2(m_dir / "a.zip"));
    EXPECT_TRUE(zip.CloseZipFile2());
    EXPECT_FALSE(zip.CloseZipFile2());
    EXPECT_FALSE(zip.addFileToZip(m_dir / "face.zub", "face.zub"));
    // An archive without entries: only the 22-byte end record.
    EXPECT_EQ(fs::file_size(m_dir / "a.zip"), 22u);
}

TEST_F(ZipArchiveTest, EntryCarriesTheFileDate)
{
    std::tm local = {};
    local.tm_year = 2013 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // Leaves it to mktime to decide on summer time, so that 14:05:09 is the local clock time in
    // whatever zone the test runs.
    local.tm_isdst = -1;
    struct utimbuf times;
    // utime sets both times, but the writer dates the entry by the modification time alone.
    times.actime = times.modtime = std::mktime(&local);
    ASSERT_EQ(::utime((m_dir / "face.tga").c_str(), &times), 0);

    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2(m_dir / "a.zip"));
    ASSERT_TRUE(zip.addFileToZip(m_dir / "face.tga", "face.tga"));
    ASSERT_TRUE(zip.CloseZipFile2());

    const auto entries = listEntries(m_dir / "a.zip");
    ASSERT_EQ(entries.size(), 1u);
    const tm_unz& date = entries[0].info.tmu_date;
    // The zip format keeps seconds in two-second steps: 9 is stored as 8.
    EXPECT_EQ(date.tm_sec, 8u);
    EXPECT_EQ(date.tm_min, 5u);
    EXPECT_EQ(date.tm_hour, 14u);
    EXPECT_EQ(date.tm_mday, 1u);
    // Months count from 0 as in std::tm, so 2 is March; the year below is the full one, not
    // counted from 1900.
    EXPECT_EQ(date.tm_mon, 2u);
    EXPECT_EQ(date.tm_year, 2013u);
}

TEST_F(ZipArchiveTest, UnreadableFileAddsNoEntryAndKeepsTheArchiveOpen)
{
    fs::create_directory(m_dir / "folder");
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2Password(m_dir / "a.zip", kPassword));
    // The missing file fails at stat, while the folder passes it and is refused for not being a
    // regular file. Both are turned away before minizip is called, so no entry is begun.
    EXPECT_FALSE(zip.addFileToZip(m_dir / "missing", "missing"));
    EXPECT_FALSE(zip.addFileToZip(m_dir / "folder", "folder"));
    EXPECT_TRUE(zip.addFileToZip(m_dir / "face.tga", "face.tga"));
    EXPECT_TRUE(zip.CloseZipFile2());

    const auto entries = listEntries(m_dir / "a.zip");
    // One entry shows that the two refusals left no trace and that the later file was still
    // accepted.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "face.tga");
}

TEST_F(ZipArchiveTest, PasswordEncryptsEveryEntry)
{
    // Both rounds write a.zip, so the second also shows that creating replaces the earlier
    // archive: two entries are expected, not four.
    for (const bool withPassword : {true, false}) {
        SCOPED_TRACE(withPassword ? "with password" : "without password");
        ZipArchive zip;
        ASSERT_TRUE(withPassword ? zip.CreateZipFile2Password(m_dir / "a.zip", kPassword)
                                 : zip.CreateZipFile2(m_dir / "a.zip"));
        ASSERT_TRUE(zip.addFileToZip(m_dir / "face.zub", "face.zub"));
        // The stored name differs from the source path, so the extractor has to restore the file
        // under img.
        ASSERT_TRUE(zip.addFileToZip(m_dir / "face.tga", "img/face.tga"));
        ASSERT_TRUE(zip.CloseZipFile2());

        const auto entries = listEntries(m_dir / "a.zip");
        ASSERT_EQ(entries.size(), 2u);
        const Bytes* plain[] = {&m_model, &m_texture};
        for (size_t i = 0; i < 2; ++i) {
            // Bit 0 of the flags marks an encrypted entry.
            EXPECT_EQ(entries[i].info.flag & 1u, withPassword ? 1u : 0u);
            EXPECT_EQ(entries[i].info.compression_method, static_cast<uLong>(Z_DEFLATED));
            // The checksum and size describe the plain bytes, before deflating and encrypting, so
            // the same values are expected with and without a password.
            EXPECT_EQ(entries[i].info.crc, crcOf(*plain[i]));
            EXPECT_EQ(entries[i].info.uncompressed_size, plain[i]->size());
        }

        // Each round has its own output directory; otherwise files restored by the first could
        // satisfy the checks of the second.
        const std::string out = m_dir / (withPassword ? "out-pw" : "out");
        fs::create_directory(out);
        unzFile reader = unzOpen((m_dir / "a.zip").c_str());
        ::testing::internal::CaptureStdout();
        const int32_t status =
            engine::extract_all_entries(reader, out.c_str(), 0, 1, withPassword ? kPassword : nullptr);
        ::testing::internal::GetCapturedStdout();
        unzClose(reader);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readBytes(out + "/face.zub"), m_model);
        EXPECT_EQ(readBytes(out + "/img/face.tga"), m_texture);
    }
}

TEST_F(ZipArchiveTest, WrongPasswordRestoresNothing)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2Password(m_dir / "a.zip", kPassword));
    ASSERT_TRUE(zip.addFileToZip(m_dir / "face.zub", "face.zub"));
    ASSERT_TRUE(zip.CloseZipFile2());

    fs::create_directory(m_dir / "out");
    // The cast gives both list elements the type const char*; a bare nullptr would keep the loop
    // from deducing one.
    for (const char* password : {"wrong", static_cast<const char*>(nullptr)}) {
        unzFile reader = unzOpen((m_dir / "a.zip").c_str());
        ::testing::internal::CaptureStdout();
        const int32_t status = engine::extract_all_entries(reader, (m_dir / "out").c_str(), 1, 1, password);
        ::testing::internal::GetCapturedStdout();
        unzClose(reader);
        EXPECT_NE(status, 0);
        // Both rounds share this directory, so the first must leave nothing behind for the second
        // to pass.
        EXPECT_TRUE(fs::is_empty(m_dir / "out"));
    }
}

TEST_F(ZipArchiveTest, DebianUnzipRestoresThePasswordArchive)
{
    if (!fs::exists("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is not installed (scripts/install-deps installs it)";
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2Password(m_dir / "a.zip", kPassword));
    ASSERT_TRUE(zip.addFileToZip(m_dir / "face.zub", "face.zub"));
    ASSERT_TRUE(zip.addFileToZip(m_dir / "face.tga", "face.tga"));
    ASSERT_TRUE(zip.CloseZipFile2());

    const std::string out = m_dir / "out";
    // The single quotes keep the shell from interpreting characters in the password and the paths.
    const std::string command =
        "/usr/bin/unzip -qq -P '" + std::string(kPassword) + "' '" + (m_dir / "a.zip") + "' -d '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readBytes(out + "/face.zub"), m_model);
    EXPECT_EQ(readBytes(out + "/face.tga"), m_texture);

    // This command is expected to fail, so its messages are discarded and only its exit status
    // counts.
    const std::string wrong =
        "/usr/bin/unzip -qq -P nope '" + (m_dir / "a.zip") + "' -d '" + (m_dir / "wrong") + "' >/dev/null 2>&1";
    EXPECT_NE(std::system(wrong.c_str()), 0);
}

} // namespace
