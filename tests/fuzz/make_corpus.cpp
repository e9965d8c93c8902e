// Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<name>/)
// from the project's own files: the generated bundle and the work files of a
// synthesis run (scripts/fuzz --make-corpus runs facegen for them). Large
// files are cut down to a few kilobytes the same way every time (fewer
// expressions, a short sound, small pictures written by the project's own
// writers), so the corpora stay small and the fuzzers fast.
//
//   fuzz_corpus BUNDLE SYNTHESIS_WORK_DIR CORPUS_DIR
#include "app/state/ZuTCommonParts.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/shared_state.h"
#include "engine/detect/machine_param.h"
#include "engine/synthesis/ZipArchive.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/data/keyed_archive.h"
#include "os/data/property_list.h"
#include "os/services/KeychainFileStore.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/item_files.h"
#include "runtime/platform/tgawrite.h"
#include "tests/fuzz/documents_state_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <utime.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path bundle;
fs::path work;
fs::path corpus;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "fuzz_corpus: %s\n", message.c_str());
    std::exit(1);
}

Bytes read(const fs::path& path)
{
    std::optional<os::Bytes> bytes = os::readFile(path);
    if (!bytes)
        fail("cannot read " + path.string());
    return *bytes;
}

void write(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path path = corpus / target / name;
    fs::create_directories(path.parent_path());
    if (!os::writeFileAtomically(path, bytes))
        fail("cannot write " + path.string());
}

void write(const std::string& target, const std::string& name, const std::string& text)
{
    write(target, name, Bytes(text.begin(), text.end()));
}

void copy(const std::string& target, const std::string& name, const fs::path& from)
{
    write(target, name, read(from));
}

void putLe16(Bytes& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void putLe32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// An expression text cut to its first `keep` expressions: the version line,
// the count (rewritten), the anim rect, then name, gain and 16 key lines of
// each expression.
std::string cutExpressionText(const fs::path& path, int keep)
{
    const Bytes bytes = read(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    constexpr size_t kHeaderLines = 2 + 8;
    constexpr size_t kExpressionLines = 2 + 16;
    if (lines.size() < kHeaderLines + kExpressionLines * keep || !lines[0].starts_with("faceanim:"))
        fail("unexpected expression text " + path.string());
    lines[1] = std::to_string(keep);
    std::string text;
    for (size_t i = 0; i < kHeaderLines + kExpressionLines * keep; ++i)
        text += lines[i] + "\n";
    return text;
}

// The classifier files of the bundle that hold at most `limit` bytes, the
// first of each classifier type.
void classifiers(size_t limit)
{
    std::map<int32_t, fs::path> byType;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(bundle / "RIZuz/Recognition/paramBoostInherit"))
        if (entry.path().filename() == "machineParam.data" && entry.file_size() <= limit)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        engine::MachineParam machine;
        if (engine::readMachine(machine, file.c_str()) == 0 && !byType.count(machine.type))
            byType[machine.type] = file;
        engine::releaseMachine(machine);
    }
    for (const auto& [type, file] : byType)
        copy("classifier", "type" + std::to_string(type) + "_" + file.parent_path().filename().string(), file);
    // The bundle has no classifier of stump learners without carry: the
    // first one with carry, written back by the project's writer as one.
    if (!byType.count(engine::kMachineStump) && byType.count(engine::kMachineCarry)) {
        engine::MachineParam machine;
        if (engine::readMachine(machine, byType[engine::kMachineCarry].c_str()) != 0)
            fail("cannot read a classifier");
        machine.type = engine::kMachineStump;
        write("classifier", "type-1_made_from_type0", engine::encodeMachine(machine));
        engine::releaseMachine(machine);
    }
}

// The smallest weight file of each net group.
void netWeights()
{
    for (const char* group : {"EyeOrg", "AgoOrg2", "BowOrg", "MouOrg"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(bundle / "RIZuz/Recognition/CharaSegment" / group))
            if (entry.path().extension() == ".bin")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return std::make_pair(fs::file_size(a), a) < std::make_pair(fs::file_size(b), b);
        });
        if (!files.empty() && fs::file_size(files.front()) <= 20000)
            copy("net_weights", std::string(group) + "_" + files.front().filename().string(), files.front());
    }
}

