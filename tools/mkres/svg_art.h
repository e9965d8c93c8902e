#pragma once

// The user-interface art: vector sources (SVG) rasterised into the bundle's
// PNG and JPEG images.
//
// A source "<name>.png.svg" or "<name>.jpg.svg" becomes the bundle image
// "<name>.png" or "<name>.jpg" at the same relative path, one pixel per unit
// of the source's width and height (the screens draw in points of the
// 320 x 480 screen, one pixel each). Sources whose file name starts with "_"
// are shared pieces, not images. A source may carry the line
//   <!--#shared-defs-->
// which is replaced by the <defs> element of "_defs.svg" in the same folder
// (the style's gradients, filters and symbols), so that every image draws
// from one palette. Text is set by pango through fontconfig; sources name
// "DejaVu Sans", "DejaVu Serif" or "Noto Sans CJK JP" only.

#include "tools/mkres/BundleTree.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkres {

// Rasterises one SVG document (already expanded) into an RGBA picture of its
// own size, as premultiplied cairo ARGB32 pixels wrapped in an image, and
// encodes it: PNG keeps alpha, JPEG (quality 0.9) lays it over black.
// Returns false with `error` set when the document does not parse, has no
// size, or cannot be encoded.
bool rasteriseSvg(const std::string& document, bool jpeg, std::vector<uint8_t>& encoded, std::string& error);

// The document of `source` with its shared-defs line expanded from `defs`
// (the text of "_defs.svg"); false with `error` when the line is there but
// `defs` has no <defs> element.
bool expandSharedDefs(const std::string& source, const std::string& defs, std::string& expanded, std::string& error);

// Adds every image source under `directory` (recursively) to the tree, under
// its relative path without ".svg", in a fixed order. Returns false with
// `error` naming the source at the first one that fails.
bool addSvgArt(BundleTree& tree, const std::filesystem::path& directory, std::string& error);

// Draws the source `svgFile` (its shared definitions expanded) and writes the
// PNG `pngFile`: the art stage's drawing of one image, for authors.
bool renderSvgFile(const std::filesystem::path& svgFile, const std::filesystem::path& pngFile, std::string& error);

} // namespace mkres
