#include "tools/mkres/perceptron_weights.h"

#include "tools/mkres/byte_writer.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace mkres {

namespace {

constexpr float kPiFloat = std::numbers::pi_v<float>;

// Contrast detector constants (see contrastNet).
constexpr float kContrastGain = 20.0f;
constexpr float kContrastThreshold = 0.05f;
constexpr float kOutputWeight = 8.0f;

// ---------------------------------------------------------------------------
// Sampling patterns. Each function lists, in the order the recognition stage
// feeds the samples to the net, what every sample should see when the
// candidate is right.

// A row-major grid of rows x cols samples.
std::vector<SampleRole> gridRoles(
    int32_t rows, int32_t cols, const std::function<SampleRole(int32_t row, int32_t col)>& role)
{
    std::vector<SampleRole> roles;
    roles.reserve(static_cast<size_t>(rows * cols));
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            roles.push_back(role(i, j));
    return roles;
}

// Rings around a point, row j holding count(j) samples at the angles
// 2 pi k / count(j), k = 0 .. count(j) - 1 (angle 0 along the eye line
// toward the other eye, growing upward).
std::vector<SampleRole> ringRoles(int32_t rows, const std::function<int32_t(int32_t row)>& count,
    const std::function<SampleRole(int32_t row, float angle)>& role)
{
    std::vector<SampleRole> roles;
    for (int32_t j = 0; j < rows; ++j) {
        const int32_t n = count(j);
        for (int32_t k = 0; k < n; ++k)
            roles.push_back(role(j, 2.0f * kPiFloat * static_cast<float>(k) / static_cast<float>(n)));
    }
    return roles;
}

// Rows of the eye-shape rings: row j is the eye outline scaled about the lid
// centre by 0.05 + j x 1.95 / 19, with 8 j + 8 samples.
constexpr int32_t kEyeShapeRows = 20;
float eyeShapeScale(int32_t row)
{
    return 0.05f + static_cast<float>(row) * (1.95f / 19.0f);
}
int32_t eyeShapeCount(int32_t row)
{
    return 8 * row + 8;
}

// The small round rings of the corner and lid nets: row j has radius
// (j + 1) / 512 and trunc(pi (j + 1) + 0.5) samples.
constexpr int32_t kPointRingRows = 20;
int32_t pointRingCount(int32_t row)
{
    return static_cast<int32_t>(std::numbers::pi * (row + 1) + 0.5);
}

// The fans of the outline ends: row j at (0.25 + j x 1.25 / 23) times the
// distance from the lid centre to the end, 16 to 64 samples over 0.4 pi.
constexpr int32_t kFanRows = 24;
float fanRadius(int32_t row)
{
    return 0.25f + static_cast<float>(row) * (1.25f / 23.0f);
}
int32_t fanCount(int32_t row)
{
    return static_cast<int32_t>(static_cast<float>(row) * (48.0f / 23.0f) + 0.5f) + 16;
}

// The upper-side rings of the eye outline: row r is the upper side scaled
// about the lid centre by 0.25 + r x 1.5 / 31, with 24 to 64 samples.
constexpr int32_t kUpperSideRows = 32;
float upperSideScale(int32_t row)
{
    return 0.25f + static_cast<float>(row) * (1.5f / 31.0f);
}
int32_t upperSideCount(int32_t row)
{
    return static_cast<int32_t>(static_cast<float>(row) * (40.0f / 31.0f) + 0.5f) + 24;
}

SampleRole byRange(float v, float darkFrom, float darkTo, float brightFrom, float brightTo)
{
    if (v >= darkFrom && v <= darkTo)
        return kDark;
    if (v >= brightFrom && v <= brightTo)
        return kBright;
    return kIgnored;
}

// Rows of count(j) samples each, all of a row in the same role: dark when
// the row's scale (or radius) lies in [darkFrom, darkTo], bright in
// [brightFrom, brightTo].
std::vector<SampleRole> rowRoles(int32_t rows, int32_t (*count)(int32_t), float (*scale)(int32_t), float darkFrom,
    float darkTo, float brightFrom, float brightTo)
{
    std::vector<SampleRole> roles;
    for (int32_t j = 0; j < rows; ++j)
        roles.insert(
            roles.end(), static_cast<size_t>(count(j)), byRange(scale(j), darkFrom, darkTo, brightFrom, brightTo));
    return roles;
}

// Angle between two directions, 0 .. pi.
float angleBetween(float a, float b)
{
    const float d = std::fabs(std::remainder(a - b, 2.0f * kPiFloat));
    return d;
}

// EyeOrg net 0, the eye-shape rings: the eye (rings well inside the
// outline, scale up to 0.8) is darker than the skin around it (scale 1.2 to
// 1.7); the rings at the outline itself are left out. The height and width
// fits of the eye fitting scale the outline until it sits on that edge.
std::vector<SampleRole> eyeShapeRoles()
{
    return rowRoles(kEyeShapeRows, eyeShapeCount, eyeShapeScale, 0.0f, 0.8f, 1.2f, 1.7f);
}

// EyeOrg nets 2 to 5, the corner rings: seen from a corner, the eye lies
// along the eye line (toward the lid centre, angle `eyeDirection`) and is
// dark within 30 degrees of it; everywhere 60 degrees or more away from it
// is skin. The two innermost rings (under 1.5 pixels) are left out.
std::vector<SampleRole> cornerRoles(float eyeDirection)
{
    return ringRoles(kPointRingRows, pointRingCount, [&](int32_t row, float angle) {
        if (row < 2)
            return kIgnored;
        const float off = angleBetween(angle, eyeDirection);
        if (off <= kPiFloat / 6.0f)
            return kDark;
        if (off >= kPiFloat / 3.0f)
            return kBright;
        return kIgnored;
    });
}

// EyeOrg nets 7 to 18, the lid rings: the eye is on one side of a lid
// point and skin on the other, across the lid: for the upper lid dark below
// and bright above, for the lower lid the other way round. Samples within
// 30 degrees of the lid line and the two innermost rings are left out.
std::vector<SampleRole> lidRoles(bool upperLid)
{
    return ringRoles(kPointRingRows, pointRingCount, [&](int32_t row, float angle) {
        if (row < 2)
            return kIgnored;
        const float up = std::sin(angle);
        if (up >= 0.5f)
            return upperLid ? kBright : kDark;
        if (up <= -0.5f)
            return upperLid ? kDark : kBright;
        return kIgnored;
    });
}

// EyeOrg nets 19 and 20, the fans from the lid centre toward an outline
// end: the eye fills the fan up to its corner (radius 0.5 to 0.9 of the
// distance to the end), the skin beyond the end (1.15 to 1.5) is bright, so
// the end settles just outside the corner.
std::vector<SampleRole> fanRoles()
{
    return rowRoles(kFanRows, fanCount, fanRadius, 0.5f, 0.9f, 1.15f, 1.5f);
}

// EyeOrg net 21, the upper-side rings: inside the outline's upper side
// (scale 0.4 to 0.85) lie the lid line and the eye, dark; outside it (1.15
// to 1.5) the skin below the brow, bright.
std::vector<SampleRole> upperSideRoles()
{
    return rowRoles(kUpperSideRows, upperSideCount, upperSideScale, 0.4f, 0.85f, 1.15f, 1.5f);
}

// AgoOrg2 nets 0 to 2, the chin grids: 24 rows along the face axis (row 0
// below the chin, the last row toward the mouth) and 48 columns across,
// centred on the chin. The chin is bright skin above its edge and the shadow
// under it is dark; only the middle half of the columns, on the chin itself,
// counts.
std::vector<SampleRole> chinRoles()
{
    return gridRoles(24, 48, [](int32_t i, int32_t j) {
        const float up = static_cast<float>(i) / 24.0f - 0.5f;
        const float across = std::fabs(static_cast<float>(j) / 48.0f - 0.5f);
        if (across > 0.25f)
            return kIgnored;
        return byRange(up, -0.4f, -0.1f, 0.1f, 0.4f);
    });
}

// AgoOrg2 nets 4 and 5, the jaw-side strip: 32 rows across the jaw line
// from half a frame unit inside (row 0) to half a unit outside (row 31), 48
// samples along it. The side nets are blended by the side classifier; one
// takes the face as brighter than what lies beyond the jaw, the other as
// darker, so that their blend answers to an edge of either kind.
std::vector<SampleRole> jawSideRoles(bool faceBrighter)
{
    return gridRoles(32, 48, [&](int32_t i, int32_t) {
        const float outward = -0.5f + static_cast<float>(i) / 31.0f;
        const SampleRole r = byRange(outward, -0.4f, -0.08f, 0.08f, 0.4f); // inside "dark", outside "bright"
        if (r == kIgnored || !faceBrighter)
            return r;
        return r == kDark ? kBright : kDark;
    });
}

// Input counts of the nets that are left at zero.
constexpr int32_t kPointRingInputs = 660;
constexpr int32_t kHalfFaceInputs = 48 * 40;
constexpr int32_t kSquareInputs = 32 * 32;
constexpr int32_t kBrowFaceInputs = 64 * 64;

} // namespace

