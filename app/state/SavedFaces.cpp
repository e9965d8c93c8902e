// Saved faces and the sample face.

#include "app/state/SavedFaces.h"
#include "app/state/ImageUtil.h"
#include "app/state/ItemCatalog.h"
#include "app/state/SiblingApps.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/face_package_check.h"
#include "app/state/shared_state.h"
#include "app/state/state_files.h"

#include "engine/synthesis/zip_extract.h"
#include "os/core/log.h"
#include "os/core/uuid.h"
#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

constexpr const char* kSampleFace = "sample_face";
constexpr const char* kTableName = "ModelDataTable.plist";

// The saved-face table: the names in creation order, the sample face first.
// The synthesis worker adds to it while the main thread reads it.
std::mutex s_tableMutex;
std::vector<std::string> s_table;

os::Array tableArray(const std::vector<std::string>& names)
{
    os::Array values{std::to_string(names.size())};
    for (const std::string& name : names)
        values.push_back(name);
    return values;
}

bool writeTable(const std::vector<std::string>& names)
{
    return app::writeStateFile(app::SavedFaces::tableFilePath(), tableArray(names));
}

bool isFaceName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The names of a table file, or nullopt when it is no table: an array of
// strings whose first entry is a number and whose first name is the sample
// face. A name listed twice is kept once (deleting one entry would delete
// the other's files), with a log line.
std::optional<std::vector<std::string>> namesOf(const os::Array& values)
{
    if (values.size() < 2)
        return std::nullopt;
    std::vector<std::string> names;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i].isString())
            return std::nullopt;
        if (i == 0)
            continue;
        const std::string& name = values[i].asString();
        if (!isFaceName(name))
            return std::nullopt;
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            os::log("saved-face table lists %s twice; the repeated entry is dropped", name.c_str());
            continue;
        }
        names.push_back(name);
    }
    if (names.front() != kSampleFace)
        return std::nullopt;
    return names;
}

// Names of ".data" files in Documents that are no saved face's package: the
// sample face and its unpacking, the editing copy, plate caches, and the
// copy of the first face that earlier versions kept as "face.data".
bool isOtherDataFile(const std::string& name)
{
    return name == kSampleFace || name == "def_face" || name == "face" || name == "tmp_img_for_edit" ||
        name.ends_with("bg") || name.ends_with("bg2") || name.ends_with("ovly");
}

// The packages in Documents that `listed` does not name, oldest first. A
// package is complete once it is there (it is moved in whole); one that
// does not load is removed with a log line, so no file is left that no
// face owns.
std::vector<std::string> unlistedFaces(const std::vector<std::string>& listed)
{
    struct Found {
        std::filesystem::file_time_type time;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ZuTFileUtils::docDir(), error)) {
        const std::string file = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !file.ends_with(".data") || file.starts_with("."))
            continue;
        const std::string name = file.substr(0, file.size() - 5);
        if (isOtherDataFile(name) || !isFaceName(name) || std::find(listed.begin(), listed.end(), name) != listed.end())
            continue;
        if (!app::isLoadableFacePackageFile(entry.path())) {
            std::filesystem::remove(entry.path(), error);
            os::log("removed %s: a package no saved face lists, and it does not load", entry.path().c_str());
            continue;
        }
        found.push_back({entry.last_write_time(error), name});
    }
    std::sort(found.begin(), found.end(),
        [](const Found& a, const Found& b) { return a.time != b.time ? a.time < b.time : a.name < b.name; });
    std::vector<std::string> names;
    for (const Found& face : found)
        names.push_back(face.name);
    return names;
}

void removeIfPresent(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::remove(path, error))
        os::log("removed %s", path.c_str());
}

