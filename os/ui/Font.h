#pragma once

namespace os {

// The system font (DejaVu Sans, Noto Sans CJK JP for Japanese) at a size in
// points, regular or bold.
struct Font {
    double size = 17;
    bool bold = false;

    static Font systemFont(double size) { return {size, false}; }
    static Font boldSystemFont(double size) { return {size, true}; }
    bool operator==(const Font&) const = default;
};

} // namespace os
