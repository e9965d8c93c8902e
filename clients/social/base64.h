#pragma once

#include <cstddef>
#include <cstdint>

namespace oauth {

// Writes the four Base64 characters (standard alphabet) of one group of
// `count` bytes, 1 to 3; each missing byte counts as 0 and its character is
// "=".
void base64_encode_group(const uint8_t* group, size_t count, char* out);

// The length of the Base64 text of `length` bytes with a CRLF after every
// full line of 72 characters.
size_t base64_encoded_length(size_t length);

// Writes the standard Base64 text of `input` (alphabet A-Z a-z 0-9 + /, "="
// padding) into `output`, with a carriage return and a line feed after
// every line of 72 characters (a text whose last line is full ends with
// them too). No zero byte is added.
//
// Requires: *outputLength is the capacity of `output`. Ensures: true and
// *outputLength set to the text's length (base64_encoded_length); or false
// when the capacity is too small, with `output` and *outputLength untouched.
bool base64_encode_lines(const uint8_t* input, size_t length, char* output, size_t* outputLength);

}
