#pragma once

// Helpers of the trainers' tests.

#include "tests/support/test_data.h"
#include "tools/train/face_data.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace train {

// The test photo with its reference points, as the face set gives them.
inline std::vector<LabelledPhoto> testPhotos()
{
    LabelledPhoto photo;
    std::string error;
    EXPECT_TRUE(readLandmarkFile(test_support::testDataPath("astronaut.landmarks.txt"), photo, error)) << error;
    photo.path = test_support::testDataPath("astronaut.png");
    photo.kind = "real";
    photo.group = "astronaut";
    return {photo};
}

} // namespace train