// TGA images from the project's writer: 32, 24 and 8 bits, and the same
// 32-bit picture run-length encoded (rows of four runs and of single
// pixels, the packets the readers know).
Bytes tga(const Bytes& pixels, int32_t width, int32_t height, int32_t inFormat, int32_t outFormat)
{
    Bytes out(size_t(width) * height * runtime::tgaFormatBytes(outFormat));
    runtime::TgaWriteBuffer buffer{{}, out.data(), out.size()};
    if (!runtime::writeTGA(&buffer, pixels.data(), width, height, inFormat, outFormat))
        fail("cannot write a TGA image");
    Bytes file(runtime::kTgaHeaderSize + out.size());
    std::copy(buffer.header, buffer.header + runtime::kTgaHeaderSize, file.begin());
    std::copy(out.begin(), out.end(), file.begin() + runtime::kTgaHeaderSize);
    return file;
}

void appendPixel(Bytes& bytes, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
{
    for (uint8_t value : {blue, green, red, alpha})
        bytes.push_back(value);
}

Bytes runLengthTga(int32_t side, uint8_t alpha)
{
    uint8_t header[runtime::kTgaHeaderSize];
    runtime::writeHeader(header, side, side, runtime::TGA_FORMAT_RGBA);
    header[2] = runtime::TGA_TYPE_RLE_TRUE_COLOR;
    Bytes file(header, header + sizeof header);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; x += 128) {
            const int32_t run = std::min(128, side - x);
            if (y % 64 == 0) {
                // A raw packet: every pixel its own.
                file.push_back(uint8_t(run - 1));
                for (int32_t i = 0; i < run; ++i)
                    appendPixel(file, uint8_t(x + i), uint8_t(y), 90, alpha);
            } else {
                file.push_back(uint8_t(0x80 | (run - 1)));
                appendPixel(file, uint8_t(40 + x / 4), uint8_t(y), 120, alpha);
            }
        }
    }
    return file;
}

