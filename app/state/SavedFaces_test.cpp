/*
 * Checks that the saved-face table, the files in Documents and the sample face stay consistent
 * through launches, additions, deletions and damage. The tests prepare Documents by hand or by a
 * launch, call SavedFaces, and then compare the table in memory with its plist and with the files
 * that remain. One test runs the table check against several broken states and expects the same
 * result each time. The others cover the test that decides whether a package loads, and the
 * thumbnails, where a borrowed picture must not end up in another face's file.
 */
#include "app/state/SavedFaces.h"
#include "app/state/app_test_fixture.h"

#include "app/state/face_package_check.h"

#include "os/core/log.h"
#include "os/data/backup_mark.h"
#include "os/services/store_ledger.h"
#include "tests/support/faces/face_drawing.h"

#include <chrono>

namespace {

using Faces = AppStateTest;

// What the application does at launch with the shared state; the face on
// display at launch.
std::string launch()
{
    // Forgetting comes first, so that a second launch has to read the table and the balances back
    // from Documents.
    ZuTCommonParts::forgetSharedState();
    std::string sampleFace = app::SavedFaces::initFaceSettings();
    app::Wallet::checkPurchasedItems();
    return sampleFace;
}

TEST_F(Faces, FirstLaunchWritesTheTableTheBalancesAndTheSampleFaceAndASecondKeepsThem)
{
    // Plain text will do as a package here: unpacking copies the bytes without checking that they
    // load.
    writeSampleFace("sample face package bytes");
    const std::string sampleFace = launch();

    // The first entry is the number of names, stored as a string.
    EXPECT_EQ(readPlist(app::SavedFaces::tableFilePath()), (os::Value(os::Array{"1", "sample_face"})));
    EXPECT_EQ(readPlist(documents() + "PurchasedItemsPreference.plist"),
        os::Value(os::Dictionary{
            {"keyPurchasedCoins", 500}, {"keyPurchasedSpirits", 0}, {"keyPurchasedInfiniteSpirits", 1}}));
    EXPECT_EQ(coinBalance, 500);
    auto package = os::readFile(documents() + "sample_face.data");
    ASSERT_TRUE(package);
    EXPECT_EQ(bytesOf(*package), "sample face package bytes");
    auto thumbnail = os::readFile(documents() + "sample_face.jpg");
    ASSERT_TRUE(thumbnail);
    // The two bytes below are read by index, so a shorter file has to end the test here.
    ASSERT_GT(thumbnail->size(), 2u);
    EXPECT_EQ((*thumbnail)[0], 0xFF); // a JPEG
    EXPECT_EQ((*thumbnail)[1], 0xD8);
    // The probe file tells whether backup marks work here at all. Where they do, the thumbnail
    // carries one and the sample package does not.
    if (os::setExcludedFromBackup(m_home.path() / "probe") != os::BackupMarkResult::Unsupported) {
        EXPECT_TRUE(os::isExcludedFromBackup(documents() + "sample_face.jpg"));
        EXPECT_FALSE(os::isExcludedFromBackup(documents() + "sample_face.data"));
    }
    // The archive is unpacked in a temporary folder, and launch also removes these two names from
    // Documents.
    EXPECT_FALSE(std::filesystem::exists(documents() + "def_face.data.zip"));
    EXPECT_FALSE(std::filesystem::exists(documents() + "def_face.data"));
    EXPECT_EQ(sampleFace, documents() + "sample_face");
    EXPECT_EQ(currentPartsSelection, kDefaultPartsSelection);
    EXPECT_EQ(readPlist(documents() + "sample_face_nv120917.plist"), (os::Value(os::Array{-1, 0, 0, 0, 0})));

    // The second launch keeps what the first one wrote, even when the bundle
    // brings another sample face.
    app::SavedFaces::addToModelDataTable("2012-05-06-10-11-12");
    // The balance is changed in memory and then stored; without the store the second launch would
    // not find 40.
    coinBalance = 40;
    app::Wallet::updatePurchasedItems();
    // This text is no picture. Launch looks only at whether the file exists, so it must come
    // through unchanged.
    ASSERT_TRUE(os::writeFileAtomically(documents() + "sample_face.jpg", "kept thumbnail"));
    writeSampleFace("another package");
    launch();
    EXPECT_EQ(bytesOf(*os::readFile(documents() + "sample_face.data")), "sample face package bytes");
    EXPECT_EQ(bytesOf(*os::readFile(documents() + "sample_face.jpg")), "kept thumbnail");
    EXPECT_EQ(app::SavedFaces::savedFaceTable(), (std::vector<std::string>{"sample_face", "2012-05-06-10-11-12"}));
    EXPECT_EQ(app::Wallet::getCoinsAmount(), 40);
}

TEST_F(Faces, AddingAndDeletingAFaceKeepsTheTableAndTheFilesTogether)
{
    writeSampleFace();
    launch();
    const std::string name = "2012-05-06-10-11-12";
    app::SavedFaces::addToModelDataTable(name);
    EXPECT_EQ(readPlist(app::SavedFaces::tableFilePath()), (os::Value(os::Array{"2", "sample_face", name})));
    EXPECT_EQ(app::SavedFaces::getModelNum(), 2);
    EXPECT_EQ(app::SavedFaces::getModelNameAtIndex(1), name);
    EXPECT_EQ(app::SavedFaces::getModelPathAtIndex(1), documents() + name);
    // Index 2 is one past the end of a table of two names.
    EXPECT_EQ(app::SavedFaces::getModelNameAtIndex(2), "");

    // These are the files deleteFaceAtIndex removes for a face. A new kind of file per face
    // belongs in both lists, or this test will not notice that it stays behind.
    const char* suffixes[] = {".data", ".jpg", "_nv120917.plist", "_nv120917bg.data", "_nv120917bg2.data"};
    for (const char* suffix : suffixes)
        ASSERT_TRUE(os::writeFileAtomically(documents() + name + suffix, "x"));
    app::SavedFaces::deleteFaceAtIndex(0); // the sample face stays
    app::SavedFaces::deleteFaceAtIndex(5); // no such face
    EXPECT_EQ(app::SavedFaces::getModelNum(), 2);
    app::SavedFaces::deleteFaceAtIndex(1);
    EXPECT_EQ(readPlist(app::SavedFaces::tableFilePath()), (os::Value(os::Array{"1", "sample_face"})));
    for (const char* suffix : suffixes)
        EXPECT_FALSE(std::filesystem::exists(documents() + name + suffix)) << suffix;
    EXPECT_TRUE(std::filesystem::exists(documents() + "sample_face.data"));
}

// A real package, unlike the short texts used elsewhere: the table check deletes an unlisted
// package that does not load, so a made-up one would vanish instead of being listed.
std::string packageText()
{
    const os::Bytes& package = runtime::test::sampleFacePackage();
    return std::string(package.begin(), package.end());
}

bool logged(const os::LogCapture& log, std::string_view text)
{
    const auto lines = log.lines();
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Whatever state the table is in, it lists each saved face once, and only
// saved faces: a face whose package was stored when the application ended
// before the table was written is taken back, a package that does not load
// and that no face owns is removed, and the other files of Documents are
// neither listed nor touched.
TEST_F(Faces, TheTableListsEverySavedFaceOnceAndNothingElse)
{
    writeSampleFace();
    const std::string older = "2012-05-06-10-11-12";
    const std::string newer = "2012-05-06-10-11-13";
    const char* table = "ModelDataTable.plist";
    struct Case {
        const char* what;
        std::optional<std::string> tableFile; // nullopt: no table
    };
    // Builds the same layout as the application, the count followed by the names. The count
    // includes repeats: the case that lists a face twice starts with "4" and has to end as "3".
    const auto tableOf = [](std::vector<std::string> names) {
        os::Array values{std::to_string(names.size())};
        values.insert(values.end(), names.begin(), names.end());
        const os::Bytes bytes = os::serializePropertyList(values, os::PropertyListFormat::Xml).value_or(os::Bytes());
        return std::string(bytes.begin(), bytes.end());
    };
    const Case cases[] = {
        {"the table lists both", tableOf({"sample_face", older, newer})},
        {"the newer face was stored but not listed", tableOf({"sample_face", older})},
        {"no face was listed", tableOf({"sample_face"})},
        {"a face is listed twice", tableOf({"sample_face", older, older, newer})},
        {"the table is damaged", std::string("<plist><array><string>3")},
        {"the table is gone", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty Documents folder, so no table or package is carried over
        // from the case before.
        std::filesystem::remove_all(documents());
        std::filesystem::create_directories(documents());
        const auto now = std::filesystem::file_time_type::clock::now();
        // Two saved faces, the older made first.
        ASSERT_TRUE(os::writeFileAtomically(documents() + older + ".data", packageText()));
        // Unlisted packages are taken in by file time, so the hour between them fixes the order in
        // which the rebuilt table must list them.
        std::filesystem::last_write_time(documents() + older + ".data", now - std::chrono::hours(1));
        ASSERT_TRUE(os::writeFileAtomically(documents() + newer + ".data", packageText()));
        // Files of Documents that are no face, and a package cut short.
        const std::vector<std::string> others = {"face.data", "tmp_img_for_edit.data", older + "_nv120917bg.data",
            older + "_nv120917bg2.data", "sample_face.data"};
        for (const std::string& other : others) {
            // "face.data" gets a package that would load, so only its name keeps it out of the
            // table. The others hold text that does not load and would be deleted if their names
            // were not recognised.
            ASSERT_TRUE(os::writeFileAtomically(documents() + other, other == "face.data" ? packageText() : "other"));
        }
        // The name looks like that of a saved face but the package is cut off, so it has to be
        // deleted and not listed.
        const std::string cut = packageText().substr(0, 6000);
        ASSERT_TRUE(os::writeFileAtomically(documents() + "2012-05-06-10-11-14.data", cut));
        if (c.tableFile) {
            ASSERT_TRUE(os::writeFileAtomically(documents() + table, *c.tableFile));
        }

        os::LogCapture log;
        ZuTCommonParts::forgetSharedState();
        // The table check is called directly, without the rest of the launch, so the sample face
        // is not unpacked and "sample_face.data" keeps its text.
        app::SavedFaces::checkModelDataTable();
        const std::vector<std::string> expected{"sample_face", older, newer};
        EXPECT_EQ(app::SavedFaces::savedFaceTable(), expected);
        // The plist must agree with the table in memory, including its count, whether the check
        // rewrote it or found nothing to correct.
        auto stored = readPlist(app::SavedFaces::tableFilePath());
        EXPECT_EQ(stored, os::Value(os::Array{"3", "sample_face", older, newer}));
        EXPECT_FALSE(std::filesystem::exists(documents() + "2012-05-06-10-11-14.data"));
        for (const std::string& other : others) {
            EXPECT_TRUE(std::filesystem::exists(documents() + other)) << other;
        }
        // The line is expected in the four cases where at least one stored face was missing from
        // the table, which includes the damaged table and the absent one. Dropping a repeated name
        // takes no face back.
        EXPECT_EQ(logged(log, "taken into the saved-face table"),
            std::string(c.what) != "the table lists both" && std::string(c.what) != "a face is listed twice");
    }
}

TEST_F(Faces, APackageLoadsOnlyWhenItsRecordAndEveryImageAreWhole)
{
    const os::Bytes& package = runtime::test::sampleFacePackage();
    EXPECT_TRUE(app::isLoadableFacePackage(package));
    // Each size keeps only the beginning of the package. The last one lacks a single byte, so even
    // the smallest loss at the end must be noticed.
    const size_t sizes[] = {0, 3, 4, 100, 5000, package.size() / 2, package.size() - 1};
    for (size_t size : sizes) {
        EXPECT_FALSE(app::isLoadableFacePackage(std::span(package.data(), size))) << size;
    }
    os::Bytes wrongMagic = package;
    // Flipping the bits of one byte leaves the size right, so the refusal has to come from the
    // content.
    wrongMagic[4] ^= 0xFF;
    EXPECT_FALSE(app::isLoadableFacePackage(wrongMagic));
}

TEST_F(Faces, ThumbnailsBecomeMasked64x64AndTheFallbackIsNeverStored)
{
    writeSampleFace();
    launch();
    const std::string shown = "face-shown";
    const std::string missing = "face-without-thumbnail";
    const std::string damaged = "face-with-damaged-thumbnail";
    app::SavedFaces::addToModelDataTable(shown);
    app::SavedFaces::addToModelDataTable(missing);
    app::SavedFaces::addToModelDataTable(damaged);
    ASSERT_TRUE(os::writeFileAtomically(documents() + shown + ".jpg", bytesOf(patternImage(320, 480)->jpegData(0.9))));
    // The file starts like a JPEG but cannot be decoded. It therefore passes the check that the
    // file exists and fails only on loading, a different path from the missing thumbnail.
    ASSERT_TRUE(os::writeFileAtomically(documents() + damaged + ".jpg", "\xFF\xD8 cut short"));
    // Taken after the three additions, so the faces are at indexes 1, 2 and 3 behind the sample
    // face.
    auto table = app::SavedFaces::savedFaceTable();

    auto thumbnail = app::SavedFaces::getThumbImageUpdated(1, table);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 64);
    EXPECT_EQ(thumbnail->pixelHeight(), 64);
    auto stored = os::readFile(documents() + shown + ".jpg");
    ASSERT_TRUE(stored);
    // Bytes 1 to 3 of the PNG signature spell "PNG". The stored file keeps its ".jpg" name
    // although its content has changed format.
    EXPECT_EQ(bytesOf(*stored).substr(1, 3), "PNG");
    auto again = app::SavedFaces::getThumbImageUpdated(1, table); // 64 x 64 now: returned as stored
    ASSERT_TRUE(again);
    EXPECT_EQ(bytesOf(*os::readFile(documents() + shown + ".jpg")), bytesOf(*stored));

    for (const std::string& face : {missing, damaged}) {
        SCOPED_TRACE(face);
        // For the face without a thumbnail this is empty, so the comparison at the end also proves
        // that no file was created.
        auto before = os::readFile(documents() + face + ".jpg");
        // Neither face has a usable picture, so the sample face's is cut to 64 x 64 and returned
        // without being stored.
        auto fallback = app::SavedFaces::getThumbImageUpdated(face == missing ? 2 : 3, table);
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->pixelWidth(), 64);
        EXPECT_EQ(os::readFile(documents() + face + ".jpg"), before);
    }
}

}
