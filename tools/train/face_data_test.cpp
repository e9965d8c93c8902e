/*
 * Exercises the loading, grouping and splitting of training images through the functions declared
 * in face_data.h. Small photo sets are built in memory or written into scratch directories, so the
 * expected groups, fold loads and sort orders can be worked out by hand. The source-fold test
 * follows the whole chain, from landmark files and person tables through groups and source folds
 * to a training and a held-out list. The face-free test runs duplicate removal on drawn pictures,
 * first for the set alone and then with a list of further images, and compares the folds of both
 * runs. ASSERT checks guard the places where later lines index or dereference a result.
 */
#include "tools/train/face_data.h"

#include "os/graphics/image_codec.h"
#include "os/graphics/surface.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/test_data.h"
#include "tools/train/train_test_support.h"

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

#include <gtest/gtest.h>

namespace train {
namespace {

namespace fs = std::filesystem;

TEST(LandmarkFile, ReadsKeyPointsShapeAndOval)
{
    LabelledPhoto photo;
    std::string error;
    ASSERT_TRUE(readLandmarkFile(test_support::testDataPath("astronaut.landmarks.txt"), photo, error)) << error;
    EXPECT_EQ(photo.width, 512);
    EXPECT_EQ(photo.height, 512);
    // Has to stop the test on failure, because the next line takes a reference to the first face.
    ASSERT_EQ(photo.faces.size(), 1u);
    const LabelledFace& f = photo.faces[0];
    EXPECT_FLOAT_EQ(f.eyeA.x, 203.6f);
    EXPECT_FLOAT_EQ(f.eyeB.y, 103.3f);
    EXPECT_FLOAT_EQ(f.mouth.x, 222.7f);
    EXPECT_FLOAT_EQ(f.iod, 42.3f);
    EXPECT_FLOAT_EQ(f.rect[2], 91.0f);
    EXPECT_EQ(f.shape.size(), 68u);
    EXPECT_EQ(f.silhouette.size(), 36u);
    EXPECT_TRUE(isFrontal(f));
    EXPECT_NEAR(rollDegrees(f), 2.8f, 0.1f);
}

// Writes each case to the same scratch file and parses it. A malformed record must fail the whole
// file with a message, while a face without key points is dropped and the file still succeeds.
TEST(LandmarkFile, RefusesMalformedRecordsAndKeepsOnlyPlacedFaces)
{
    const test_support::ScratchDirectory scratch;
    const fs::path dir = scratch.path();
    struct Case {
        const char* text;
        bool ok;
        size_t faces;
    };
    // The face count is compared for accepted files only, so the 0 in a refused row is just a
    // filler. In the first row the eyes lie at (1,2) and (3,2), which agrees with its iod of 2.
    const Case cases[] = {
        {"image a.png 10 10\nface 0 rect 1 2 3 4\nkey 0 eyeA 1 2 eyeB 3 2 mouth 2 4 iod 2 spread 0\n", true, 1},
        {"# only a comment\n", false, 0},                                    // no image record
        {"image a.png 10 10\nkey 0 eyeA 1 2 eyeB 3\n", false, 0},            // cut short
        {"image a.png 10 10\ndlib68 0 1 2 3 4\n", false, 0},                 // not 68 points
        {"image a.png 10 10\nface 0 rect 1 2 3 4\n", true, 0},               // no key points: dropped
        {"image a.png 10 10\nhand 0 1 2 3 4 pts 0 1 1\nfaces 1\n", true, 0}, // ignored records
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path file = dir / "x.landmarks.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the parser opens it. Opening it again truncates it, so no text of the
        // previous case remains.
        std::ofstream(file) << c.text;
        // A fresh photo for each case keeps faces parsed earlier out of the count.
        LabelledPhoto photo;
        std::string error;
        EXPECT_EQ(readLandmarkFile(file.string(), photo, error), c.ok) << error;
        if (c.ok)
            EXPECT_EQ(photo.faces.size(), c.faces);
        else
            EXPECT_FALSE(error.empty());
    }
}

TEST(PersonGroups, HoldOutPeopleAndSetsTogether)
{
    struct Case {
        const char* source;
        const char* file;
        const char* group;
    };
    // A person must get the same group whether named by the set folder or, at the top level, by
    // the file name: both franck rows agree. The two cap folders merge into one group. For the
    // dlib files the trailing numbers go when a name precedes them, but a name made only of
    // numbers stays whole.
    const Case cases[] = {
        {"npm_clm_franck_video", "npm_clm_franck_franck_f00032.jpg", "franck"},
        {"", "npm_clm_franck_02045.jpg", "franck"},
        {"npm_clm_cap12_video", "f1.jpg", "clm_cap"},
        {"npm_clm_cap13_video", "f2.jpg", "clm_cap"},
        {"deb_dlib_examples", "deb_dlib_examples__John_Salley_000179_02159509.jpg", "dlib_John_Salley"},
        {"deb_dlib_examples", "deb_dlib_examples__2008_001009.jpg", "dlib_2008_001009"},
        {"deb_xemacs_photos", "deb_xemacs_photos__a.jpg", "deb_xemacs_photos"},
        {"", "npm_clm_audrey_crop.jpg", "audrey"},
        {"", "npm_clm_audrey.jpg", "audrey"},
        {"", "deb_skimage_astronaut.png", "deb_skimage_astronaut"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(personGroup(c.source, c.file), c.group) << c.file;
}

// Traces the greedy spread for 3 folds: 9 goes to fold 0, the 4s to folds 1 and 2, the 2s again to
// 1 and 2 (6 each), and the three single faces to 1, 2 and 1. The loads end at 9, 8 and 7.
TEST(PersonGroups, FoldsKeepGroupsWholeAndBalanced)
{
    std::vector<LabelledPhoto> photos;
    const int32_t sizes[] = {9, 1, 4, 4, 2, 2, 1, 1};
    for (int32_t g = 0; g < 8; ++g) {
        for (int32_t k = 0; k < sizes[g]; ++k) {
            LabelledPhoto p;
            p.group = "g" + std::to_string(g);
            // One face per photo makes the face load of a group equal to its entry in sizes.
            p.faces.resize(1);
            photos.push_back(p);
        }
    }
    const auto folds = assignFolds(photos, 3);
    ASSERT_EQ(folds.size(), 8u);
    int32_t load[3] = {};
    for (int32_t g = 0; g < 8; ++g)
        load[folds.at("g" + std::to_string(g))] += sizes[g];
    // 24 faces: the largest group alone, the rest spread over the others.
    EXPECT_EQ(load[0], 9);
    EXPECT_EQ(load[1] + load[2], 15);
    EXPECT_LE(std::abs(load[1] - load[2]), 1);
    EXPECT_EQ(assignFolds(photos, 3), folds) << "deterministic";
}

TEST(SourceFolds, HoldOutWholeSourcesAndTheirPeople)
{
    // Two sources of the newer layout with person labels (P2 appears in both,
    // P1 and P2 together in one photo) and one top-level file.
    const test_support::ScratchDirectory scratch;
    const fs::path root = scratch.path();
    const char* key = "image x.jpg 10 10\nkey 0 eyeA 1 2 eyeB 3 2 mouth 2 4 iod 2 spread 0\n";
    auto add = [&](const fs::path& dir, const std::string& stem) {
        fs::create_directories(dir);
        // The photo is an empty file: the loader is expected to list it from its landmark file
        // without decoding it.
        std::ofstream(dir / (stem + ".jpg")) << "";
        std::ofstream(dir / (stem + ".landmarks.txt")) << key;
    };
    const fs::path a = root / "extra3" / "faces" / "src_a", b = root / "extra3" / "faces" / "src_b";
    add(a, "a1");
    add(a, "a2");
    add(b, "b1");
    add(b, "b2");
    add(root, "npm_clm_someone_crop");
    // The two labels on a2 are the link under test: a1 shares P1 with a2 and b1 shares P2 with it,
    // so all three must form one group although a1 and b1 have no person in common.
    std::ofstream(a / "files.tsv") << "file\tkind\tpersons\na1.jpg\treal\tP1\na2.jpg\treal\tP1 P2\n";
    std::ofstream(b / "files.tsv") << "file\tkind\tpersons\nb1.jpg\treal\tP2\nb2.jpg\treal\tP3\n";
    std::string error;
    const std::vector<LabelledPhoto> photos = loadFaceSet(root.string(), error);
    ASSERT_EQ(photos.size(), 5u) << error;
    std::map<std::string, const LabelledPhoto*> byStem;
    // The map points into photos, which is const and outlives it. A stem that was not loaded would
    // give a null pointer below, hence the ASSERT on the count first.
    for (const LabelledPhoto& p : photos)
        byStem[fs::path(p.path).stem().string()] = &p;
    EXPECT_EQ(byStem["a1"]->group, byStem["b1"]->group) << "P1 and P2 meet in a2";
    EXPECT_EQ(byStem["a2"]->group, byStem["b1"]->group);
    EXPECT_NE(byStem["b2"]->group, byStem["b1"]->group);
    EXPECT_EQ(photoSource(*byStem["a1"]), "src_a");
    EXPECT_EQ(photoSource(*byStem["npm_clm_someone_crop"]), "npm_clm");

    // The three photo sources hold 2, 2 and 1 faces, so with three folds each gets a fold of its
    // own. The face-free paths need not exist, since only their folder names matter here.
    const SourceFolds folds = assignSourceFolds(photos, {"/x/set_n/n1.jpg", "/x/set_m/m1.jpg"}, 3);
    ASSERT_EQ(folds.photoSources.size(), 3u);
    EXPECT_NE(folds.negativeSources.at("set_n"), folds.negativeSources.at("set_m"));
    std::vector<LabelledPhoto> training, held;
    // Holding out src_b removes both photos of src_a from training: a2 shows P2 itself, and a1
    // goes because it shares the group. Only the top-level photo is left to train on.
    splitBySource(photos, folds, folds.photoSources.at("src_b"), training, held);
    ASSERT_EQ(held.size(), 2u);
    ASSERT_EQ(training.size(), 1u) << "src_a shows a person of src_b";
    EXPECT_EQ(photoSource(training[0]), "npm_clm");
}

// The names cover a capitalised word, a word after a double underscore and an animal in a folder
// tree. The grapes picture must not match, although its name contains the letters of "ape".
TEST(SourceFolds, AnimalPhotosAreKnownByName)
{
    EXPECT_TRUE(isAnimalPhoto("/d/negatives/deb_darknet_data/usr__share__darknet__data__dog.jpg"));
    EXPECT_TRUE(
        isAnimalPhoto("/d/extra3/negatives/x/plasma-workspace-data__usr__share__plasma__avatars__photos__Cat.jpg"));
    EXPECT_FALSE(isAnimalPhoto("/d/negatives/deb_gnome_backgrounds/usr__share__backgrounds__gnome__wood-d.jpg"));
    EXPECT_TRUE(isAnimalPhoto("/usr/share/tuxpaint/stamps/animals/mammals/bovines/ram.png"));
    EXPECT_FALSE(isAnimalPhoto("/usr/share/tuxpaint/stamps/food/fruit/grapes.png"));
}

// A picture of a few shapes on a gradient, `side` pixels high, 4:3; `seed`
// moves the shapes, `shift` slides the whole picture right by that share of
// its width, `tone` darkens it.
os::Surface shapesPicture(int32_t side, uint32_t seed, double shift = 0, double tone = 1)
{
    const int32_t width = side * 4 / 3;
    os::Surface surface = os::makeSurface(width, side);
    cairo_t* cr = cairo_create(surface.get());
    // Everything below is drawn in a 400 x 300 unit space, so one seed gives the same composition
    // at any size; side 180 gives 240 x 180 pixels at scale 0.6.
    cairo_scale(cr, side / 300.0, side / 300.0);
    // The shift is applied after the scale and so counts in units: 0.02 moves the shapes by 8 of
    // 400. The gradient varies only from top to bottom and still fills the strip uncovered at the
    // left.
    cairo_translate(cr, shift * 400, 0);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 300);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.3 * tone, 0.5 * tone, 0.9 * tone);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.9 * tone, 0.8 * tone, 0.5 * tone);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    std::mt19937 rng(seed);
    for (int32_t k = 0; k < 6; ++k) {
        cairo_set_source_rgb(cr, (rng() % 100) / 100.0 * tone, (rng() % 100) / 100.0 * tone, 0.2 * tone);
        cairo_arc(cr, rng() % 400, rng() % 300, 20 + rng() % 50, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return surface;
}

TEST(NegativeSet, RepeatsOfAPictureAreLeftOutAndTheOlderFolderKeepsIt)
{
    const test_support::ScratchDirectory scratch;
    const fs::path root = scratch.path();
    auto save = [](const fs::path& file, const os::EncodeResult& encoded) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(encoded.bytes.data()), encoded.bytes.size());
    };
    const fs::path original = root / "negatives" / "old" / "shapes.png";
    save(original, os::encodePng(shapesPicture(300, 1).get()));
    // Copies in a newer folder: smaller and re-encoded, slid by 2 % and 5 % darker.
    const fs::path smaller = root / "extra3" / "negatives" / "new" / "a_smaller.jpg";
    const fs::path moved = root / "extra3" / "negatives" / "new" / "b_moved.jpg";
    save(smaller, os::encodeJpeg(shapesPicture(180, 1).get(), 0.8));
    save(moved, os::encodeJpeg(shapesPicture(300, 1, 0.02, 0.95).get(), 0.9));
    // Different pictures: other shapes, and a flat gray picture with a copy.
    const fs::path other = root / "extra3" / "negatives" / "new" / "c_other.png";
    save(other, os::encodePng(shapesPicture(300, 2).get()));
    // A single gray has no layout to compare, so flat.png and flat2.png must both be kept even
    // though they are identical.
    os::Surface flat = os::makeSurface(40, 30);
    cairo_t* cr = cairo_create(flat.get());
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    save(root / "negatives" / "old" / "flat.png", os::encodePng(flat.get()));
    save(root / "negatives" / "old" / "flat2.png", os::encodePng(flat.get()));

