// The expression text ("faceanim"): the one reader of its grammar, shared by
// the synthesis's package writer and the runtime's horror expression table.
//
// After an optional first line "faceanim:<version>" the text is a stream of
// white-space separated tokens:
//   [count]                      version 1 or more only
//   eight anim-rect values       stored at rect elements 7, 5, 3, 1, 6, 4, 2, 0
//   per expression: [name] gain, then 16 keys of one integer kind and seven
//   numbers (x1 y1 x2 y2 x3 y3 value)
// Names are carried by versions 2 to 4. Without the first line the version is
// 0 and the text holds 16 expressions; a version line of 0 or less holds 32
// and no count. Key kinds of versions up to 3 use the old numbering and are
// remapped to buffer masks (3 -> 2, 2 -> 1, 1 -> 3, anything else -> 0).
//
// Reading a text: open it with mode "r", then
//   readFaceanimHeader, and when it returns 1 and the count suits the caller,
//   readFaceanimAnimRect, and readFaceanimExpressions into count records.
// The functions print the reader's progress lines on standard output. Every
// field is scanned as the C library's fscanf scans it: a field that fails to
// scan leaves its value as it was and the text position where it stopped.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/lib/face_records.h"

namespace runtime {

constexpr int32_t kFaceanimMaxVersion = 4;
// Expressions of a text without a version line, and of a version line of 0
// or less.
constexpr int32_t kFaceanimUnversionedCount = 16;
constexpr int32_t kFaceanimVersionZeroCount = 32;
// Versions 1 and 2 hold at least this many expressions.
constexpr int32_t kFaceanimMinimumCount = 16;

struct FaceanimHeader {
    int32_t hasVersionLine; // nonzero when the first line named the version
    int32_t version;        // 0 without a version line
    int32_t count;          // expressions the text holds
    int32_t namesCarried;   // nonzero: each expression starts with a name
};

// Reads the first line (at most 255 characters) and, for a version of 1 or
// more, the expression count. Prints "faceanim version = %d\n" when the line
// names the version and "num expr = %d\n" when a count is read.
// Requires: `file` open for reading at its start.
// Ensures: 1 with `header` filled and the text positioned at the anim rect
// (rewound to its start when the first line is no version line); or 0 when the
// header ends the reading: a count below 1 (also when it cannot be read),
// below 16 for versions 1 and 2, or a version above 4.
int readFaceanimHeader(FILE* file, FaceanimHeader* header);

// Reads the eight anim-rect values into rect[7], [5], [3], [1], [6], [4], [2],
// [0] in that order.
// Ensures: 1; or 0 after printing "Error animRect" when a value fails to scan,
// the values from there on not read (their elements keep what they held).
int readFaceanimAnimRect(FILE* file, float rect[kAnimRectValues]);

// Reads header->count expressions into `records`: the name when carried
// (a token of at most 255 characters, dropped), the gain scale, and the 16
// keys. The interpolation is INTERPOLATE_OFF for expression 4 and
// INTERPOLATE_NORMAL for every other; kinds are remapped for versions up to 3.
// Within a key, scanning stops at the first field that fails; a key whose
// kind fails to scan gets the kind last read again.
// Requires: `records` holds header->count records.
// Ensures: 1 when every field was read; 0 when some field failed to scan
// (a malformed or truncated text), its value left as `records` held it.
int readFaceanimExpressions(FILE* file, const FaceanimHeader* header, ExpressionRecord* records);

// A key kind of the old numbering as a buffer mask.
int32_t remapOldKeyKind(int32_t kind);

} // namespace runtime
