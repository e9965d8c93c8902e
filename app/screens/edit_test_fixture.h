#pragma once

// The editing screens in a window on virtual time, with the generated
// bundle's art and the test photo.

#include "os/data/TemporaryHome.h"
#include "os/graphics/Image.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace edit_test {

// The 512 x 512 test photo of one face.
inline std::shared_ptr<os::Image> astronautPhoto()
{
    auto photo = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
    EXPECT_TRUE(photo);
    return photo;
}

// The photo's eye and mouth centres in its pixels (x right, y down), and
// normalised for the editing screens (y up).
inline constexpr os::Point kAstronautRightEye{245.9, 103.3}, kAstronautLeftEye{203.6, 101.2},
    kAstronautMouth{222.7, 144.3};
inline std::array<float, 6> astronautPoints()
{
    std::array<float, 6> points{};
    int i = 0;
    for (os::Point p : {kAstronautRightEye, kAstronautLeftEye, kAstronautMouth}) {
        points[i++] = static_cast<float>(p.x / 512);
        points[i++] = static_cast<float>(1 - p.y / 512);
    }
    return points;
}

class EditingScreenTest : public os::test::UiTest {
protected:
    // The screen as it is now against app/screens/testdata/<name>.
    ::testing::AssertionResult looksLike(const std::string& name)
    {
        return os::test::matchesGolden(*driver.screenshot(), name, 8, "app/screens/testdata");
    }

    os::TemporaryHome home;
    // What the screen told its owner, in order.
    std::vector<std::string> messages;
};

}
