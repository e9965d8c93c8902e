/*
 * Gathers the files of the art and sounds stages into a bundle tree. Both stages stop at the first
 * step that fails, with `error` set, and whatever earlier steps added stays in the tree. In the
 * art stage the horror table is compiled before the items, because the expressions parsed from it
 * are handed on to them.
 */
#include "tools/mkres/art.h"

#include "tools/mkres/face_textures.h"
#include "tools/mkres/file_io.h"
#include "tools/mkres/horror_table.h"
#include "tools/mkres/items.h"
#include "tools/mkres/svg_art.h"
#include "tools/mkres/text_tables.h"

#include <algorithm>
#include <vector>

namespace mkres {

namespace fs = std::filesystem;

namespace {

bool addFile(BundleTree& tree, const fs::path& file, const std::string& bundlePath, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readSourceFile(file, bytes, error))
        return false;
    tree.add(bundlePath, std::move(bytes));
    return true;
}

bool addHorrorTable(
    BundleTree& tree, const fs::path& source, std::vector<HorrorExpression>& expressions, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readSourceFile(source, bytes, error))
        return false;
    std::string text;
    if (!compileHorrorTable(std::string(bytes.begin(), bytes.end()), text, error, &expressions)) {
        // The compiler is given text without a file name, so the source path is put in front of
        // its message here.
        error = source.string() + ": " + error;
        return false;
    }
    tree.addText("faceanim_horror.txt", text);
    return true;
}

} // namespace

bool addArt(BundleTree& tree, const fs::path& resources, std::string& error)
{
    std::vector<HorrorExpression> expressions;
    if (!addSvgArt(tree, resources / "ui", error) || !addLocalizationTables(tree, resources / "strings", error) ||
        !addStoreCatalog(tree, resources / "store/StoreCatalog.plist", error) ||
        !addHorrorTable(tree, resources / "expressions/faceanim_horror.expr", expressions, error))
        return false;
    addFaceTextures(tree);
    return addItems(tree, resources / "items", expressions, error);
}

bool addSounds(BundleTree& tree, const fs::path& recipes, const fs::path& staged, std::string& error)
{
    std::vector<std::string> names;
    std::error_code ec;
    // If the directory cannot be opened, the iterator starts at its end and the loop does nothing;
    // `ec` is tested after it.
    for (const auto& entry : fs::directory_iterator(recipes, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".sh")
            names.push_back(entry.path().stem().string());
    }
    if (ec) {
        error = "cannot list " + recipes.string() + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified; sorting makes the first missing file reported the same on
    // every machine.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        for (const char* type : {".wav", ".mp3"}) {
            if (!addFile(tree, staged / (name + type), name + type, error))
                return false;
        }
    }
    return true;
}

} // namespace mkres
