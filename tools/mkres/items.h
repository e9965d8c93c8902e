#pragma once

// The item folders: every face part the picker offers, from
// resources/items/<group><5 digits>/ into hgitem_dll/<group><5 digits>/.
//
// A source folder holds "price.txt" (copied as it is: a price in coins, or
// a price and a second line "p" for free, or a sibling code "rs", "qv",
// "tz") and "item.txt", the recipe of its pictures (recipe.h). The group
// decides what is painted:
//   eyebase     eyebase.dll (the eye strip)
//   teeth       upper_teeth.dll, lower_teeth.dll
//   skin        hige.dll (a picture laid over the whole face), edpr12.txt
//   sp, ssp     "kind = beard": hige.dll, higez.dll (depth), trsmap.dll
//               (head-follow map), edpr12.txt; "kind = hair": hair.dll,
//               hairz.dll, edpr11.txt
//   expression  nothing but the thumbnail: "expression = N" names the
//               horror expression it shows
// and every folder gets thumb.dll, the picker's thumbnail. Pictures are PNG
// files behind a 12-byte header, scrambled with the runtime's key
// (runtime/platform/resource_scramble.h), as the item-file readers take them.

#include "tools/mkres/BundleTree.h"
#include "tools/mkres/horror_table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkres {

// The bundle form of a picture file: the header whose first four bytes add
// up to its length, the file, all of it scrambled.
std::vector<uint8_t> scrambledItemFile(const std::vector<uint8_t>& file);

// Adds every item folder under `directory`. `expressions` are the horror
// expressions, which the expression thumbnails show. False with `error`
// naming the folder at the first fault (a folder name that is no group and
// 5 digits, a missing price or recipe, a recipe the painter refuses, a
// group whose folders do not run 0, 1, 2 ... without a gap).
bool addItems(BundleTree& tree, const std::filesystem::path& directory,
    const std::vector<HorrorExpression>& expressions, std::string& error);

} // namespace mkres
