#pragma once

#include <cstdint>

// Small helpers of the engine image library: a ranked insertion for candidate
// lists, the sine easing curve, and byte and int fills and copies with the
// engine's own argument orders (copies take the source first, fillBytes the
// value first, setBytes the destination first).
namespace engine {

// Inserts (score, identifier) into a ranked list of n scores sorted from
// largest to smallest with parallel identifiers.
// requires: scores and identifiers hold n entries, sorted descending.
// ensures: the pair is placed at the first position whose score is strictly
//   lower (so after any equal scores); the entries from there on move down
//   one place and the last one drops. Nothing changes when no score is lower.
void insertTopScore(int32_t n, float* scores, float score, int32_t* identifiers, int32_t identifier);

// S-curve from 0 to 1: x limited to [0, 1], then
// 0.5 + 0.5 * sin((x * 180 - 90) * 3.1415927 / 180) in single precision.
float sineEase(float x);

// Sets n ints to value (nothing for n <= 0).
void fillInts(int32_t value, int32_t* destination, int32_t n);

// Copies n bytes from source to destination; the ranges may overlap.
void copyBytes(const void* source, void* destination, int32_t n);

// The same as copyBytes; the face player copies its decoded texture with it.
void copyBytes2(const void* source, void* destination, int32_t n);

// Sets n bytes to value, value first.
void fillBytes(uint8_t value, void* destination, int32_t n);

// Sets n bytes to value, destination first.
void setBytes(void* destination, uint8_t value, int32_t n);

} // namespace engine
