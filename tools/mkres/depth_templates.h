#pragma once

// The synthesis templates that give a face its relief: the face depth
// template ("zm.data"), the head depth template ("zm2.data") and the face
// edge table ("zmap.data"), each shipped zipped in an archive of its own.
//
// Template coordinates: u across (0 left, 1 right), v upward (0 bottom, 1
// top), both over the whole square template; pixel (column c, row r) of a
// template of side s lies at ((c + 0.5) / s, (r + 0.5) / s), row 0 being the
// first row in the file. The depth synthesis maps the chin of a face to the
// template row v = 0.084, the mouth to 0.26, the row between nose and mouth
// to 0.351, the eyes to 0.5 and the top of the face to 0.885, and each row's
// face edges to the edges the edge table gives for that row.

#include <cstdint>
#include <string>
#include <vector>

namespace mkres {

constexpr int32_t kFaceTemplateSide = 512;
constexpr int32_t kHeadTemplateSide = 512;
constexpr int32_t kEdgeTableRows = 2048; // rows of a 2048-pixel template

// Both depth templates and the edge table share one elliptic outline:
// centred at (0.5, 0.485), 0.30 wide and 0.41 high (half-axes), so that it
// covers the template rows 0.075 .. 0.895 the depth synthesis uses.
constexpr double kOutlineCentreU = 0.5;
constexpr double kOutlineCentreV = 0.485;
constexpr double kOutlineHalfWidth = 0.30;
constexpr double kOutlineHalfHeight = 0.41;

// Depth at the outline; inside it every pixel is deeper than this (brighter,
// nearer the viewer), outside it every pixel is below it.
constexpr int32_t kFaceEdgeDepth = 70;
constexpr int32_t kHeadEdgeDepth = 60;

// Face relief, side x side values, rows in file order: an ellipsoid (70 at
// the outline, 210 at the centre), a nose ridge along the middle rising
// from just above the eye row (v = 0.56) to its tip at v = 0.375 (40 high)
// and dropping to its base at v = 0.345,
// and eye sockets 40 deep at (0.5 -+ 0.135, 0.5). Outside the outline the
// depth falls to 0 over 0.12 of the half-axes.
std::vector<uint8_t> faceDepthValues(int32_t side);

// Head relief: a plain ellipsoid over the same outline (60 at the outline,
// 190 at the centre), falling to 0 outside it as the face does.
std::vector<uint8_t> headDepthValues(int32_t side);

// The edge table: for each of 2048 template rows from the bottom, the left
// and the right edge of the outline in 2048-pixel units (rows the outline
// misses have both at the centre, 1024).
std::vector<int32_t> faceEdgeValues();

// The template files: the two depth templates as 24-bit gray bitmaps, the
// edge table as 4 zero bytes and 4096 big-endian int16 values.
std::vector<uint8_t> faceTemplateFile();
std::vector<uint8_t> headTemplateFile();
std::vector<uint8_t> edgeTableFile();

// A zip archive holding `bytes` as its one entry `entryName`, deflated and
// dated 1980-01-01 12:00, so that the archive depends on nothing but the
// bytes. False with `error` set when the archive cannot be made.
bool zipSingleEntry(
    const std::string& entryName, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& archive, std::string& error);

} // namespace mkres
