// Helpers the screens share: sound names, the system version, resource
// paths, conversions and gesture geometry.

#include "app/state/ZuTCommonParts.h"

#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/services/device_info.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A name's position is its index in voiceNames once initVoices() has copied the table, so
// inserting or reordering entries here shifts what each index means. There are 19 names, at
// indices 0 to 18.
constexpr const char* kVoiceNames[] = {"s_back0000-22k", "s_back0001-22k", "s_back0002-22k", "m_transition0010-22k",
    "m_transition0011-22k", "m_transition0000-22k", "m_transition0001-22k", "m_transition0002-22k",
    "m_transition0020-22k", "m_transition0021-22k", "m_action_twist-22k", "m_expr_horror_09-22k", "s_action_twist2-22k",
    "s_action_twist3-22k", "m_back00010-22k", "m_hisohiso000-22k", "m_hisohiso001-22k", "m_transition0030-22k",
    "m_transition0031-22k"};

// Converts the text before the first dot. Without a dot, find() gives npos and substr() takes the
// whole string: "12.1.2" gives 12, "6" gives 6, and "beta" gives 0 because it has no leading
// number.
int majorVersion(const std::string& version)
{
    return ZuTCommonParts::intWithString(version.substr(0, version.find('.')));
}

float length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

}

void ZuTCommonParts::forgetSharedState()
{
    app::ItemCatalog::forgetCatalogState();
    app::SavedFaces::forgetSavedFaceState();
    app::Wallet::forgetCoinState();
    app::SiblingApps::forgetSiblingState();
    app::StoreSide::forgetStoreState();
    currentPartsSelection = kDefaultPartsSelection;
    voiceNames = {};
    voicePlayers = {};
    systemVersion.clear();
    systemVersionAbove4 = false;
    isJapanese = false;
}

void ZuTCommonParts::initVoices()
{
    voiceNames = {};
    voicePlayers = {};
    // std::copy checks no bounds, so voiceNames must have at least as many slots as the table.
    // Slots beyond it stay empty from the reset above.
    std::copy(std::begin(kVoiceNames), std::end(kVoiceNames), voiceNames.begin());
}

void ZuTCommonParts::setViewBackground(os::View& view)
{
    os::Error error;
    auto pattern = os::Image::named("bg.jpg", &error);
    if (!pattern)
        os::log("no background pattern: %s", error.localizedDescription().c_str());
    // Without the image the view gets plain opaque black. The pattern is moved from here, so
    // nothing may use it afterwards.
    view.setBackgroundColor(pattern ? os::Paint::pattern(std::move(pattern)) : os::Paint(os::Color{0, 0, 0, 1}));
}

// Stores the version and the flag in the process-wide variables, which keep these values until the
// next call or forgetSharedState().
void ZuTCommonParts::checkSystemVersion()
{
    systemVersion = os::deviceSystemVersion();
    os::logDebug("device system version = %s", systemVersion.c_str());
    int major = majorVersion(systemVersion);
    os::logDebug("device version is %d", major);
    systemVersionAbove4 = major > 4;
}

// Reads the version from the device again, so it needs no earlier checkSystemVersion(). Version
// 5.0 itself already counts: its major number 5 is above 4, while 4.3.5 gives 4 and false.
bool ZuTCommonParts::SystemIsOver5()
{
    return majorVersion(os::deviceSystemVersion()) > 4;
}

std::optional<std::string> ZuTCommonParts::resourcePathOfOfExtension(std::string_view name, std::string_view extension)
{
    auto path = os::Bundle::main().pathForResource(name, extension);
    return path ? std::optional(path->string()) : std::nullopt;
}

std::optional<std::string> ZuTCommonParts::resourcePathOfOfExtensionInDirectory(
    std::string_view name, std::string_view extension, std::string_view directory)
{
    auto path = os::Bundle::main().pathForResource(name, extension, directory);
    return path ? std::optional(path->string()) : std::nullopt;
}

std::string ZuTCommonParts::stringWithInt(int value)
{
    return std::to_string(value);
}

int ZuTCommonParts::intWithString(std::string_view text)
{
    // The clamp works on 64 bits before the narrowing, so a value of 3000000000 becomes 2147483647
    // instead of wrapping to a negative int.
    return static_cast<int>(std::clamp<int64_t>(os::Value(text).toInteger(), INT_MIN, INT_MAX));
}

std::string ZuTCommonParts::stringWithBOOL(int value)
{
    return value ? "yes" : "no";
}

bool ZuTCommonParts::BOOLWithString(std::string_view text)
{
    // Only the exact lower-case "yes" is true. "YES", "1" and an empty text are all false.
    return text == "yes";
}

void ZuTCommonParts::moveValueAtMoveS(os::Point before, os::Point after, float move[2])
{
    move[0] = static_cast<float>(after.x) - static_cast<float>(before.x);
    move[1] = static_cast<float>(after.y) - static_cast<float>(before.y);
}

// Averages the movements of the two fingers, which equals the movement of their midpoint.
// Movements of (2, 4) and (4, 0) give (3, 2), and a symmetric pinch gives no movement.
void ZuTCommonParts::moveValueAtMoveD(
    os::Point before1, os::Point before2, os::Point after1, os::Point after2, float move[2])
{
    float first[2];
    float second[2];
    moveValueAtMoveS(before1, after1, first);
    moveValueAtMoveS(before2, after2, second);
    move[0] = (first[0] + second[0]) / 2;
    move[1] = (first[1] + second[1]) / 2;
}

float ZuTCommonParts::zoomValueAtMove(os::Point before1, os::Point before2, os::Point after1, os::Point after2)
{
    float before = length(static_cast<float>(before2.x - before1.x), static_cast<float>(before2.y - before1.y));
    // Fingers that started at practically the same point give no usable distance to divide by, so
    // the zoom stays at 1.
    if (before < 0.0001f)
        return 1.0f;
    return length(static_cast<float>(after2.x - after1.x), static_cast<float>(after2.y - after1.y)) / before;
}

// The dot product over the two lengths is the cosine, and acos() turns it into an angle from 0 to
// pi without a direction. The comparison of slopes at the end supplies the sign.
float ZuTCommonParts::angleBetweenLinesInRadians(
    os::Point lineAStart, os::Point lineAEnd, os::Point lineBStart, os::Point lineBEnd)
{
    float ax = static_cast<float>(lineAEnd.x - lineAStart.x);
    float ay = static_cast<float>(lineAEnd.y - lineAStart.y);
    float bx = static_cast<float>(lineBEnd.x - lineBStart.x);
    float by = static_cast<float>(lineBEnd.y - lineBStart.y);
    float lengths = length(ax, ay) * length(bx, by);
    // A line without length has no direction: no turn, rather than NaN.
    if (!(lengths > 0))
        return 0;
    // Rounding can carry the cosine just past 1.
    float angle = std::acos(std::clamp((ax * bx + ay * by) / lengths, -1.0f, 1.0f));
    // From (1, 0) to (1, 1) the slope rises from 0 to 1, so the result is +pi/4; the reverse gives
    // -pi/4.
    return by / bx > ay / ax ? angle : -angle;
}
