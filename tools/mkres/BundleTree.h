#pragma once

// The files of a bundle, by path relative to the bundle's root, held in
// memory until they are written out.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mkres {

class BundleTree {
public:
    // Name of the file, at the bundle's root, that lists every file the last
    // run wrote (one relative path a line, sorted). It is how a later run
    // knows which files it may remove. Each stage of the generator keeps its
    // own manifest (kManifestName followed by "-" and the stage's name), so
    // stages that write different files into one bundle leave each other's
    // files alone.
    static constexpr const char* kManifestName = ".mkres-manifest";

    // A tree whose writeTo keeps the manifest `manifestName` (kManifestName,
    // or kManifestName + "-" + a stage name).
    explicit BundleTree(std::string manifestName = kManifestName);

    // The manifest name of the stage `stage`.
    static std::string stageManifestName(const std::string& stage);

    // Adds a file, or replaces the one at that path.
    // requires: a relative path of plain components (no "", "." or ".."),
    // not a manifest name.
    void add(const std::string& relativePath, std::vector<uint8_t> bytes);
    void addText(const std::string& relativePath, const std::string& text);

    const std::map<std::string, std::vector<uint8_t>>& files() const { return m_files; }

    // Makes `root` hold exactly these files among those mkres writes: a file
    // whose bytes differ is written to a temporary file beside it and renamed
    // into place (an unchanged file keeps its time stamp), a file that the
    // previous run's manifest lists and this tree lacks is removed, and the
    // manifest is rewritten. Files mkres never wrote are left alone.
    // Returns false with `error` set at the first failure.
    bool writeTo(const std::filesystem::path& root, std::string& error) const;

private:
    std::string m_manifestName;
    std::map<std::string, std::vector<uint8_t>> m_files;
};

} // namespace mkres
