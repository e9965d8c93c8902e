#include "tools/train/shape_priors.h"

#include "tools/mkres/bmp.h"
#include "tools/mkres/decimal.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace train {

namespace {

constexpr int32_t kSideFiles = 32;
constexpr int32_t kSideSide = 32;
constexpr float kSideStep = 0.025f;
constexpr float kSideBaseAB = 0.8f;
constexpr float kSideBaseC = 0.6f;
constexpr float kTopPairT = 1.35f;
constexpr float kContourEndY = 1.15f;
// The whole head about the face oval, in the head frame: the labelled oval
// hugs the skin and stops at the hairline, while a head with its hair is
// about 1.4 times as wide (3.1 instead of 2.2 half eye distances at eye
// level) and its crown lies about 1.7 eye-to-mouth distances above the eyes
// (2.3 times the hairline's 0.75).
constexpr double kHeadWidthOverOval = 1.4;
constexpr double kCrownOverHairline = 2.3;
// Chin prior: the value falls to 0.3 of full at 2.5 residual deviations.
constexpr double kChinFalloff = 2.5 / 1.5517; // sqrt(2 ln(1 / 0.3)) = 1.5517

struct Vec {
    double x = 0, y = 0;
};

Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y};
}
Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y};
}
Vec operator*(double k, Vec a)
{
    return {k * a.x, k * a.y};
}
double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}
double length(Vec a)
{
    return std::hypot(a.x, a.y);
}

Vec vec(Point p)
{
    return {p.x, p.y};
}

// Coordinates (p, q) of d in the (possibly oblique) frame of axes a and b:
// d = p a + q b.
bool solve(Vec a, Vec b, Vec d, double& p, double& q)
{
    const double det = a.x * b.y - a.y * b.x;
    if (std::fabs(det) < 1e-12)
        return false;
    p = (d.x * b.y - d.y * b.x) / det;
    q = (a.x * d.y - a.y * d.x) / det;
    return true;
}

bool hasShape(const LabelledPhoto& p, const LabelledFace& f)
{
    return isPhotographKind(p.kind) && f.shape.size() == static_cast<size_t>(kShapePoints) && isFrontal(f);
}

// Across-coordinate (B) of a polyline where its level coordinate (A) takes
// `level`, walking the points in order; false when it never does (a top just
// below the level is continued along the last segment).
bool crossing(const std::vector<Vec>& points, double level, double& across)
{
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double a0 = points[i].y, a1 = points[i + 1].y;
        if ((a0 - level) * (a1 - level) <= 0 && a0 != a1) {
            across = points[i].x + (level - a0) / (a1 - a0) * (points[i + 1].x - points[i].x);
            return true;
        }
    }
    const size_t n = points.size();
    if (n >= 2 && points[n - 1].y < level && points[n - 1].y > level - 0.25 && points[n - 1].y > points[n - 2].y) {
        const double a0 = points[n - 2].y, a1 = points[n - 1].y;
        across = points[n - 2].x + (level - a0) / (a1 - a0) * (points[n - 1].x - points[n - 2].x);
        return true;
    }
    return false;
}

// Points resampled to n points evenly spaced along the polyline.
std::vector<Vec> resample(const std::vector<Vec>& path, int32_t n)
{
    std::vector<double> along(path.size(), 0.0);
    for (size_t i = 1; i < path.size(); ++i)
        along[i] = along[i - 1] + length(path[i] - path[i - 1]);
    std::vector<Vec> out;
    size_t seg = 0;
    for (int32_t k = 0; k < n; ++k) {
        const double at = along.back() * k / (n - 1);
        while (seg + 2 < path.size() && along[seg + 1] < at)
            ++seg;
        const double span = along[seg + 1] - along[seg];
        const double f = span > 0 ? (at - along[seg]) / span : 0;
        out.push_back(path[seg] + f * (path[seg + 1] - path[seg]));
    }
    return out;
}

} // namespace

