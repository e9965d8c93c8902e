#pragma once

// Helpers of the trainers' tests.

#include "tools/train/face_data.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace train {

// A file of the project's test photos (VESPERINE_TEST_DATA).
inline std::string testData(const std::string& name)
{
    const char* dir = std::getenv("VESPERINE_TEST_DATA");
    return std::string(dir ? dir : "tests/data") + "/" + name;
}

// The test photo with its reference points, as the face set gives them.
inline std::vector<LabelledPhoto> testPhotos()
{
    LabelledPhoto photo;
    std::string error;
    EXPECT_TRUE(readLandmarkFile(testData("astronaut.landmarks.txt"), photo, error)) << error;
    photo.path = testData("astronaut.png");
    photo.kind = "real";
    photo.group = "astronaut";
    return {photo};
}

} // namespace train