Bytes pattern(int32_t width, int32_t height, size_t channels)
{
    Bytes pixels(size_t(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 + 11);
    return pixels;
}

void tgaImages()
{
    write("tga", "rgba_8x4.tga", tga(pattern(8, 4, 4), 8, 4, runtime::TGA_FORMAT_RGBA, runtime::TGA_FORMAT_RGBA));
    write("tga", "rgb_5x3.tga", tga(pattern(5, 3, 3), 5, 3, runtime::TGA_FORMAT_RGB, runtime::TGA_FORMAT_RGB));
    write("tga", "gray_6x6.tga", tga(pattern(6, 6, 1), 6, 6, runtime::TGA_FORMAT_GRAY, runtime::TGA_FORMAT_GRAY));
    write("tga", "rle_130.tga", runLengthTga(130, 255));
}

// A face package: the record of the synthesis run, a run-length encoded
// 512 x 512 face texture, small lip and eyelid textures and two gray images.
void facePackage()
{
    const Bytes record = read(work / "face.zub");
    Bytes package(4);
    putLe32(package, 0, uint32_t(record.size()));
    package.insert(package.end(), record.begin(), record.end());
    for (const Bytes& part :
        {runLengthTga(512, 200), tga(pattern(8, 4, 4), 8, 4, runtime::TGA_FORMAT_RGBA, runtime::TGA_FORMAT_RGBA),
            tga(pattern(4, 4, 1), 4, 4, runtime::TGA_FORMAT_GRAY, runtime::TGA_FORMAT_GRAY),
            tga(pattern(16, 12, 1), 16, 12, runtime::TGA_FORMAT_GRAY, runtime::TGA_FORMAT_GRAY),
            tga(pattern(16, 12, 1), 16, 12, runtime::TGA_FORMAT_GRAY, runtime::TGA_FORMAT_GRAY)})
        package.insert(package.end(), part.begin(), part.end());
    write("face_package", "photo_eyes.data", package);
    write("face_record", "face.zub", record);
}

// A 24-bit BMP template of side 8 (the format of zm.data) and the bundle's
// depth table, zipped by the project's zip writer: plain, under a folder,
// and encrypted with the password the package writer uses.
void templateArchives()
{
    Bytes bmp(54 + 8 * 8 * 3);
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLe32(bmp, 2, uint32_t(bmp.size()));
    putLe32(bmp, 10, 54);
    putLe32(bmp, 14, 40);
    putLe32(bmp, 18, 8);
    putLe32(bmp, 22, 8);
    putLe16(bmp, 26, 1);
    putLe16(bmp, 28, 24);
    for (size_t i = 54; i < bmp.size(); ++i)
        bmp[i] = uint8_t(i * 3);
    const fs::path scratch = fs::temp_directory_path() / "vesperine-fuzz-corpus";
    fs::create_directories(scratch);
    os::writeFileAtomically(scratch / "zm.data", bmp);
    // Entries carry the file's date: a fixed one keeps the archives the same
    // from run to run (the encrypted one still differs in its random header).
    const struct utimbuf fixed = {1325419200, 1325419200}; // 2012-01-01 12:00 UTC
    ::utime((scratch / "zm.data").c_str(), &fixed);
    struct Archive {
        const char* name;
        const char* entry;
        const char* password;
    };
    for (const Archive& a : {Archive{"zm.data.zip", "zm.data", ""}, Archive{"folder.zip", "templates/zm.data", ""},
             Archive{"encrypted.zip", "zm.data", "#wTk47pxQ"}}) {
        ZipArchive zip;
        const fs::path path = scratch / a.name;
        if (!(*a.password ? zip.CreateZipFile2Password(path, a.password) : zip.CreateZipFile2(path)) ||
            !zip.addFileToZip(scratch / "zm.data", a.entry) || !zip.CloseZipFile2())
            fail("cannot write a zip archive");
        copy("template_archive", a.name, path);
    }
    copy("template_archive", "zmap.data.zip", bundle / "RIZuz/Synthesis/Template/zmap.data.zip");
    fs::remove_all(scratch);
}

// Small pictures of the bundle, and its smallest item files (scrambled
// pictures behind a header) with the pictures they hold.
void pictures()
{
    for (const char* name : {"chk_unchecked.png", "bg_price.png", "customize_bar.png", "thumb_alpha.jpg", "bg.jpg"}) {
        copy("image", name, bundle / name);
        copy("photo_intake", name, bundle / name);
    }
    std::vector<fs::path> items;
    for (const auto& entry : fs::recursive_directory_iterator(bundle / "hgitem_dll"))
        if (entry.path().extension() == ".dll")
            items.push_back(entry.path());
    std::sort(items.begin(), items.end(), [](const fs::path& a, const fs::path& b) {
        return std::make_pair(fs::file_size(a), a) < std::make_pair(fs::file_size(b), b);
    });
    std::map<std::string, fs::path> smallest; // by file name: hairz.dll, trsmap.dll, ...
    for (const fs::path& item : items)
        smallest.emplace(item.filename().string(), item);
    int kept = 0;
    for (const auto& [name, item] : smallest) {
        if (fs::file_size(item) > 4096 || kept == 3)
            continue;
        ++kept;
        const std::string seed = item.parent_path().filename().string() + "_" + name;
        copy("item_file", seed, item);
        int32_t length = 0;
        uint8_t* picture = runtime::readWholeScrambledItemFile(item.c_str(), &length);
        if (!picture)
            fail("cannot restore " + item.string());
        write("item_png", seed + ".png", Bytes(picture, picture + length));
        runtime::zuFree(picture);
    }
}

// The bundle's sound cut to its first 2000 bytes of samples.
void sounds()
{
    Bytes wav = read(bundle / "get_present.wav");
    if (wav.size() < 44 || std::string(wav.begin() + 36, wav.begin() + 40) != "data")
        fail("unexpected sound file");
    constexpr uint32_t kSamples = 2000;
    wav.resize(44 + kSamples);
    putLe32(wav, 4, uint32_t(wav.size() - 8));
    putLe32(wav, 40, kSamples);
    write("wav_clip", "get_present_short.wav", wav);
}

// Texts: expressions, localisation tables (also as UTF-16), layer texts.
void texts()
{
    write("expression_text", "faceanim_4.txt", cutExpressionText(bundle / "RIZuz/Synthesis/faceanim.txt", 4));
    write("horror_table", "faceanim_horror_6.txt", cutExpressionText(bundle / "faceanim_horror.txt", 6));
    copy("face_data_prm", "FaceData.prm", work / "FaceData.prm");
    copy("localization", "en.strings", bundle / "en.lproj/Localizable.strings");
    copy("localization", "ja.strings", bundle / "ja.lproj/Localizable.strings");
    const Bytes english = read(bundle / "en.lproj/Localizable.strings");
    Bytes utf16 = {0xFF, 0xFE};
    for (size_t i = 0; i < english.size() && i < 1200; ++i)
        utf16.insert(utf16.end(), {english[i], 0});
    write("localization", "en_utf16.strings", utf16);
    // The layer texts of a hair item and a beard item.
    for (const char* name : {"edpr11.txt", "edpr12.txt"}) {
        for (const auto& entry : fs::recursive_directory_iterator(bundle / "hgitem_dll")) {
            if (entry.path().filename() == name) {
                copy("layer_text", name, entry.path());
                break;
            }
        }
    }
}

// Property lists: the store catalogue as the bundle holds it (XML) and in
// binary form, a keyed archive of it, and preferences as user defaults
// write them.
void storedData()
{
    const fs::path catalogue = bundle / "StoreCatalog.plist";
    copy("property_list", "StoreCatalog.plist", catalogue);
    std::optional<os::Value> value = os::readPropertyList(catalogue);
    if (!value)
        fail("cannot read the store catalogue");
    write("property_list", "StoreCatalog.bplist", *os::serializePropertyList(*value, os::PropertyListFormat::Binary));
    write("keyed_archive", "StoreCatalog.archive", *os::archiveValue(*value));
    const fs::path preferences = fs::temp_directory_path() / "vesperine-fuzz-corpus.plist";
    {
        os::UserDefaults defaults(preferences);
        defaults.set("AppleLanguages", os::Array{"ja", "en"});
        defaults.set("coins", 2400);
        defaults.set("lastBonus", os::Date(4e8));
        defaults.set("soundOn", true);
        defaults.set("selectedParts", os::Dictionary{{"hair", 3}, {"beard", 0}});
        defaults.synchronize();
    }
    copy("user_defaults", "vesperine.plist", preferences);
    fs::remove(preferences);
}

// The state files of Documents as the application writes them (a balance
// near the largest, a saved face, a sibling installed with its present, the
// item status list of the bundle, a selection, the clocks and presents),
// each behind the byte that makes documents_state_fuzz pick its reader.
void documentsState()
{
    setenv("VESPERINE_BUNDLE", bundle.c_str(), 1);
    os::TemporaryHome home;
    fs::create_directories(ZuTFileUtils::docDirSlash());
    ZuTCommonParts::forgetSharedState();
    coinBalance = 2147483000;
    spiritBalance = 3;
    app::Wallet::updatePurchasedItems();
    app::SavedFaces::checkModelDataTable();
    app::SavedFaces::addToModelDataTable("2013-01-01 12-00-00");
    app::SiblingApps::updateAppInstallation();
    app::SiblingApps::putAppInstallationBonus(1);
    app::ItemCatalog::initFacePartsItems();
    app::ItemCatalog::updateItemsForFaceNamePath(ZuTFileUtils::docDirSlash() + "sample_face", {16, 2, 1, 3, 0});
    app::Wallet::updateTimeForHourlyBonus();
    app::Wallet::updateTimeForDailyBonus();
    timeBonusMain = {1, 0};
    app::Wallet::updateTimeBonusMain();
    timeBonusSub0 = {0, 1};
    app::Wallet::updateTimeBonusSub0();
    app::ItemCatalog::unlockedItems();
    app::Wallet::markPurchasedSomething();
    for (size_t i = 0; i < fuzz::documentsStateFiles.size(); ++i) {
        Bytes seed{uint8_t(i)};
        const Bytes file = read(fs::path(ZuTFileUtils::docDirSlash()) / fuzz::documentsStateFiles[i]);
        seed.insert(seed.end(), file.begin(), file.end());
        write("documents_state", fuzz::documentsStateFiles[i], seed);
    }
    ZuTCommonParts::forgetSharedState();
}

// Answers of the kinds the clients meet: a result, an error, a token, a
// redirect with a cookie, a challenge.
void httpAnswers()
{
    const std::map<std::string, std::string> answers = {
        {"graph_result.http",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n"
            "Content-Length: 61\r\n\r\n{\"data\":[{\"id\":\"10\",\"name\":\"Album\"}],\"paging\":{}}"},
        {"graph_error.http",
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/javascript\r\n\r\n"
            "{\"error\":{\"type\":\"OAuthException\",\"message\":\"Invalid token\"}}"},
        {"token.http",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n"
            "oauth_token=abc&oauth_token_secret=def&oauth_verifier=123&user_id=7"},
        {"redirect.http",
            "HTTP/1.1 302 Found\r\nLocation: ../login?next=%2Fme\r\n"
            "Set-Cookie: session=x1; Path=/v1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Secure\r\n"
            "Set-Cookie: pref=ja; Domain=example.test; Max-Age=3600\r\n\r\n"},
        {"challenge.http",
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"a\", nonce=\"1\"\r\n"
            "WWW-Authenticate: Basic realm=\"Upload \\\"area\\\"\"\r\n X-Folded: yes\r\n\r\n"
            "true"},
    };
    for (const auto& [name, text] : answers)
        write("http_answer", name, text);
}

// Bodies the fetcher's debug logs format: a content type, a line feed, the
// body. A token answer, a sign-in form, a multipart upload, an account answer.
void fetchLogBodies()
{
    const std::map<std::string, std::string> bodies = {
        {"token.json",
            "application/json; charset=utf-8\n{\"access_token\":\"ya29.AccessValue\",\"token_type\":\"Bearer\","
            "\"refresh_token\":\"1.RefreshValue\",\"expires_in\":3600}"},
        {"form.txt",
            "application/x-www-form-urlencoded\nclient_id=app&client_secret=s3cret&code=4.abc&"
            "grant_type=authorization_code&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob"},
        {"multipart.bin",
            "multipart/related; boundary=END_OF_PART\n--END_OF_PART\r\nContent-Type: application/atom+xml\r\n\r\n"
            "<entry><title>rs_movie</title></entry>\r\n--END_OF_PART\r\nContent-Type: video/mov\r\n\r\n" +
                std::string("\x00\x01\xff\xfe", 4) + "moov\r\n--END_OF_PART--\r\n"},
        {"account.txt", "text/plain\nSID=a1\nLSID=b2\nAuth=c3\n"},
    };
    for (const auto& [name, text] : bodies)
        write("fetch_log", name, text);
}

// The inputs that once broke a reader (tests/data/badinput) stay in the
// corpus of its target.
// Keychain files as the file store writes them.
void keychainFiles()
{
    auto text = [](std::string_view s) { return os::Bytes(s.begin(), s.end()); };
    write("keychain_file", "empty.plist", os::keychainFileBytes({}));
    write("keychain_file", "one_item.plist",
        os::keychainFileBytes({{"videoSiteAuthDefaultKey", "OAuth", "OAuth", "AfterFirstUnlockThisDeviceOnly",
            text("email=a%40b.test&isVerified=1&refresh_token=1%2Fx&scope=video&serviceProvider=Provider")}}));
    write("keychain_file", "two_items.plist",
        os::keychainFileBytes(
            {{"a", "OAuth", "", "", text("x")}, {"b", "user", "OAuth", "", os::Bytes{0, 1, 2, 255}}}));
}

void brokenInputs()
{
    const fs::path badinput = corpus / "../../data/badinput";
    copy("template_archive", "damaged-central-directory.zip", badinput / "damaged-central-directory.zip");
    copy("image", "huge-header-small-body.png", badinput / "huge-header-small-body.png");
    copy("localization", "trailing-backslash.strings", badinput / "trailing-backslash.strings");
    copy("property_list", "utf16-key-with-nul.bplist", badinput / "utf16-key-with-nul.bplist");
    copy("user_defaults", "utf16-key-with-nul.bplist", badinput / "utf16-key-with-nul.bplist");
    copy("keyed_archive", "utf16-key-with-nul.archive", badinput / "utf16-key-with-nul.archive");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        fail("usage: fuzz_corpus BUNDLE SYNTHESIS_WORK_DIR CORPUS_DIR");
    bundle = argv[1];
    work = argv[2];
    corpus = argv[3];
    classifiers(20000);
    netWeights();
    tgaImages();
    facePackage();
    templateArchives();
    pictures();
    sounds();
    texts();
    storedData();
    documentsState();
    httpAnswers();
    fetchLogBodies();
    keychainFiles();
    brokenInputs();
    return 0;
}
