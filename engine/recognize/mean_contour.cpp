/*
 * Loads a contour's points from a text file into the caller's arrays, giving up with a message on
 * standard error at the first fault found. The text is read into memory, parsed into a scratch
 * array and checked there; the caller's memory is written only after the last check has passed.
 */
#include "engine/recognize/mean_contour.h"

#include "engine/recognize/number_text.h"
#include "engine/recognize/recognition_state.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {
namespace {

// The count, the pairs, and one more slot that shows whether the text goes
// on past the pairs.
constexpr int32_t kMeanContourMaxValues = 1 + 2 * kMeanContourMaxPoints + 1;

int32_t refuse(const char* path, const char* fault)
{
    std::fprintf(stderr, "mean contour %s: %s\n", path, fault);
    return kRecogDataUnreadable;
}

} // namespace

int32_t readMeanContour(const char* path, float* points, int32_t* count)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return refuse(path, "cannot be opened");
    // One byte beyond the limit is asked for, so that a text of exactly the limit can be told from
    // a longer one.
    const std::unique_ptr<char[]> text(new char[kMeanContourMaxBytes + 1]);
    const size_t length = std::fread(text.get(), 1, kMeanContourMaxBytes + 1, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return refuse(path, "read error");
    if (length > static_cast<size_t>(kMeanContourMaxBytes))
        return refuse(path, "longer than any mean contour");

    const std::unique_ptr<float[]> values(new float[kMeanContourMaxValues]);
    const int32_t read = parseNumbers(text.get(), length, values.get(), kMeanContourMaxValues);
    if (read == 0 || read == -1)
        return refuse(path, "no point count");
    const float n = values[0];
    if (n != std::floor(n) || n < static_cast<float>(kMeanContourMinPoints) ||
        n > static_cast<float>(kMeanContourMaxPoints)) {
        std::fprintf(stderr, "mean contour %s: %g points, expected %d to %d\n", path, static_cast<double>(n),
            kMeanContourMinPoints, kMeanContourMaxPoints);
        return kRecogDataUnreadable;
    }
    const int32_t expected = 1 + 2 * static_cast<int32_t>(n);
    // A negative result -1 - i marks value i as unreadable, the count being value 0. For 64 points
    // expected is 129: a bad value 5 gives -6 and is reported here, while a word after the pairs
    // gives -130 and falls through to the "more than" message.
    if (read < 0 && -1 - read < expected) {
        std::fprintf(stderr, "mean contour %s: value %d is not a finite number\n", path, -1 - read);
        return kRecogDataUnreadable;
    }
    if (read != expected) {
        std::fprintf(stderr, "mean contour %s: %s the %d values its count announces\n", path,
            read >= 0 && read < expected ? "fewer than" : "more than", expected - 1);
        return kRecogDataUnreadable;
    }
    std::memcpy(points, values.get() + 1, sizeof(float) * static_cast<size_t>(expected - 1));
    *count = static_cast<int32_t>(n);
    return kRecogOk;
}

} // namespace engine
