/*
 * Parses the recipe text once into a map of strings, then serves typed lookups that return the
 * caller's fallback when a key is absent. The lookups share one helper, which also records the key
 * asked for. The final check compares the stored keys with that record, so it has to run after the
 * painter's last lookup; run earlier, it would reject keys that are still to be read.
 */
#include "tools/mkres/recipe.h"

#include <charconv>
#include <sstream>

namespace mkres {

namespace {

std::string trim(const std::string& s)
{
    // Trimming the carriage return lets text with CRLF line ends parse the same way.
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

} // namespace

Recipe::Recipe(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A comment is a "#" standing alone: colours are "#rrggbb".
        for (size_t i = 0; i < line.size(); ++i) {
            const bool before = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
            const bool after = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t';
            // In "tint = #ff0000 # warm" the first "#" has a letter after it and stays; the second
            // stands alone, so the line is cut there.
            if (line[i] == '#' && before && after) {
                line.resize(i);
                break;
            }
        }
        line = trim(line);
        if (line.empty())
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw std::runtime_error("line " + std::to_string(number) + ": not \"key = value\"");
        const std::string key = trim(line.substr(0, equals)), value = trim(line.substr(equals + 1));
        // emplace keeps an existing entry and reports false, which is how a repeated key is
        // noticed.
        if (key.empty() || value.empty() || !m_values.emplace(key, value).second)
            throw std::runtime_error("line " + std::to_string(number) + ": empty or repeated key \"" + key + "\"");
    }
}

const std::string* Recipe::find(const std::string& key)
{
    // Recorded even when the key is absent from the recipe. has() records nothing, so testing for
    // a key does not count as reading it.
    m_read.insert(key);
    const auto found = m_values.find(key);
    return found == m_values.end() ? nullptr : &found->second;
}

std::string Recipe::text(const std::string& key, const std::string& fallback)
{
    const std::string* value = find(key);
    return value ? *value : fallback;
}

double Recipe::number(const std::string& key, double fallback)
{
    const std::string* value = find(key);
    if (!value)
        return fallback;
    double number = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
    // The number must use up the whole value: "12px" parses as 12 but stops at "p" and is refused.
    if (ec != std::errc() || end != value->data() + value->size())
        throw std::runtime_error(key + ": not a number: " + *value);
    return number;
}

proc::Rgb Recipe::color(const std::string& key, proc::Rgb fallback)
{
    const std::string* value = find(key);
    if (!value)
        return fallback;
    uint32_t hex = 0;
    // The constructor refuses empty values, so stepping over the first character stays within the
    // string.
    const char* begin = value->data() + 1;
    const auto [end, ec] = std::from_chars(begin, value->data() + value->size(), hex, 16);
    if (value->size() != 7 || (*value)[0] != '#' || ec != std::errc() || end != value->data() + value->size())
        throw std::runtime_error(key + ": not a colour #rrggbb: " + *value);
    return proc::rgb(hex);
}

void Recipe::checkAllRead() const
{
    for (const auto& [key, value] : m_values) {
        if (!m_read.contains(key))
            throw std::runtime_error("unknown key \"" + key + "\"");
    }
}

} // namespace mkres
