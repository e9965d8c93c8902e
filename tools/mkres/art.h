#pragma once

// The art stage of the bundle: everything the runtime, the display and the
// screens read that is drawn or authored rather than trained or recorded.
// resources/ holds the sources:
//   ui/            vector art (svg_art.h)
//   strings/       localisation tables (text_tables.h)
//   store/         the store catalogue (text_tables.h)
//   expressions/   the horror expression table (horror_table.h)

#include "tools/mkres/BundleTree.h"

#include <filesystem>
#include <string>

namespace mkres {

bool addArt(BundleTree& tree, const std::filesystem::path& resources, std::string& error);

// The sounds stage: for every recipe "<name>.sh" in `recipes`, the files
// "<name>.wav" and "<name>.mp3" that tools/mkres/make_sound made from it in
// `staged`. False with `error` when one is missing.
bool addSounds(
    BundleTree& tree, const std::filesystem::path& recipes, const std::filesystem::path& staged, std::string& error);

} // namespace mkres