    std::vector<std::pair<std::string, std::string>> repeats;
    const std::vector<std::string> kept = loadNegativeSet(root.string(), 2, &repeats);
    // Which copy survives and where it is listed follow different orders: negatives/ is searched
    // before extra3/, so the original wins, yet the result is sorted by path and extra3/ comes
    // first.
    const std::vector<std::string> expected = {(root / "extra3/negatives/new/c_other.png").string(),
        (root / "negatives/old/flat.png").string(), (root / "negatives/old/flat2.png").string(), original.string()};
    EXPECT_EQ(kept, expected);
    ASSERT_EQ(repeats.size(), 2u);
    EXPECT_EQ(repeats[0], std::make_pair(smaller.string(), original.string()));
    EXPECT_EQ(repeats[1], std::make_pair(moved.string(), original.string()));

    // A list of installed images outside the set: a repeat of a set picture
    // is left out, a file that is missing is skipped, a new picture comes
    // after the set's and takes no set source's fold.
    const fs::path installed = root / "installed" / "pkg";
    save(installed / "copy.jpg", os::encodeJpeg(shapesPicture(240, 1).get(), 0.85));
    save(installed / "new.png", os::encodePng(shapesPicture(300, 3).get()));
    std::ofstream(root / "list.txt") << "# installed pictures\npkg\t" << (installed / "new.png").string() << "\npkg\t"
                                     << (installed / "copy.jpg").string() << "\npkg\t"
                                     << (installed / "gone.jpg").string() << "\n";
    std::vector<std::pair<std::string, std::string>> listed;
    std::string error;
    ASSERT_TRUE(readNegativeList((root / "list.txt").string(), listed, error)) << error;
    // Only gone.jpg is missing here. The repeated copy.jpg is still present, because reading the
    // list checks existence and loadNegativeSet drops repeats later.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], std::make_pair((installed / "new.png").string(), std::string("pkg")));
    std::vector<std::string> listedPaths;
    for (const auto& [path, package] : listed)
        listedPaths.push_back(path);
    std::vector<std::string> withList = loadNegativeSet(root.string(), 2, nullptr, listedPaths);
    std::vector<std::string> expectedWithList = expected;
    expectedWithList.push_back((installed / "new.png").string());
    EXPECT_EQ(withList, expectedWithList);
    const std::map<std::string, std::string> packages = {{(installed / "new.png").string(), "pkg"}};
    const SourceFolds before = assignSourceFolds({}, kept, 2);
    const SourceFolds after = assignSourceFolds({}, withList, 2, packages);
    // The set's folders old and new must keep their folds once the list is added, and pkg must not
    // appear among them. A listed path finds its fold by package, any other by its folder.
    EXPECT_EQ(after.negativeSources, before.negativeSources);
    EXPECT_EQ(after.negativeFold((installed / "new.png").string()), after.listedSources.at("pkg"));
    EXPECT_EQ(after.negativeFold(original.string()), before.negativeSources.at("old"));
    EXPECT_FALSE(readNegativeList((root / "none.txt").string(), listed, error));
    EXPECT_NE(error.find("none.txt"), std::string::npos);
}

} // namespace
} // namespace train
