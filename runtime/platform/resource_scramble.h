// Scrambled resources: the item images among the application's resources are
// stored with a keyed byte substitution, so that they are not plain image
// files in the bundle. The application only restores them; the bundle
// generator scrambles them with scrambleResource.
//
// A restored resource begins with a header whose length is the sum of its
// first four bytes; the image file follows it.
#pragma once

#include <cstdint>

namespace runtime {

// Adds the key stream to `length` bytes in place (the inverse of
// descrambleResource). Requires: length >= 0.
void scrambleResource(uint8_t* bytes, int32_t length);

// Restores `length` bytes in place.
// Ensures: the header length, the sum of the first four restored bytes
// (0 to 1020); -1 when length is below 4, so that no header can be read.
int32_t descrambleResource(uint8_t* bytes, int32_t length);

// Reads `length` bytes of the file at `path` into `buffer` and restores them.
// Ensures: the header length as descrambleResource gives it; -1 when the file
// cannot be opened or holds fewer than `length` bytes (the buffer's contents
// are then unspecified) or length is below 4.
int32_t readScrambledResource(const char* path, uint8_t* buffer, int32_t length);

} // namespace runtime
