#pragma once

// An item's recipe: "key = value" lines (a "#" standing alone starts a
// comment; colours are written "#rrggbb") that choose
// and tune the painter of its pictures. Every key must be read by the
// painter, so that a misspelt key is an error instead of silently ignored.

#include "tools/mkres/procedural.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace mkres {

class Recipe {
public:
    // Throws std::runtime_error naming the line of a malformed one.
    explicit Recipe(const std::string& text);

    bool has(const std::string& key) const { return m_values.contains(key); }
    std::string text(const std::string& key, const std::string& fallback);
    double number(const std::string& key, double fallback);
    proc::Rgb color(const std::string& key, proc::Rgb fallback); // "#rrggbb"

    // Throws std::runtime_error when a key was never read.
    void checkAllRead() const;

private:
    const std::string* find(const std::string& key);

    std::map<std::string, std::string> m_values;
    std::set<std::string> m_read;
};

} // namespace mkres