bool faceSides(const LabelledFace& face, std::array<float, 3>& right, std::array<float, 3>& left)
{
    if (face.shape.size() != static_cast<size_t>(kShapePoints))
        return false;
    // Pictures are measured with y upward, as the stages see them.
    auto up = [](Point p) { return Vec{p.x, -p.y}; };
    const Vec e0 = up(face.eyeB), e1 = up(face.eyeA), mouth = up(face.mouth);
    const Vec eyeAxis = e0 - e1;
    const Vec mouthAxis = 0.5 * (e0 + e1) - mouth;
    // Jaw points from the chin up each side, as (B across, A along).
    std::vector<Vec> sides[2];
    for (int32_t k = 8; k <= 16; ++k)
        sides[0].push_back(up(face.shape[static_cast<size_t>(k)]));
    for (int32_t k = 8; k >= 0; --k)
        sides[1].push_back(up(face.shape[static_cast<size_t>(k)]));
    const double levels[3] = {1.0, 0.5, 0.0}; // eye level, halfway, mouth level
    for (int32_t side = 0; side < 2; ++side) {
        std::vector<Vec> frame;
        for (const Vec& p : sides[side]) {
            double b = 0, a = 0;
            if (!solve(eyeAxis, mouthAxis, p - mouth, b, a))
                return false;
            frame.push_back({b, a});
        }
        std::array<float, 3>& out = side == 0 ? right : left;
        for (int32_t l = 0; l < 3; ++l) {
            double b = 0;
            if (!crossing(frame, levels[l], b))
                return false;
            out[static_cast<size_t>(l)] = static_cast<float>(side == 0 ? b : -b);
        }
    }
    return true;
}

std::vector<std::vector<uint8_t>> sideShapeBitmaps(const std::vector<LabelledPhoto>& photos, int32_t& marked)
{
    std::vector<uint8_t> cells(static_cast<size_t>(kSideFiles * kSideSide * kSideSide), 0);
    auto index = [](float v, float base) { return static_cast<int32_t>(std::lround((v - base) / kSideStep)); };
    for (const LabelledPhoto& p : photos) {
        for (const LabelledFace& f : p.faces) {
            std::array<float, 3> sides[2];
            if (!hasShape(p, f) || !faceSides(f, sides[0], sides[1]))
                continue;
            for (const auto& s : sides) {
                const int32_t k0 = index(s[0], kSideBaseAB), r0 = index(s[1], kSideBaseAB),
                              c0 = index(s[2], kSideBaseC);
                for (int32_t k = k0 - 1; k <= k0 + 1; ++k)
                    for (int32_t r = r0 - 1; r <= r0 + 1; ++r)
                        for (int32_t c = c0 - 1; c <= c0 + 1; ++c) {
                            const bool inside =
                                k >= 0 && k < kSideFiles && r >= 0 && r < kSideSide && c >= 0 && c < kSideSide;
                            // Narrowing downward: mouth level inside halfway
                            // (0.6 + c steps < 0.8 + r steps), halfway at most
                            // one step wider than eye level.
                            if (inside && c < r + 8 && r <= k + 1)
                                cells[static_cast<size_t>((k * kSideSide + r) * kSideSide + c)] = 255;
                        }
            }
        }
    }
    marked = static_cast<int32_t>(std::count(cells.begin(), cells.end(), 255));
    std::vector<std::vector<uint8_t>> files;
    for (int32_t k = 0; k < kSideFiles; ++k) {
        const auto first = cells.begin() + k * kSideSide * kSideSide;
        files.push_back(
            mkres::encodeGrayBmp(kSideSide, kSideSide, std::vector<uint8_t>(first, first + kSideSide * kSideSide)));
    }
    return files;
}