// Unpacks the bundle's sample face into Documents/sample_face.data, through
// a private folder in tmp, so a half-written package never lands there.
void unpackSampleFace(const std::string& target)
{
    auto archivePath = os::Bundle::main().pathForResource("def_face.data", "zip");
    if (!archivePath) {
        os::log("the bundle has no sample face def_face.data.zip");
        return;
    }
    auto folder = os::temporaryDirectory() / ("sample-face-" + os::newUUIDString());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    unzFile archive = unzOpen(archivePath->c_str());
    if (!archive) {
        os::log("cannot open %s", archivePath->c_str());
    } else {
        int32_t status = engine::extract_all_entries(archive, folder.c_str(), 1, 1, nullptr);
        unzClose(archive);
        auto bytes = status == 0 ? os::readFile(folder / "def_face.data") : std::nullopt;
        if (!bytes)
            os::log("the sample face archive %s holds no readable def_face.data", archivePath->c_str());
        else
            os::writeFileAtomically(
                target, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    std::filesystem::remove_all(folder, error);
}

std::shared_ptr<os::Image> imageAt(const std::string& path)
{
    return std::filesystem::exists(path) ? os::Image::fromFile(path) : nullptr;
}

}

void app::SavedFaces::forgetSavedFaceState()
{
    std::lock_guard lock(s_tableMutex);
    s_table.clear();
}

std::string app::SavedFaces::tableFilePath()
{
    return ZuTFileUtils::dataFilePath(kTableName);
}

void app::SavedFaces::checkModelDataTable()
{
    std::string path = tableFilePath();
    app::StateFile file = app::readStateFile(path, os::Value::Type::Array);
    std::vector<std::string> names;
    bool write = false;
    if (file.status == app::StateFile::Status::Read) {
        if (auto read = namesOf(file.value.asArray())) {
            names = std::move(*read);
            if (file.value.asArray().front().toInteger(-1) != static_cast<int64_t>(names.size())) {
                os::log("saved-face table %s counts %s faces and lists %zu; count corrected", path.c_str(),
                    file.value.asArray().front().asString().c_str(), names.size());
                write = true;
            }
        } else {
            file.status = app::StateFile::Status::Damaged;
        }
    }
    if (file.status == app::StateFile::Status::Missing) {
        names = {kSampleFace};
        write = true;
    } else if (file.status == app::StateFile::Status::Damaged) {
        // The faces themselves are still in Documents: the table is rebuilt
        // from their packages instead of forgetting them.
        app::setDamagedStateFileAside(path, "saved-face table");
        names = {kSampleFace};
        write = true;
    } else if (names.size() != file.value.asArray().size() - 1) {
        write = true; // a repeated name was dropped
    }
    // A face whose package was stored when the application ended before it
    // was listed is listed now: a face is saved and listed, or gone.
    for (const std::string& name : unlistedFaces(names)) {
        os::log("face %s was saved but not listed; taken into the saved-face table", name.c_str());
        names.push_back(name);
        write = true;
    }
    if (file.status == app::StateFile::Status::Damaged)
        os::log("saved-face table rebuilt with %zu faces", names.size());
    if (write)
        writeTable(names);
    std::lock_guard lock(s_tableMutex);
    s_table = std::move(names);
}

int app::SavedFaces::getModelNum()
{
    std::lock_guard lock(s_tableMutex);
    return static_cast<int>(s_table.size());
}

std::vector<std::string> app::SavedFaces::savedFaceTable()
{
    std::lock_guard lock(s_tableMutex);
    return s_table;
}

std::string app::SavedFaces::getModelNameAtIndex(int index)
{
    std::lock_guard lock(s_tableMutex);
    if (index < 0 || index >= static_cast<int>(s_table.size()))
        return {};
    return s_table[index];
}

std::string app::SavedFaces::getModelPathAtIndex(int index)
{
    std::string name = getModelNameAtIndex(index);
    return name.empty() ? std::string() : ZuTFileUtils::docDirSlash() + name;
}

void app::SavedFaces::addToModelDataTable(const std::string& name)
{
    std::lock_guard lock(s_tableMutex);
    s_table.push_back(name);
    writeTable(s_table);
}

void app::SavedFaces::updateModelDataTable()
{
    std::lock_guard lock(s_tableMutex);
    writeTable(s_table);
}

void app::SavedFaces::deleteFaceAtIndex(int index)
{
    std::string name;
    {
        std::lock_guard lock(s_tableMutex);
        if (index <= 0 || index >= static_cast<int>(s_table.size())) {
            os::log("deleteFaceAtIndex: %d is no deletable face", index);
            return;
        }
        name = s_table[index];
        s_table.erase(s_table.begin() + index);
        // The table first: a face whose files outlive it is only clutter,
        // a listed face without its files would fail to open.
        writeTable(s_table);
    }
    std::string base = ZuTFileUtils::docDirSlash() + name;
    for (const char* suffix : {".data", ".jpg", "_nv120917.plist", "_nv120917bg.data", "_nv120917bg2.data"})
        removeIfPresent(base + suffix);
}

std::string app::SavedFaces::initFaceSettings()
{
    std::string documents = ZuTFileUtils::docDirSlash();
    removeIfPresent(documents + "def_face.data.zip");
    removeIfPresent(documents + "def_face.data");

    // A sample face once unpacked is kept.
    std::string samplePackage = documents + kSampleFace + ".data";
    if (!std::filesystem::exists(samplePackage))
        unpackSampleFace(samplePackage);

    std::string sampleThumbnail = documents + kSampleFace + ".jpg";
    if (!std::filesystem::exists(sampleThumbnail)) {
        os::Error error;
        auto image = os::Image::named("def_thumb.jpg", &error);
        auto jpeg = image ? image->jpegData(0.9, &error) : std::vector<uint8_t>();
        if (jpeg.empty()) {
            os::log("no sample thumbnail: %s", error.localizedDescription().c_str());
        } else if (os::writeFileAtomically(
                       sampleThumbnail, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()))) {
            ZuTFileUtils::setNoBackup(sampleThumbnail);
        }
    }

    checkModelDataTable();
    ItemCatalog::checkItemsForFaceName(kSampleFace, currentPartsSelection);
    SiblingApps::checkAppInstallation();
    return documents + kSampleFace;
}

std::shared_ptr<os::Image> app::SavedFaces::getThumbImageUpdated(int index, const std::vector<std::string>& table)
{
    std::string documents = ZuTFileUtils::docDirSlash();
    std::string path;
    std::shared_ptr<os::Image> image;
    if (index >= 0 && index < static_cast<int>(table.size())) {
        path = documents + table[index] + ".jpg";
        image = imageAt(path);
    }
    // The fallback picture is shown, never stored as this face's thumbnail.
    bool own = image != nullptr;
    if (!image && !table.empty())
        image = imageAt(documents + table.front() + ".jpg");
    if (!image)
        image = os::Image::named("def_thumb.jpg");
    if (!image)
        return nullptr;

    os::Size size = image->size();
    int width = static_cast<int>(size.width);
    int height = static_cast<int>(size.height);
    if (width == 64 && height == 64)
        return image;
    auto mask = os::Image::named("thumb_alpha.jpg");
    auto thumbnail = ImageUtil::cutOutImageCenterWithAlphaImage(*image, width, height, 64, 64, mask.get());
    if (!thumbnail || !own)
        return thumbnail;
    auto png = thumbnail->pngData();
    if (!png.empty())
        os::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    return thumbnail;
}
