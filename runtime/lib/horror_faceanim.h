// The horror expression table: the expressions every face shown by the
// application is created with, read from the resource text
// "faceanim_horror.txt" (grammar: faceanim_text.h) instead of the expressions
// stored in the face's own record.
#pragma once

#include "runtime/lib/face_records.h"

namespace runtime {

constexpr int kFaceanimPathSize = 1024;

// Path of the text readHorrorFaceanim reads; the animation glue writes the
// resource's path here right before each call.
extern char horrorFaceanimPath[kFaceanimPathSize];

// The table handed to face creation; zero at start.
extern ExpressionTable horrorExpressionTable;

// Parses the text at horrorFaceanimPath and rewrites horrorExpressionTable
// whole: count, anim rect, and each record followed by zero padding. Prints
// the reader's progress lines.
// Ensures: 1 with the text's expressions installed; or 0 with an empty table
// (count 0, which face creation refuses) when the text cannot be opened, its
// header ends the reading, it names a version of 0 or less, it holds more
// than 124 expressions, the records cannot be allocated (error 3), or some
// expression field fails to scan.
int readHorrorFaceanim();

} // namespace runtime
