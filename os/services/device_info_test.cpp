#include "os/services/Accelerometer.h"
#include "os/services/device_info.h"

#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/services/services_test_support.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace os {
namespace {

TEST(DeviceInfo, NamesTheMachineAndTheScreen)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(deviceMachineName(), names.machine);
    EXPECT_EQ(mainScreenSize(), (Size{320, 480}));
    EXPECT_FALSE(deviceIsMultitaskingSupported());
    EXPECT_EQ(deviceUserInterfaceIdiom(), UserInterfaceIdiom::Phone);
}

TEST(DeviceInfo, SystemVersionIsConfigurable)
{
    TemporaryHome home;
    test::EnvironmentVariable unset("VESPERINE_SYSTEM_VERSION", std::nullopt);
    // The platform's own version, whatever kernel runs it.
    EXPECT_EQ(deviceSystemVersion(), "6.0");

    test::writeServiceSettings(Dictionary{{"systemVersion", "4.3.5"}});
    EXPECT_EQ(deviceSystemVersion(), "4.3.5");
    test::EnvironmentVariable configured("VESPERINE_SYSTEM_VERSION", "6.0");
    EXPECT_EQ(deviceSystemVersion(), "6.0");
}

TEST(DeviceInfo, ModelNameAndUniqueIdentifier)
{
    TemporaryHome home;
    {
        test::EnvironmentVariable model("VESPERINE_DEVICE_MODEL", "Model X");
        EXPECT_EQ(deviceModelName(), "Model X");
    }
    test::EnvironmentVariable unset("VESPERINE_DEVICE_MODEL", std::nullopt);
    EXPECT_FALSE(deviceModelName().empty());

    std::string identifier = deviceUniqueIdentifier();
    EXPECT_EQ(identifier.size(), 40u);
    EXPECT_EQ(identifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(deviceUniqueIdentifier(), identifier);
}

TEST(DeviceInfo, PreferredLanguageIsTheFirstOfTheUsersLanguages)
{
    TemporaryHome home;
    UserDefaults::standard().set("AppleLanguages", Array{"ja", "en"});
    EXPECT_EQ(devicePreferredLanguage(), "ja");
    UserDefaults::standard().set("AppleLanguages", Array{});
    EXPECT_EQ(devicePreferredLanguage(), "en");
}

class RecordingAccelerometerDelegate : public AccelerometerDelegate {
public:
    void accelerometerDidAccelerate(Accelerometer&, const Acceleration& sample) override { samples.push_back(sample); }
    std::vector<Acceleration> samples;
};

TEST(Accelerometer, SendsOnlyWhatIsFedOnTheMainLoop)
{
    VirtualClockScope clock;
    auto& accelerometer = Accelerometer::shared();
    RecordingAccelerometerDelegate delegate;
    accelerometer.setDelegate(&delegate);
    accelerometer.setUpdateInterval(0.1);
    clock.advance(10);
    test::drainMainRunLoop();
    EXPECT_TRUE(delegate.samples.empty());

    accelerometer.feed({0.1, -0.98, 0.05});
    EXPECT_TRUE(delegate.samples.empty());
    test::drainMainRunLoop();
    ASSERT_EQ(delegate.samples.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate.samples[0].y, -0.98);
    EXPECT_DOUBLE_EQ(delegate.samples[0].timestamp, now().secondsSinceReferenceDate());

    accelerometer.setDelegate(nullptr);
    accelerometer.feed({1, 0, 0});
    test::drainMainRunLoop();
    EXPECT_EQ(delegate.samples.size(), 1u);
}

}
}
