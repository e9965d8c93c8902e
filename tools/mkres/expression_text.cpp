/*
 * Builds the text in memory, one value per line except the key rows, which hold eight
 * space-separated fields.
 */
#include "tools/mkres/expression_text.h"

#include "tools/mkres/decimal.h"

#include <cstdio>

namespace mkres {

namespace {

constexpr int32_t kAnimRectReadOrder[8] = {7, 5, 3, 1, 6, 4, 2, 0};

} // namespace

std::string faceAnimText()
{
    std::string text = "faceanim:" + std::to_string(kFaceAnimVersion) + "\n";
    text += std::to_string(kExpressionCount) + "\n";
    for (int32_t element : kAnimRectReadOrder)
        text += decimal(kAnimRect[element]) + "\n";

    for (int32_t e = 0; e < kExpressionCount; ++e) {
        char name[32];
        std::snprintf(name, sizeof name, "neutral%02d", e);
        text += std::string(name) + "\n" + decimal(0) + "\n";
        for (int32_t k = 0; k < kKeysPerExpression; ++k) {
            // The kind is a bare integer; the seven numbers after it go through decimal().
            text += "0";
            for (int32_t v = 0; v < 7; ++v)
                text += " " + decimal(0);
            text += "\n";
        }
    }
    return text;
}

} // namespace mkres