NetWeights zeroNet(int32_t inputs)
{
    NetWeights net;
    net.inputs = inputs;
    net.inputToHidden.assign(static_cast<size_t>(inputs * kHiddenUnits), 0.0f);
    return net;
}

NetWeights contrastNet(const std::vector<SampleRole>& roles)
{
    int32_t bright = 0;
    int32_t dark = 0;
    for (SampleRole r : roles) {
        bright += r == kBright;
        dark += r == kDark;
    }
    if (bright == 0 || dark == 0)
        throw std::invalid_argument("a contrast detector needs bright and dark samples");

    NetWeights net = zeroNet(static_cast<int32_t>(roles.size()));
    const float brightWeight = kContrastGain / static_cast<float>(bright);
    const float darkWeight = -kContrastGain / static_cast<float>(dark);
    for (size_t i = 0; i < roles.size(); ++i)
        net.inputToHidden[i] = roles[i] == kBright ? brightWeight : roles[i] == kDark ? darkWeight : 0.0f;
    // The net subtracts each bias: hidden 0 = s(20 c - 1), output = s(8 h0 - 4).
    net.hiddenBiases[0] = kContrastGain * kContrastThreshold;
    net.hiddenToOutput[0] = kOutputWeight;
    net.outputBias = kOutputWeight / 2.0f;
    return net;
}

