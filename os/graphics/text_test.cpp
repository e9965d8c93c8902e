/*
 * Checks text output by drawing into small bitmaps or by measuring, mostly with tolerances instead
 * of exact pixels. Placement tests render through one helper, which reduces the picture to the box
 * around its visible pixels. Tests of width, shrinking and wrapping ask measureText directly and
 * need no bitmap.
 */
#include "os/graphics/text.h"

#include "os/graphics/BitmapContext.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// Bounding box of the pixels with any alpha, in memory coordinates (rows top first).
struct Ink {
    // The box starts inside out so that the first pixel sets all four sides. On a blank picture
    // `left` stays huge and `right` stays -1, so edge checks such as left < 5 fail instead of
    // passing by accident.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
    bool empty() const { return count == 0; }
};

Ink inkOf(BitmapContext& context)
{
    Ink ink;
    for (int y = 0; y < context.height(); ++y)
        for (int x = 0; x < context.width(); ++x)
            if (context.data()[4 * (y * context.width() + x) + 3] != 0) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

// The rectangle covers the whole bitmap, so ink positions can be read as positions in the
// rectangle.
Ink drawn(std::string_view text, const TextStyle& style, int width = 200, int height = 60)
{
    auto context = BitmapContext::create(width, height, PixelFormat::RGBA, Origin::TopLeft);
    context->drawText(text, {0, 0, double(width), double(height)}, style);
    return inkOf(*context);
}

TEST(Text, LatinAndJapaneseRenderWithRealGlyphs)
{
    TextStyle style;
    for (const char* text : {"Cannot find face", "顔が見つかりません", "ゾンビ化中…"}) {
        SCOPED_TRACE(text);
        // The ink count below can't tell real glyphs from the boxes drawn for missing ones, so the
        // fonts are asked first.
        EXPECT_EQ(missingGlyphCount(text, style), 0);
        Ink ink = drawn(text, style);
        EXPECT_GT(ink.count, 100);
        EXPECT_LT(ink.top, 10); // from the top of a top-left context
    }
}

TEST(Text, DrawsInTheStyleColour)
{
    TextStyle style;
    style.fontSize = 40;
    style.bold = true;
    style.color = {1, 0, 0, 1};
    auto context = BitmapContext::create(60, 60, PixelFormat::RGBA, Origin::TopLeft);
    // A solid square has many fully covered pixels to count. At its antialiased edges red must
    // drop together with alpha, which the equality below checks.
    context->drawText("■", {0, 0, 60, 60}, style);
    int opaque = 0;
    for (int i = 0; i < 60 * 60; ++i) {
        const uint8_t* p = context->data() + 4 * i;
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[0], p[3]); // premultiplied pure red
        opaque += p[3] == 255;
    }
    EXPECT_GT(opaque, 100);
}

TEST(Text, AlignmentPlacesTheLineInTheRectangle)
{
    TextStyle style;
    style.alignment = TextAlignment::Left;
    Ink left = drawn("Ok", style);
    style.alignment = TextAlignment::Center;
    Ink center = drawn("Ok", style);
    style.alignment = TextAlignment::Right;
    Ink right = drawn("Ok", style);
    EXPECT_LT(left.left, 5);
    // The middle of the 200 pixel width is 100. The left and right limits leave about five columns
    // for the blank margin beside a glyph.
    EXPECT_NEAR((center.left + center.right) / 2.0, 100, 3);
    EXPECT_GT(right.right, 194);
}

TEST(Text, BoldIsWiderAndSizeScales)
{
    TextStyle regular;
    TextStyle bold;
    bold.bold = true;
    TextStyle large;
    large.fontSize = 34;
    double w = measureText("Please Wait", regular, {}).size.width;
    EXPECT_GT(measureText("Please Wait", bold, {}).size.width, w);
    // 34 is twice the default size of 17. Such close scaling needs unhinted, unrounded glyph
    // widths.
    EXPECT_NEAR(measureText("Please Wait", large, {}).size.width, 2 * w, 0.05 * w);
}

TEST(Text, ShrinksToFitDownToTheMinimum)
{
    TextStyle style;
    style.fontSize = 11;
    style.minimumFontSize = 4;
    struct Case {
        const char* text;
        double width;
        bool shrinks;
        bool atMinimum;
    };
    // The three outcomes of the search: the full size fits, a size strictly between 4 and 11 fits,
    // or not even 4 fits and the text is cut.
    const Case cases[] = {
        {"120", 40, false, false},
        {"123456789012", 40, true, false},
        {"a price far too long for the tag", 40, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextMetrics m = measureText(c.text, style, {c.width, 20});
        if (!c.shrinks) {
            EXPECT_EQ(m.fontSize, 11);
        } else if (c.atMinimum) {
            EXPECT_EQ(m.fontSize, 4);
        } else {
            EXPECT_LT(m.fontSize, 11);
            EXPECT_GT(m.fontSize, 4);
            EXPECT_LE(m.size.width, c.width);
            EXPECT_GT(m.size.width, c.width * 0.9); // the largest size that fits
        }
        // This holds at the minimum size too, because the final layout ends the text in an
        // ellipsis within the width.
        EXPECT_LE(m.size.width, c.width + 0.5);
    }
}

TEST(Text, LinesWrapUpToTheLimitAndEllipsize)
{
    const char* text = "one two three four five six seven eight nine ten eleven twelve";
    TextStyle style;
    double lineHeight = measureText("one", style, {}).size.height;

    // The default of one line wins over the height of 200, which would hold several.
    TextMetrics single = measureText(text, style, {120, 200});
    EXPECT_NEAR(single.size.height, lineHeight, 0.5);
    EXPECT_LE(single.size.width, 120);

    style.maxLines = 2;
    EXPECT_NEAR(measureText(text, style, {120, 200}).size.height, 2 * lineHeight, 0.5);

    style.maxLines = 0;
    TextMetrics all = measureText(text, style, {120, 400});
    EXPECT_GT(all.size.height, 3 * lineHeight);
    // Only whole lines are shown, so the spare half line must stay empty.
    TextMetrics limited = measureText(text, style, {120, 2.5 * lineHeight});
    EXPECT_LE(limited.size.height, 2.5 * lineHeight);
    // A height of 0 is no limit: every line is measured.
    EXPECT_NEAR(measureText(text, style, {120, 0}).size.height, all.size.height, 0.5);

    // A newline starts a new line even when no width makes the text wrap.
    EXPECT_NEAR(measureText("first\nsecond", style, {}).size.height, 2 * lineHeight, 0.5);
}

TEST(Text, CentredVerticallyLikeALabel)
{
    TextStyle style;
    style.centerVertically = true;
    Ink ink = drawn("Mid", style, 200, 100);
    // The line box is what gets centred, and it includes room for descenders that "Mid" lacks, so
    // its ink may sit a few pixels off 50.
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 6);
}

} // namespace
} // namespace os