std::vector<float> jawTemplate(const std::vector<LabelledPhoto>& photos)
{
    // Jaw points of the 68-point scheme behind template points 2 .. 11.
    constexpr int32_t kJawPoint[12] = {-1, -1, 16, 14, 12, 10, 9, 7, 6, 4, 2, 0};
    std::vector<double> sum(24, 0.0);
    int32_t faces = 0;
    double topSum = 0;
    int32_t tops = 0;
    for (const LabelledPhoto& p : photos) {
        for (const LabelledFace& f : p.faces) {
            if (!hasShape(p, f))
                continue;
            // Template frame, with y upward: P = M + t d + s (d.y, -d.x).
            auto up = [](Point q) { return Vec{q.x, -q.y}; };
            const Vec m = up(f.mouth);
            const Vec d = 0.5 * (up(f.eyeA) + up(f.eyeB)) - m;
            const double l2 = dot(d, d);
            auto toTemplate = [&](Vec q) { return Vec{dot(q - m, Vec{d.y, -d.x}) / l2, dot(q - m, d) / l2}; };
            for (int32_t k = 2; k < 12; ++k) {
                const Vec st = toTemplate(up(f.shape[static_cast<size_t>(kJawPoint[k])]));
                sum[static_cast<size_t>(2 * k)] += st.x;
                sum[static_cast<size_t>(2 * k + 1)] += st.y;
            }
            ++faces;
            // The face oval's width at the height of the top pair.
            std::vector<Vec> oval;
            for (const Point& q : f.silhouette)
                oval.push_back(toTemplate(up(q)));
            for (size_t i = 0; i < oval.size(); ++i) {
                const Vec a = oval[i], b = oval[(i + 1) % oval.size()];
                if ((a.y - kTopPairT) * (b.y - kTopPairT) <= 0 && a.y != b.y) {
                    topSum += std::fabs(a.x + (kTopPairT - a.y) / (b.y - a.y) * (b.x - a.x));
                    ++tops;
                }
            }
        }
    }
    std::vector<float> points(24, 0.0f);
    if (faces == 0)
        return points;
    std::vector<double> mean(24);
    for (size_t i = 0; i < 24; ++i)
        mean[i] = sum[i] / faces;
    // The top pair: point 0 on the left, point 1 on the right.
    const double topS = tops > 0 ? topSum / tops : 0.0;
    mean[0] = -topS;
    mean[1] = kTopPairT;
    mean[2] = topS;
    mean[3] = kTopPairT;
    // Mirror symmetric: point k and point (13 - k) mod 12.
    for (int32_t k = 0; k < 12; ++k) {
        const int32_t mirror = (13 - k) % 12;
        points[static_cast<size_t>(2 * k)] = static_cast<float>((mean[2 * k] - mean[2 * mirror]) / 2);
        points[static_cast<size_t>(2 * k + 1)] = static_cast<float>((mean[2 * k + 1] + mean[2 * mirror + 1]) / 2);
    }
    return points;
}

std::string jawTemplateText(const std::vector<float>& points)
{
    std::string text;
    for (float v : points)
        text += "0.000000 " + mkres::decimal(v) + " 0.000000\n";
    return text;
}

std::vector<uint8_t> chinDepthMap(const std::vector<LabelledPhoto>& photos)
{
    std::vector<double> rm, rc;
    for (const LabelledPhoto& p : photos) {
        for (const LabelledFace& f : p.faces) {
            if (!hasShape(p, f))
                continue;
            const Vec e = 0.5 * (vec(f.eyeA) + vec(f.eyeB));
            const double de = length(vec(f.eyeB) - vec(f.eyeA));
            const double dm = length(vec(f.mouth) - e);
            // The chin as the jaw search places it: between the chin pair.
            const Vec chin = 0.5 * (vec(f.shape[7]) + vec(f.shape[9]));
            if (de <= 0 || dm <= 0)
                continue;
            rm.push_back(dm / de);
            rc.push_back(length(chin - e) / dm);
        }
    }
    // Straight-line fit rc = alpha + beta rm and its residual deviation.
    const double n = static_cast<double>(rm.size());
    double alpha = 1.75, beta = 0, sigma = 0.1;
    if (n >= 3) {
        const double mx = std::accumulate(rm.begin(), rm.end(), 0.0) / n;
        const double my = std::accumulate(rc.begin(), rc.end(), 0.0) / n;
        double sxy = 0, sxx = 0;
        for (size_t i = 0; i < rm.size(); ++i) {
            sxy += (rm[i] - mx) * (rc[i] - my);
            sxx += (rm[i] - mx) * (rm[i] - mx);
        }
        beta = sxx > 0 ? sxy / sxx : 0;
        alpha = my - beta * mx;
        double ss = 0;
        for (size_t i = 0; i < rm.size(); ++i)
            ss += std::pow(rc[i] - alpha - beta * rm[i], 2);
        sigma = std::max(std::sqrt(ss / (n - 2)), 0.02);
    }
    std::vector<uint8_t> map(32 * 32);
    for (int32_t r = 0; r < 32; ++r) {
        const double mouthDepth = 0.7 + (r + 0.5) / 32;
        for (int32_t c = 0; c < 32; ++c) {
            const double chinDepth = 1.2 + (c + 0.5) / 32;
            const double z = (chinDepth - alpha - beta * mouthDepth) / sigma;
            map[static_cast<size_t>(r * 32 + c)] =
                static_cast<uint8_t>(std::lround(255 * std::exp(-0.5 * std::pow(z / kChinFalloff, 2))));
        }
    }
    return mkres::encodeGrayBmp(32, 32, map);
}

