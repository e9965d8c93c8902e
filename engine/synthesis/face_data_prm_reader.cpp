/*
 * Turns the bytes of a FaceData.prm text into the synthesis point table. Every read goes through
 * readLine, which copies one line into a fixed buffer and moves the shared position and line
 * number on; the number scans then work on that copy. Points gather in a local table that is moved
 * into the state after the last contour line, so a failed parse leaves the state as it was. The
 * first failure fills the error text and is passed straight up.
 */
#include "engine/synthesis/face_data_prm_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace engine {
namespace {

// Splits the text into lines; nothing past its end is read.
struct LineReader {
    const char* text;
    size_t length;
    size_t position = 0;
    int32_t lineNumber = 0;
    char line[kFaceDataLineCapacity];
};

bool isTerminator(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// Reads the next line into reader.line (zero-terminated) and skips one
// terminator byte after it.
bool readLine(LineReader& reader, std::string& error)
{
    ++reader.lineNumber;
    if (reader.position >= reader.length) {
        error = "FaceData.prm ends before line " + std::to_string(reader.lineNumber);
        return false;
    }
    size_t n = 0;
    while (reader.position + n < reader.length && !isTerminator(reader.text[reader.position + n])) {
        // One byte is kept for the closing zero, so 1023 bytes fit and the 1024th is refused.
        if (n == kFaceDataLineCapacity - 1) {
            error = "FaceData.prm line " + std::to_string(reader.lineNumber) + " is longer than " +
                std::to_string(kFaceDataLineCapacity - 1) + " bytes";
            return false;
        }
        reader.line[n] = reader.text[reader.position + n];
        ++n;
    }
    reader.line[n] = '\0';
    // Without a last terminator the position ends one past the length: "ab" gives 3 for a length
    // of 2. The end check therefore compares with >=.
    reader.position += n + 1; // the terminator (or one past the end)
    return true;
}

const char* skipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f')
        ++p;
    return p;
}

// A number at *p after white space and an optional '+', as the C library's
// scan reads "%d" or "%f"; *p moves past it. Text after it is not looked at.
template<typename T>
bool scanNumber(const char*& p, T& value)
{
    p = skipSpace(p);
    // std::from_chars takes no leading plus, so it is stepped over here. In "+-5" the plus stays
    // and the scan fails, where skipping it would read -5.
    if (*p == '+' && p[1] != '-')
        ++p;
    const char* end = p;
    while (*end != '\0')
        ++end;
    const std::from_chars_result r = std::from_chars(p, end, value);
    // Also taken when the number does not fit the type, as with 99999999999 for an int32_t.
    if (r.ec != std::errc())
        return false;
    p = r.ptr;
    return true;
}

// Both bounds are inclusive. The integer scan stops at the first byte that is no digit, so "12.0"
// counts as 12.
bool readCount(LineReader& reader, int32_t low, int32_t high, const char* what, int32_t& count, std::string& error)
{
    if (!readLine(reader, error))
        return false;
    const char* p = reader.line;
    if (!scanNumber(p, count)) {
        error = "FaceData.prm line " + std::to_string(reader.lineNumber) + " should hold the point count of " + what +
            " but reads \"" + reader.line + "\"";
        return false;
    }
    if (count < low || count > high) {
        error = "FaceData.prm line " + std::to_string(reader.lineNumber) + ": " + what + " has " +
            std::to_string(count) + " points; " + std::to_string(low) + " to " + std::to_string(high) + " are allowed";
        return false;
    }
    return true;
}

bool isCoordinate(float v)
{
    // std::from_chars reads "nan" and "inf" as numbers, so they have to be turned away here.
    return std::isfinite(v) && std::fabs(v) <= kMaxFaceDataCoordinate;
}

// Reads slot.count point lines into slot.points.
bool readPoints(LineReader& reader, PointSlot& slot, bool print, std::string& error)
{
    // Coordinates lie interleaved, point i at 2i and 2i + 1; 12 points take 24 floats. The count
    // sizes this buffer, so readCount must have bounded it first.
    slot.points.assign(static_cast<size_t>(2 * slot.count), 0.0f);
    for (int32_t i = 0; i < slot.count; ++i) {
        if (!readLine(reader, error))
            return false;
        const char* p = reader.line;
        float x = 0.0f, y = 0.0f;
        // The scan of y starts where the scan of x left p, so the two calls must keep this order.
        if (!scanNumber(p, x) || !scanNumber(p, y) || !isCoordinate(x) || !isCoordinate(y)) {
            error = "FaceData.prm line " + std::to_string(reader.lineNumber) + " should hold a point but reads \"" +
                reader.line + "\"";
            return false;
        }
        slot.points[static_cast<size_t>(2 * i)] = x;
        slot.points[static_cast<size_t>(2 * i + 1)] = y;
        if (print)
            std::printf("%f %f\n", x, y);
    }
    return true;
}

} // namespace

bool parseFaceDataPrm(const char* text, size_t length, SynthState& state, std::string& error)
{
    LineReader reader{text, text == nullptr ? 0 : length};

    for (int32_t i = 0; i < kFaceDataHeaderLines; ++i) {
        if (!readLine(reader, error))
            return false;
        std::printf("%s\n", reader.line);
    }

    PointSlot table[kPointSlotCount];
    for (int32_t k = 0; k < kFaceDataBlockCount; ++k) {
        const std::string what = "block " + std::to_string(k);
        if (!readCount(reader, kFaceDataBlockMinPoints[k], kMaxSlotPoints, what.c_str(), table[k].count, error))
            return false;
        // Printed while parsing, so a text that fails later has already written its earlier lines
        // to standard output.
        std::printf("At %d num = %d\n", k, table[k].count);
        if (!readPoints(reader, table[k], true, error))
            return false;
    }

    PointSlot& contour = table[kHeadContourSlot];
    if (!readCount(reader, 1, kMaxHeadContourPoints, "the head contour", contour.count, error) ||
        !readPoints(reader, contour, false, error))
        return false;

    for (int32_t k = kFirstFillerSlot; k < kHeadContourSlot; ++k) {
        table[k].count = kFillerPointCount;
        table[k].points.assign(2 * kFillerPointCount, kFillerCoordinate);
    }

    for (int32_t k = 0; k < kPointSlotCount; ++k)
        state.pointTable[k] = std::move(table[k]);
    state.contourCount = state.pointTable[kHeadContourSlot].count;
    // A copy of the slot's points, taken from the state because the local table has been moved
    // from.
    state.contourPoints = state.pointTable[kHeadContourSlot].points;
    return true;
}

} // namespace engine
