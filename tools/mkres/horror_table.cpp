/*
 * Translates the authored expression source into the runtime's text table in two passes. The first
 * reads statement by statement into a list of expressions, where gain, key and pair apply to the
 * expression started last, and stops at the first fault. The second runs only when the whole
 * source has passed, and writes the rectangle and then each expression with a fixed number of
 * control point lines.
 */
#include "tools/mkres/horror_table.h"

#include "tools/mkres/decimal.h"

#include <array>
#include <charconv>
#include <sstream>
#include <vector>

namespace mkres {

namespace {

constexpr int kKeysPerExpression = 16;
// Indexes into the rect statement's eight numbers, in the order they are written: the four y
// values from the last point to the first (LBY, RBY, LY, RY), then the four x values the same way.
constexpr int kAnimRectReadOrder[8] = {7, 5, 3, 1, 6, 4, 2, 0};

struct Key {
    int kind = 0;
    double values[7] = {}; // x, y, dx, dy, fx, fy, angle
};

struct Expression {
    std::string name;
    double gain = 0;
    std::vector<Key> keys;
};

HorrorExpression publicForm(const Expression& expression)
{
    HorrorExpression out{expression.name, expression.gain, {}};
    for (const Key& key : expression.keys) {
        const double* v = key.values;
        out.keys.push_back({key.kind, v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
    }
    return out;
}

// The whole word must be used up: "1.5x" stops before the x and is refused, as is "+1", since
// from_chars takes no leading plus sign.
bool parseNumber(const std::string& word, double& value)
{
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool parseInt(const std::string& word, int& value)
{
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

bool compileHorrorTable(
    const std::string& source, std::string& text, std::string& error, std::vector<HorrorExpression>* compiled)
{
    std::istringstream lines(source);
    std::string line;
    int lineNumber = 0;
    bool haveRect = false;
    double rect[8] = {};
    std::vector<Expression> expressions;
    const auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so messages give the line as an
        // editor shows it. Faults found after the loop carry the number of the last line.
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        const std::string& statement = words[0];
        if (statement == "rect") {
            if (words.size() != 9)
                return fail("rect takes eight numbers");
            for (int i = 0; i < 8; ++i) {
                if (!parseNumber(words[i + 1], rect[i]))
                    return fail("not a number: " + words[i + 1]);
            }
            haveRect = true;
        } else if (statement == "expression") {
            int index = 0;
            if (words.size() != 3 || !parseInt(words[1], index))
                return fail("expression takes an index and a name");
            // The written index is only a check: an expression's real index is its place in the
            // list, which the item recipes refer to.
            if (index != int(expressions.size()))
                return fail("expression " + words[1] + " out of order; expected " + std::to_string(expressions.size()));
            expressions.push_back({words[2], 0, {}});
        } else if (statement == "gain") {
            if (expressions.empty())
                return fail("gain before any expression");
            if (words.size() != 2 || !parseNumber(words[1], expressions.back().gain))
                return fail("gain takes one number");
        } else if (statement == "key" || statement == "pair") {
            if (expressions.empty())
                return fail(statement + " before any expression");
            Key key;
            if (words.size() != 9 || !parseInt(words[1], key.kind))
                return fail(statement + " takes a kind and seven numbers");
            for (int i = 0; i < 7; ++i) {
                if (!parseNumber(words[i + 2], key.values[i]))
                    return fail("not a number: " + words[i + 2]);
            }
            // Kind 0 marks the empty slots in the output, so a source key cannot use it.
            if (key.kind < 1 || key.kind > 15)
                return fail("a kind is a mask of vertex buffers, 1 to 15");
            // Written as a negated comparison so that a NaN, which compares false with everything,
            // is refused too.
            if (!(key.values[4] > 0) || !(key.values[5] > 0))
                return fail("the radii must be above 0");
            std::vector<Key>& keys = expressions.back().keys;
            keys.push_back(key);
            if (statement == "pair") {
                if (!haveRect)
                    return fail("pair needs the rect first");
                // The mean x of the four rectangle points is the mirror axis. With x values 0.3,
                // 0.7, 0.4 and 0.6 the middle is 0.5, and a key at x = 0.2 gets its twin at 0.8.
                // Kind, y, dy and both radii stay the same.
                const double middle = (rect[0] + rect[2] + rect[4] + rect[6]) / 4;
                Key mirror = key;
                mirror.values[0] = 2 * middle - key.values[0];
                mirror.values[2] = -key.values[2];
                mirror.values[6] = -key.values[6];
                keys.push_back(mirror);
            }
            // Checked after adding, so a pair counts as two: it still fits after 14 points, but
            // after 15 it makes 17 and fails.
            if (int(keys.size()) > kKeysPerExpression)
                return fail("more than " + std::to_string(kKeysPerExpression) + " control points");
        } else {
            return fail("unknown statement " + statement);
        }
    }
    if (!haveRect)
        return fail("no rect");
    if (int(expressions.size()) < kHorrorMinimumExpressions)
        return fail(std::to_string(expressions.size()) + " expressions; the table needs " +
            std::to_string(kHorrorMinimumExpressions) + " or more");

    // Both outputs are set only from here on, so a failed compile leaves the caller's text and
    // list unchanged.
    if (compiled) {
        compiled->clear();
        for (const Expression& expression : expressions)
            compiled->push_back(publicForm(expression));
    }
    text = "faceanim:4\n" + std::to_string(expressions.size()) + "\n";
    for (int element : kAnimRectReadOrder)
        text += decimal(rect[element]) + "\n";
    // A gain of 0 is written as plain 0, because negating it would give a negative zero.
    for (const Expression& expression : expressions) {
        // A drop is a negative gain scale to the runtime.
        text += expression.name + "\n" + decimal(expression.gain == 0 ? 0.0 : -expression.gain) + "\n";
        // Each expression fills the same number of slots, padded with all-zero keys of kind 0.
        // That makes 18 lines an expression: the name, the gain and 16 points.
        for (int k = 0; k < kKeysPerExpression; ++k) {
            const Key key = k < int(expression.keys.size()) ? expression.keys[k] : Key{};
            text += std::to_string(key.kind);
            for (double value : key.values)
                text += " " + decimal(value);
            text += "\n";
        }
    }
    return true;
}

} // namespace mkres
