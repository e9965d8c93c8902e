#pragma once

#include <vector>

namespace engine {

// Per face, from the part and attribute stage of levels 1 and above: the
// attribute scores (kAttributeUndetermined when not determined) and the
// lips' openness (0 closed to 1 open).
struct FaceAttributeScores {
    std::vector<float> genderScore;
    std::vector<float> beardScore;
    std::vector<float> hairMaleShortScore;
    std::vector<float> hairMaleLongScore;
    std::vector<float> lipOpenness;
    std::vector<float> hairFemaleFlatScore;
};

} // namespace engine
