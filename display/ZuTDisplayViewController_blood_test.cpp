#include "display/display_test_fixture.h"

#include "os/ui/ui_test_support.h"
#include "runtime/platform/animation_director.h"

#include <gtest/gtest.h>

namespace display_test {
namespace {

// The screen with its blood triggers raised after the director's step of
// each frame while `bleeding` is set (the director itself clears them and
// never raises them).
class BleedingDisplay : public ZuTDisplayViewController {
public:
    using ZuTDisplayViewController::ZuTDisplayViewController;

    bool spray = false;
    bool blood = false;
    float sprayPoint[2] = {0.5f, 0.16f};
    float bloodPoint[2] = {0.5f, 0.16f};

protected:
    void updateAnimation() override
    {
        ZuTDisplayViewController::updateAnimation();
        runtime::BloodTriggers& triggers = runtime::bloodTriggers;
        triggers.spray = spray;
        triggers.blood = blood;
        std::copy(sprayPoint, sprayPoint + 2, triggers.sprayPoint);
        std::copy(bloodPoint, bloodPoint + 2, triggers.bloodPoint);
    }
};

class BloodTest : public DisplayTest {
protected:
    std::shared_ptr<BleedingDisplay> openBleeding()
    {
        writeFace("face_one");
        auto bleeding =
            std::make_shared<BleedingDisplay>((documents() / "face_one").string(), nullptr, nullptr, false, 0);
        open("face_one", bleeding);
        return bleeding;
    }
    // A tap that changes the face, and the change played out.
    void changeFace()
    {
        driver.sendTouches({{0, os::TouchPhase::Began, {160, 240}}});
        driver.advance(0.1);
        driver.sendTouches({{0, os::TouchPhase::Ended, {160, 240}}});
        driver.advance(3.0);
    }
};

TEST_F(BloodTest, RaisedTriggersPourBloodFromTheMouthOfTheChangedFace)
{
    auto bleeding = openBleeding();
    changeFace();
    ASSERT_EQ(runtime::animationDirector.state, runtime::ANIMATION_CHANGED);
    EXPECT_EQ(screen->stage().glView()->particles().liveParticleCount(0) +
            screen->stage().glView()->particles().liveParticleCount(1),
        0);

    // Half a second of spray and blood from the mouth, then a moment to run.
    bleeding->spray = bleeding->blood = true;
    driver.advance(0.5);
    bleeding->spray = bleeding->blood = false;
    driver.advance(0.4);
    EXPECT_GT(screen->stage().glView()->particles().liveParticleCount(0), 20);
    EXPECT_GT(screen->stage().glView()->particles().liveParticleCount(1), 20);
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "display_blood.png", 8, "display/testdata"));
}

TEST_F(BloodTest, WithoutARaisedTriggerNoParticleIsMade)
{
    openBleeding();
    changeFace();
    driver.advance(0.5);
    EXPECT_EQ(screen->stage().glView()->particles().liveParticleCount(0), 0);
    EXPECT_EQ(screen->stage().glView()->particles().liveParticleCount(1), 0);
}

} // namespace
} // namespace display_test