std::vector<uint8_t> encodeNetWeights(const NetWeights& net)
{
    if (net.inputs <= 0 || net.inputToHidden.size() != static_cast<size_t>(net.inputs * kHiddenUnits))
        throw std::invalid_argument("weights do not match the input count");
    constexpr int32_t kOutputs = 1;
    ByteWriter out;
    out.beInt(net.inputs);
    out.beInt(kHiddenUnits);
    for (int32_t i = 0; i < net.inputs; ++i)
        for (int32_t j = 0; j < kHiddenUnits; ++j)
            out.beFloat(net.inputToHidden[static_cast<size_t>(j * net.inputs + i)]);
    for (float b : net.hiddenBiases)
        out.beFloat(b);
    out.beInt(kHiddenUnits);
    out.beInt(kOutputs);
    for (float w : net.hiddenToOutput)
        out.beFloat(w);
    out.beFloat(net.outputBias);
    return out.take();
}

NetWeights bowOrgSelectorNet()
{
    // bmode20 sees two eye distances around both eyes and decides how to mix
    // the two brow nets; nothing in the labelled photos tells which
    // situation calls for which. At 0.5 the stage uses bmode23 alone.
    return zeroNet(kBrowFaceInputs);
}

NetWeights eyeOrgNet(int32_t index)
{
    // Nets in the order of eyeOrgNetIds: mode0 (eye shape), mode1 (never
    // run: zero), mode2, mode3 (inner corner), mode5, mode6 (outer corner),
    // mode7 (never run: zero), mode9..11 (upper lid, inner point),
    // mode13..15 (upper lid, outer point), mode17..19 (lower lid, outer
    // point), mode21..23 (lower lid, inner point), mode51 (inner end of the
    // outline), mode52 (outer end), mode54 (upper side of the outline).
    // The eye patch's x axis runs toward the other eye, so seen from the
    // inner corner the eye lies at angle pi, seen from the outer corner at 0.
    if (index == 0)
        return contrastNet(eyeShapeRoles());
    if (index == 1 || index == 6)
        return zeroNet(kPointRingInputs);
    if (index == 2 || index == 3)
        return contrastNet(cornerRoles(kPiFloat));
    if (index == 4 || index == 5)
        return contrastNet(cornerRoles(0.0f));
    if (index >= 7 && index <= 12)
        return contrastNet(lidRoles(true));
    if (index >= 13 && index <= 18)
        return contrastNet(lidRoles(false));
    if (index == 19 || index == 20)
        return contrastNet(fanRoles());
    if (index == 21)
        return contrastNet(upperSideRoles());
    throw std::out_of_range("EyeOrg net index");
}

NetWeights agoOrg2Net(int32_t index)
{
    switch (index) {
    // hmode0, hmode10, hmode11: the three chin grids (spans differ, the
    // pattern is the same); the search multiplies their outputs.
    case 0:
    case 1:
    case 2:
        return contrastNet(chinRoles());
    // hmode5, the side classifier on the half-face window: its output blends
    // the two side nets, and nothing in the window says which blend a face
    // needs. At 0.5 both count alike.
    case 3:
        return zeroNet(kHalfFaceInputs);
    case 4:
        return contrastNet(jawSideRoles(true)); // hmode6
    case 5:
        return contrastNet(jawSideRoles(false)); // hmode7
    // hmode8 is loaded but no step evaluates it.
    case 6:
        return zeroNet(kSquareInputs);
    }
    throw std::out_of_range("AgoOrg2 net index");
}

} // namespace mkres
