#pragma once

// The expression text "faceanim.txt" that every synthesised face model
// carries: a version line, the expression count, the anim rectangle and the
// expressions (name, gain, 16 keys of a kind and seven numbers each).

#include <cstdint>
#include <string>

namespace mkres {

constexpr int32_t kFaceAnimVersion = 4; // names present, key kinds stored as written
constexpr int32_t kExpressionCount = 16;
constexpr int32_t kKeysPerExpression = 16;

// The anim rectangle in the record's element order: right top (x, y), left
// top, right bottom, left bottom, in normalised face-image coordinates with
// y upward: the two eye centres and the two mouth corners of an average face.
constexpr float kAnimRect[8] = {0.62f, 0.60f, 0.38f, 0.60f, 0.58f, 0.32f, 0.42f, 0.32f};

// 16 neutral expressions ("neutral00" .. "neutral15"): gain 0, every key of
// kind 0 (a key that moves nothing). The text lists the anim rectangle in
// the order the reader stores it: elements 7, 5, 3, 1, 6, 4, 2, 0.
std::string faceAnimText();

} // namespace mkres
