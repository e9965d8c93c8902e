#pragma once

// The authored text resources of the bundle, checked and copied: the
// localisation tables and the store catalogue.

#include "tools/mkres/BundleTree.h"

#include <filesystem>
#include <string>

namespace mkres {

// Copies every "<language>.lproj/<Table>.strings" under `directory` to the
// same path in the bundle. Every table must parse without a syntax error,
// and every language must have the same tables with the same keys, so that
// no text exists in one language only. False with `error` naming the table
// and line, or the missing key, at the first fault.
bool addLocalizationTables(BundleTree& tree, const std::filesystem::path& directory, std::string& error);

// The store catalogue "StoreCatalog.plist" (see resources/README.md):
// copied when it is a property list whose "Products" array holds, for every
// entry, a "ProductIdentifier", a "Price" written as a decimal number, a
// "CurrencySymbol", a "PriceLocale" and "LocalizedTitle" with an "en" text.
bool addStoreCatalog(BundleTree& tree, const std::filesystem::path& file, std::string& error);

} // namespace mkres
