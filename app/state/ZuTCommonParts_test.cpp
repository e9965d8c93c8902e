/*
 * Checks the helpers the screens share: the system version flag, the voice names, the text
 * conversions, the resource paths and the gesture geometry. Each result is compared with a value
 * worked out by hand, edge cases included. The version is supplied through an environment variable
 * and the resources through the fixture's bundle, so the machine's own settings do not matter.
 */
#include "app/state/app_test_fixture.h"

#include "os/core/log.h"

#include <cmath>
#include <numbers>

namespace {

using Helpers = AppStateTest;

TEST_F(Helpers, SystemVersionFlag)
{
    struct Case {
        const char* version;
        bool above4;
    };
    for (const Case& c :
        {Case{"4.3.5", false}, Case{"5.0", true}, Case{"6", true}, Case{"12.1.2", true}, Case{"beta", false}}) {
        SCOPED_TRACE(c.version);
        // Must be set before the check below reads the version. It lasts for one round of the
        // loop.
        os::test::EnvironmentVariable version("VESPERINE_SYSTEM_VERSION", c.version);
        os::LogCapture logs;
        ZuTCommonParts::checkSystemVersion();
        EXPECT_EQ(systemVersionAbove4, c.above4);
        // The stored flag and the fresh reading must agree for every version.
        EXPECT_EQ(ZuTCommonParts::SystemIsOver5(), c.above4);
        EXPECT_TRUE(logs.contains(std::string("device system version = ") + c.version));
    }
    // Unconfigured, the platform is the newer system on any kernel.
    os::test::EnvironmentVariable unset("VESPERINE_SYSTEM_VERSION", std::nullopt);
    ZuTCommonParts::checkSystemVersion();
    EXPECT_TRUE(systemVersionAbove4);
}

TEST_F(Helpers, VoicesConversionsAndResources)
{
    ZuTCommonParts::initVoices();
    EXPECT_EQ(voiceNames[0], "s_back0000-22k");
    EXPECT_EQ(voiceNames[11], "m_expr_horror_09-22k");
    EXPECT_EQ(voiceNames[18], "m_transition0031-22k");
    // The table ends at index 18, so this slot must have stayed empty.
    EXPECT_EQ(voiceNames[19], "");

    EXPECT_EQ(ZuTCommonParts::stringWithInt(-12), "-12");
    EXPECT_EQ(ZuTCommonParts::intWithString(" 42abc"), 42);
    EXPECT_EQ(ZuTCommonParts::intWithString("abc"), 0);
    EXPECT_EQ(ZuTCommonParts::stringWithBOOL(7), "yes");
    EXPECT_EQ(ZuTCommonParts::stringWithBOOL(0), "no");
    EXPECT_TRUE(ZuTCommonParts::BOOLWithString("yes"));
    EXPECT_FALSE(ZuTCommonParts::BOOLWithString("YES"));

    // Creates hgitem_dll/sp00000/price.txt. The lookup that names the directory finds it, while
    // the one without a directory finds nothing.
    writeItem("sp", 0, "1");
    EXPECT_EQ(ZuTCommonParts::resourcePathOfOfExtensionInDirectory("price", "txt", "hgitem_dll/sp00000"),
        (bundle() / "hgitem_dll/sp00000/price.txt").string());
    EXPECT_FALSE(ZuTCommonParts::resourcePathOfOfExtension("price", "txt"));
}

TEST_F(Helpers, GestureGeometry)
{
    float move[2];
    ZuTCommonParts::moveValueAtMoveS({10, 20}, {13, 16}, move);
    EXPECT_FLOAT_EQ(move[0], 3);
    EXPECT_FLOAT_EQ(move[1], -4);
    // The fingers move by (2, 4) and (4, 0), which averages to (3, 2).
    ZuTCommonParts::moveValueAtMoveD({0, 0}, {10, 0}, {2, 4}, {14, 0}, move);
    EXPECT_FLOAT_EQ(move[0], 3);
    EXPECT_FLOAT_EQ(move[1], 2);

    // Only the distance between the fingers counts: it grows from 10 to 25 although the line
    // between them also turns.
    EXPECT_FLOAT_EQ(ZuTCommonParts::zoomValueAtMove({0, 0}, {10, 0}, {0, 0}, {0, 25}), 2.5f);
    EXPECT_FLOAT_EQ(ZuTCommonParts::zoomValueAtMove({5, 5}, {5, 5}, {0, 0}, {30, 0}), 1.0f);

    struct Case {
        os::Point a1, a2, b1, b2;
        float angle;
    };
    const float quarter = std::numbers::pi_v<float> / 2;
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0, 0}, {1, 1}, quarter / 2},  // steeper after: positive
        {{0, 0}, {1, 1}, {0, 0}, {1, 0}, -quarter / 2}, // flatter after: negative
        {{0, 0}, {1, 0}, {5, 5}, {7, 5}, 0},            // parallel
        {{0, 0}, {1, 0}, {3, 3}, {3, 3}, 0},            // a line without length: no turn
        {{0, 0}, {1, 0.2}, {0, 0}, {2, 0.4}, 0},        // rounding must not make NaN
    };
    for (const Case& c : cases) {
        float angle = ZuTCommonParts::angleBetweenLinesInRadians(c.a1, c.a2, c.b1, c.b2);
        // acos() is steep near a cosine of 1, where a tiny rounding error becomes a much larger
        // angle, hence the tolerance.
        EXPECT_NEAR(angle, c.angle, 2e-4) << c.b2.x << "," << c.b2.y;
    }
}

}
