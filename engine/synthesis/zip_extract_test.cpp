/*
 * Runs the extraction against real files in a scratch directory for each test. Archives come from
 * a helper, from minizip's writer or, for one damaged case, from the stored test data. The extract
 * helper unpacks them and hands back the status and the printed text, which the tests check along
 * with what then lies on disk. Several tests compare the printed lines exactly, so a change of
 * wording in the extraction code must be matched here.
 */
#include "engine/synthesis/zip_extract.h"

#include "engine/synthesis/zip_crypt.h"

#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace engine {
namespace {

using test_support::ScratchDirectory;
using testing::Bytes;
using testing::readBytes;
using testing::writeBytes;
using testing::writeZip;
using testing::ZipEntry;

namespace fs = std::filesystem;

// Extracts the archive at `zipPath` into `target`; returns the status and the
// lines printed on standard output.
struct Extraction {
    int32_t status;
    std::string output;
};

// An archive that does not open fails the running test here; the -1 only lets the caller carry on
// to its own checks.
Extraction extract(const std::string& zipPath, const std::string& target, int32_t withoutPath, int32_t overwrite,
    const char* password = nullptr, const std::string& answers = "")
{
    unzFile archive = unzOpen(zipPath.c_str());
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return {-1, ""};
    // The stream is opened for reading only, so nothing is written through the const_cast. It
    // reads from the string's own memory and is closed while answers is still alive.
    std::FILE* input = ::fmemopen(const_cast<char*>(answers.data()), answers.size(), "r");
    ::testing::internal::CaptureStdout();
    const int32_t status =
        extract_all_entries(archive, target.c_str(), withoutPath, overwrite, password, input ? input : stdin);
    std::string output = ::testing::internal::GetCapturedStdout();
    if (input)
        std::fclose(input);
    unzClose(archive);
    return {status, output};
}

// Directories get a trailing slash to tell them from files. The iterator's order is unspecified,
// so the names are sorted to allow comparison with a fixed list.
std::vector<std::string> filesUnder(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(entry.path(), dir).string() + (entry.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZipExtract, WithoutPathWritesEachEntryUnderItsShortName)
{
    ScratchDirectory dir;
    const std::string target = dir / "out";
    fs::create_directory(target);
    writeZip(dir / "a.zip", {{"dir/", {}}, {"dir/zm.data", {1, 2, 3}}, {"top.txt", {'t'}}});
    const auto workingDirectory = fs::current_path();

    const Extraction run = extract(dir / "a.zip", target, 1, 1);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(filesUnder(target), (std::vector<std::string>{"top.txt", "zm.data"}));
    EXPECT_EQ(readBytes(target + "/zm.data"), (Bytes{1, 2, 3}));
    // Three entries print two lines, because a directory entry is passed over silently when paths
    // are dropped. The lines follow the archive's order, while the list of files above is sorted.
    EXPECT_EQ(run.output, " extracting: zm.data\n extracting: top.txt\n");
    EXPECT_EQ(fs::current_path(), workingDirectory);
}

TEST(ZipExtract, ArchiveOfDirectoriesOnlyExtractsNothingQuietly)
{
    ScratchDirectory dir;
    writeZip(dir / "a.zip", {{"dir/", {}}, {"dir/sub/", {}}});
    fs::create_directory(dir / "out");

    const Extraction run = extract(dir / "a.zip", dir / "out", 1, 1);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(ZipExtract, WithPathKeepsDirectoriesAndRefusesEscapingNames)
{
    ScratchDirectory dir;
    fs::create_directory(dir / "out");
    // No entry names "a/b/", so c.txt can only arrive if the extraction creates that directory
    // itself after its first open fails; "a/" is made by its own entry.
    writeZip(dir / "good.zip", {{"a/", {}}, {"a/b/c.txt", {'c'}}, {"d.txt", {'d'}}});
    const Extraction good = extract(dir / "good.zip", dir / "out", 0, 1);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(filesUnder(dir / "out"), (std::vector<std::string>{"a/", "a/b/", "a/b/c.txt", "d.txt"}));
    EXPECT_EQ(readBytes(dir / "out/a/b/c.txt"), Bytes{'c'});

    // The names cover a leading "..", one behind an ordinary directory, an absolute path and a
    // backslash as separator. The name check refuses them before a file is opened, so the same
    // message is expected for each.
    for (const char* name : {"../escaped.txt", "a/../../escaped.txt", "/tmp/escaped.txt", "..\\escaped.txt"}) {
        SCOPED_TRACE(name);
        writeZip(dir / "bad.zip", {{name, {'x'}}});
        const Extraction bad = extract(dir / "bad.zip", dir / "out", 0, 1);
        EXPECT_NE(bad.status, 0);
        EXPECT_NE(bad.output.find("outside the target directory"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    }
}

TEST(ZipExtract, OverwriteAsksBeforeReplacingAFile)
{
    struct Case {
        std::string answers;
        Bytes first, second; // the two files afterwards
    };
    // Two files exist, so up to two questions are asked. With "n\n" the second question meets the
    // end of the input, which counts as no. With "what\nA\n" the first line only repeats the first
    // question, and the A then replaces both files without a second one.
    const Case cases[] = {
        {"n\n", {'o', '1'}, {'o', '2'}}, {"y\nn\n", {'n', '1'}, {'o', '2'}},
        {"what\nA\n", {'n', '1'}, {'n', '2'}}, // A answers for the rest of the archive
        {"", {'o', '1'}, {'o', '2'}},          // no answer keeps the files
    };
    ScratchDirectory dir;
    writeZip(dir / "a.zip", {{"one", {'n', '1'}}, {"two", {'n', '2'}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // Both files are written afresh for each case, since the case before may have replaced
        // them.
        writeBytes(dir / "out/one", {'o', '1'});
        writeBytes(dir / "out/two", {'o', '2'});
        const Extraction run = extract(dir / "a.zip", dir / "out", 1, 0, nullptr, c.answers);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("The file one exists. Overwrite ? [y]es, [n]o, [A]ll: "), std::string::npos);
        EXPECT_EQ(readBytes(dir / "out/one"), c.first);
        EXPECT_EQ(readBytes(dir / "out/two"), c.second);
    }
}

TEST(ZipExtract, DamagedEntryLeavesTheExistingFileAlone)
{
    ScratchDirectory dir;
    writeZip(dir / "a.zip", {{"data.bin", Bytes(4000, 'z')}});
    // Flip a byte of the stored CRC in the local header (offset 14) so that
    // the entry reads whole but fails its check.
    Bytes zip = readBytes(dir / "a.zip");
    zip[14] ^= 0xFF;
    writeBytes(dir / "a.zip", zip);
    writeBytes(dir / "out/data.bin", {'o', 'l', 'd'});

    const Extraction run = extract(dir / "a.zip", dir / "out", 1, 1);

    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("error"), std::string::npos) << run.output;
    EXPECT_EQ(readBytes(dir / "out/data.bin"), (Bytes{'o', 'l', 'd'}));
    // The listing must hold the old file alone, so a side file left behind would fail the test
    // too.
    EXPECT_EQ(filesUnder(dir / "out"), std::vector<std::string>{"data.bin"});
}

// A central-directory record with a damaged signature: minizip opens the
// archive but cannot describe its entry, so nothing is extracted in either
// mode and the error is reported.
TEST(ZipExtract, DamagedCentralDirectoryIsReportedAndExtractsNothing)
{
    ScratchDirectory dir;
    fs::create_directory(dir / "out");
    const std::string zip = test_support::testDataPath("badinput/damaged-central-directory.zip");
    for (int32_t withoutPath : {1, 0}) {
        const Extraction run = extract(zip, dir / "out", withoutPath, 1);
        EXPECT_NE(run.status, 0);
        // The expected text is built from the returned status, so the test does not fix which code
        // minizip gives but does demand that the printed and returned codes agree.
        EXPECT_EQ(run.output, "error " + std::to_string(run.status) + " with zipfile in unzGetCurrentFileInfo\n");
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
}

TEST(ZipExtract, UnwritableTargetIsReported)
{
    ScratchDirectory dir;
    writeZip(dir / "a.zip", {{"x.txt", {'x'}}});
    // Stored paths are dropped here, and in that mode a missing directory is not created, so the
    // open error stands. With withoutPath 0 the directory would be made and the entry extracted.
    const Extraction run = extract(dir / "a.zip", dir / "missing", 1, 1);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.output, "error opening x.txt\n");
}

TEST(ZipExtract, ExtractedFileCarriesTheEntryDate)
{
    ScratchDirectory dir;
    zipFile zip = zipOpen((dir / "a.zip").c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info = {};
    // Months count from 0 here, so 2 is March. The seconds need to be even, because a zip entry's
    // DOS time stores them in steps of two.
    info.tmz_date = {10, 5, 14, 1, 2, 2013}; // 1 March 2013, 14:05:10
    ASSERT_EQ(zipOpenNewFileInZip(zip, "d.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, -1), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, "d", 1), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    fs::create_directory(dir / "out");

    ASSERT_EQ(extract(dir / "a.zip", dir / "out", 1, 1).status, 0);

    struct stat st;
    // The time is read back as local time, since set_file_date turned the entry's fields into a
    // time stamp with mktime in that same zone.
    ASSERT_EQ(::stat((dir / "out/d.txt").c_str(), &st), 0);
    std::tm local;
    ::localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 2013);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 1);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 5);
    EXPECT_EQ(local.tm_sec, 10);
}

TEST(ZipExtract, DecryptsStoredEncryptedEntries)
{
    // An encrypted entry stored without compression, written raw.
    ScratchDirectory dir;
    const Bytes plain = {'s', 't', 'o', 'r', 'e', 'd'};
    const uLong crc = crc32(0L, plain.data(), static_cast<uInt>(plain.size()));
    // Room for the header comes first, then the six plain bytes, 18 in all. The header has to be
    // made before the data is encoded, because making it sets up the keys and the data continues
    // from the state it leaves.
    Bytes data(ZIP_CRYPT_HEADER_SIZE);
    data.insert(data.end(), plain.begin(), plain.end());
    ZipCryptKeys keys;
    zip_crypt_make_header("pw", crc, data.data(), &keys);
    zip_crypt_encode(&keys, data.data() + ZIP_CRYPT_HEADER_SIZE, plain.size());
    zipFile zip = zipOpen((dir / "a.zip").c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info = {};
    // After the null comment come method 0 for stored, level 0, and 1 for raw writing. The last
    // argument sets flag bit 0, by which extract_current_entry recognises an encrypted entry.
    ASSERT_EQ(zipOpenNewFileInZip4(
                  zip, "s.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1, 15, 8, 0, nullptr, crc, 0, 1),
        ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
    // minizip saw only the 18 encrypted bytes, so a raw close has to be told the plain size, 6,
    // and the CRC of the plain bytes.
    ASSERT_EQ(zipCloseFileInZipRaw(zip, plain.size(), crc), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    fs::create_directory(dir / "out");

    // The header's bytes are random, so a wrong password may fail at the check byte or, if that
    // matches by chance, at the CRC. The test therefore accepts any failing status, and demands
    // that no file is left.
    EXPECT_NE(extract(dir / "a.zip", dir / "out", 1, 1, "wrong").status, 0);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    EXPECT_EQ(extract(dir / "a.zip", dir / "out", 1, 1, "pw").status, 0);
    EXPECT_EQ(readBytes(dir / "out/s.txt"), plain);
}

TEST(ZipExtract, MakeDirectoryPath)
{
    ScratchDirectory dir;
    EXPECT_EQ(make_directory_path(""), 0);
    EXPECT_EQ(make_directory_path((dir / "a/b/c/").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_EQ(make_directory_path((dir / "a/b").c_str()), 1); // already there
    writeBytes(dir / "file", {'f'});
    // Making a directory below a plain file fails with ENOTDIR, which the loop ignores, so this 0
    // comes from the final look at the path.
    EXPECT_EQ(make_directory_path((dir / "file/sub").c_str()), 0);
}

} // namespace
} // namespace engine
