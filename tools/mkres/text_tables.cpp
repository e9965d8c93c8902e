/*
 * Checks the authored text resources and puts their bytes unchanged into the bundle tree. Both
 * entry points read a file, parse it for checking, and move the raw bytes into the tree, so what
 * ships is what was written. The localisation pass also gathers each language's keys and compares
 * them once the tables are read. The first fault ends the work with a message in error; the tree
 * may by then hold tables already added, so a caller should not write it after a false.
 */
#include "tools/mkres/text_tables.h"

#include "os/data/Localization.h"
#include "os/data/property_list.h"
#include "tools/mkres/file_io.h"

#include <algorithm>
#include <map>
#include <set>

namespace mkres {

namespace fs = std::filesystem;

namespace {

// Accepts digits with an optional fraction, needing a digit on both sides of a point: "0.99" and
// "3" pass, while ".5", "1.", "-1" and "1.2.3" fail, the last because its fraction "2.3" still
// holds a point.
bool isDecimalNumber(const std::string& text)
{
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const auto digits = [](const std::string& s) { return std::all_of(s.begin(), s.end(), ::isdigit); };
    return !whole.empty() && digits(whole) && digits(fraction) && (point == std::string::npos || !fraction.empty());
}

} // namespace

bool addLocalizationTables(BundleTree& tree, const fs::path& directory, std::string& error)
{
    // language -> table -> keys
    std::map<std::string, std::map<std::string, std::set<std::string>>> keys;
    std::vector<fs::path> tables;
    std::error_code ec;
    for (const auto& language : fs::directory_iterator(directory, ec)) {
        if (!language.is_directory() || language.path().extension() != ".lproj")
            continue;
        // Creates an empty entry, so that a language folder without tables still takes part in the
        // comparison below and fails it when another language has one.
        keys[language.path().stem().string()];
        for (const auto& table : fs::directory_iterator(language.path(), ec)) {
            if (table.is_regular_file() && table.path().extension() == ".strings")
                tables.push_back(table.path());
        }
    }
    if (ec || keys.empty()) {
        error = "no localisation tables in " + directory.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    // Directory iteration has no defined order; sorting fixes the order of adding and which faulty
    // table is reported first.
    std::sort(tables.begin(), tables.end());
    for (const fs::path& table : tables) {
        std::vector<uint8_t> bytes;
        if (!readSourceFile(table, bytes, error))
            return false;
        int errorLine = 0;
        const auto entries = os::Localization::parseTable(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &errorLine);
        if (errorLine) {
            error = table.string() + ": syntax error at line " + std::to_string(errorLine);
            return false;
        }
        // For en.lproj/Main.strings this is keys["en"]["Main"]. The entry is made even for a table
        // with no keys, so the table still counts as present.
        auto& tableKeys = keys[table.parent_path().stem().string()][table.stem().string()];
        for (const auto& entry : entries)
            tableKeys.insert(entry.first);
        tree.add(table.lexically_relative(directory).generic_string(), std::move(bytes));
    }
    // Every language has every table and key of every other language.
    for (const auto& [language, languageTables] : keys) {
        // Pairs run in both directions, so an extra key is caught whichever language has it: with
        // en {A} and ja {A, B}, the pass with en as language and ja as other reports that en lacks
        // B.
        for (const auto& [other, otherTables] : keys) {
            for (const auto& [table, tableKeys] : otherTables) {
                const auto found = languageTables.find(table);
                if (found == languageTables.end()) {
                    error = language + " has no table " + table + " (" + other + " has one)";
                    return false;
                }
                for (const std::string& key : tableKeys) {
                    if (!found->second.contains(key)) {
                        error = language + ".lproj/" + table + ".strings lacks \"" + key + "\" (" + other + " has it)";
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

bool addStoreCatalog(BundleTree& tree, const fs::path& file, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readSourceFile(file, bytes, error))
        return false;
    os::Error parseError;
    const auto catalog =
        os::parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &parseError);
    if (!catalog) {
        error = file.string() + ": not a property list: " + parseError.description();
        return false;
    }
    const os::Value* products = catalog->get("Products");
    if (!products || !products->isArray() || products->asArray().empty()) {
        error = file.string() + ": no \"Products\" array";
        return false;
    }
    // A missing key (null), a value of another type and an empty string all count as no text.
    const auto text = [](const os::Value* value) { return value && value->isString() && !value->asString().empty(); };
    for (const os::Value& product : products->asArray()) {
        const os::Value* id = product.get("ProductIdentifier");
        const os::Value* price = product.get("Price");
        const os::Value* titles = product.get("LocalizedTitle");
        // The order of the terms matters: price and titles are tested before they are
        // dereferenced.
        if (!text(id) || !text(price) || !isDecimalNumber(price->asString()) || !text(product.get("CurrencySymbol")) ||
            !text(product.get("PriceLocale")) || !titles || !text(titles->get("en"))) {
            error = file.string() + ": product " + (text(id) ? "\"" + id->asString() + "\"" : product.description()) +
                " needs ProductIdentifier, Price (a decimal number as text), CurrencySymbol, PriceLocale and "
                "LocalizedTitle.en";
            return false;
        }
    }
    tree.add(file.filename().string(), std::move(bytes));
    return true;
}

} // namespace mkres