std::vector<float> meanFaceOval(const std::vector<LabelledPhoto>& photos, int32_t n)
{
    std::vector<Vec> sum(static_cast<size_t>(n));
    int32_t faces = 0;
    for (const LabelledPhoto& p : photos) {
        for (const LabelledFace& f : p.faces) {
            if (!isPhotographKind(p.kind) || !isFrontal(f) || f.silhouette.size() < 8)
                continue;
            // Head frame: origin o the eye midpoint, x in units of e toward
            // eye 0, y in units of h toward the mouth.
            const Vec o = 0.5 * (vec(f.eyeA) + vec(f.eyeB));
            const Vec xAxis = vec(f.eyeB) - o, yAxis = vec(f.mouth) - o;
            std::vector<Vec> oval;
            bool ok = true;
            for (const Point& q : f.silhouette) {
                double x = 0, y = 0;
                ok = ok && solve(xAxis, yAxis, vec(q) - o, x, y);
                oval.push_back({x, y});
            }
            if (!ok)
                continue;
            // The two places where the oval crosses the end level, one each
            // side, and the arc between them that passes over the top.
            const size_t m = oval.size();
            int32_t leftSeg = -1, rightSeg = -1;
            Vec leftEnd, rightEnd;
            for (size_t i = 0; i < m; ++i) {
                const Vec a = oval[i], b = oval[(i + 1) % m];
                if ((a.y - kContourEndY) * (b.y - kContourEndY) <= 0 && a.y != b.y) {
                    const Vec at = a + (kContourEndY - a.y) / (b.y - a.y) * (b - a);
                    (at.x < 0 ? leftSeg : rightSeg) = static_cast<int32_t>(i);
                    (at.x < 0 ? leftEnd : rightEnd) = at;
                }
            }
            if (leftSeg < 0 || rightSeg < 0)
                continue;
            const size_t top = static_cast<size_t>(
                std::min_element(oval.begin(), oval.end(), [](Vec a, Vec b) { return a.y < b.y; }) - oval.begin());
            // Walk forward from the left crossing; if the top is not met
            // before the right crossing, walk backward instead.
            std::vector<Vec> arc;
            for (int32_t dir : {1, -1}) {
                arc = {leftEnd};
                bool sawTop = false;
                size_t i = dir == 1 ? (static_cast<size_t>(leftSeg) + 1) % m : static_cast<size_t>(leftSeg);
                for (size_t steps = 0; steps < m; ++steps) {
                    const bool rightHere = dir == 1 ? static_cast<int32_t>((i + m - 1) % m) == rightSeg
                                                    : static_cast<int32_t>(i) == rightSeg;
                    if (rightHere)
                        break;
                    arc.push_back(oval[i]);
                    sawTop |= i == top;
                    i = dir == 1 ? (i + 1) % m : (i + m - 1) % m;
                }
                arc.push_back(rightEnd);
                if (sawTop)
                    break;
                arc.clear();
            }
            if (arc.size() < 4)
                continue;
            const std::vector<Vec> even = resample(arc, n);
            for (int32_t k = 0; k < n; ++k)
                sum[static_cast<size_t>(k)] = sum[static_cast<size_t>(k)] + even[static_cast<size_t>(k)];
            ++faces;
        }
    }
    std::vector<float> points(2 * static_cast<size_t>(n), 0.0f);
    if (faces == 0)
        return points;
    for (int32_t k = 0; k < n; ++k) {
        const Vec a = (1.0 / faces) * sum[static_cast<size_t>(k)];
        const Vec b = (1.0 / faces) * sum[static_cast<size_t>(n - 1 - k)];
        points[2 * static_cast<size_t>(k)] = static_cast<float>((a.x - b.x) / 2);
        points[2 * static_cast<size_t>(k) + 1] = static_cast<float>((a.y + b.y) / 2);
    }
    return points;
}

std::vector<float> headOutline(const std::vector<float>& oval)
{
    std::vector<float> head(oval);
    for (size_t i = 0; i + 1 < head.size(); i += 2) {
        head[i] = static_cast<float>(kHeadWidthOverOval * head[i]);
        if (head[i + 1] < 0)
            head[i + 1] = static_cast<float>(kCrownOverHairline * head[i + 1]);
    }
    return head;
}

std::vector<float> meanContour(const std::vector<LabelledPhoto>& photos, int32_t n)
{
    return headOutline(meanFaceOval(photos, n));
}

std::string meanContourText(const std::vector<float>& points)
{
    std::string text = std::to_string(points.size() / 2) + "\n";
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        text += mkres::decimal(points[i]) + " " + mkres::decimal(points[i + 1]) + "\n";
    return text;
}

} // namespace train
