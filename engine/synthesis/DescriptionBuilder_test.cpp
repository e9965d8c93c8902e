/*
 * Pins the exact text of descriptions: the frame and separators of the styles, the text made by
 * the Value makers, and what objectAt picks for an object behind a pointer. Two tests run tables
 * of input and expected text through a loop; the others spell out single cases. A change to the
 * output format has to be made in these strings too.
 */
#include "engine/synthesis/DescriptionBuilder.h"

#include <gtest/gtest.h>

namespace {

using Value = DescriptionBuilder::Value;

const std::vector<DescriptionBuilder::Ivar> kTwoIntegers = {
    {"a", Value::integer(1)},
    {"b", Value::integer(2)},
};

TEST(DescriptionBuilder, StylesShapeOpeningSeparatorsAndNames)
{
    struct Case {
        int style;
        const char* expected;
    };
    // 9 and -1 name no style and must fall to the same form as 0. The hash 0x2a shows lowercase
    // hex without padding.
    const Case cases[] = {
        {0, "<Pair: 0x2a; a = 1; b = 2>"},
        {1, "<Pair: 0x2a;\na = 1;\nb = 2>"},
        {2, "<Pair: 0x2a; 1; 2>"},
        {3, "<Pair; a = 1; b = 2>"},
        {4, "<1; 2>"},
        {9, "<Pair: 0x2a; a = 1; b = 2>"},
        {-1, "<Pair: 0x2a; a = 1; b = 2>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescriptionBuilder::reflectDescription("Pair", 0x2a, kTwoIntegers, c.style), c.expected)
            << "style " << c.style;
}

TEST(DescriptionBuilder, ClassWithoutVariablesGivesOpeningAndClosingOnly)
{
    // With no variables the opening's own "; " remains before the closing bracket; style 4 opens
    // with the bare bracket and leaves "<>".
    EXPECT_EQ(DescriptionBuilder::reflectDescription("Empty", 0xff, {}), "<Empty: 0xff; >");
    EXPECT_EQ(DescriptionBuilder::reflectDescription("Empty", 0xff, {}, 4), "<>");
}

TEST(DescriptionBuilder, ValuesAreWrittenByTheirKind)
{
    struct Case {
        Value value;
        const char* expected;
    };
    // 0.33f widens to 0.33000001311302185, which six decimals round to "0.330000". "(nil)" is how
    // glibc prints a null %p, so that row depends on the C library.
    const Case cases[] = {
        {Value::yesNo(true), "YES"},
        {Value::yesNo(false), "NO"},
        {Value::boolean(true), "true"},
        {Value::boolean(false), "false"},
        {Value::real(2.5), "2.500000"},
        {Value::real(0.33f), "0.330000"},
        {Value::integer(-7), "-7"},
        {Value::unsignedInteger(4294967295u), "4294967295"},
        {Value::character('x'), "x"},
        {Value::name("LocalSynthesis"), "LocalSynthesis"},
        {Value::cString("abc"), "abc"},
        {Value::cString(nullptr), "(null)"},
        {Value::string(std::string("dir/x")), "\"dir/x\""},
        {Value::string(std::nullopt), "<null>"},
        {Value::null(), "<null>"},
        {Value::object("<Thing 1>"), "<Thing 1>"},
        {Value::anonymousObject("Thing", 0x10), "<Thing: 0x10>"},
        {Value::pointer(nullptr), "(nil)"},
        {Value::point(1, 2.5), "{1, 2.5}"},
        {Value::size(320, 200), "{320, 200}"},
        {Value::rect(0, 140, 320, 200), "{{0, 140}, {320, 200}}"},
        {Value::range(3, 4), "{3, 4}"},
        {Value::affineTransform(1, 0, 0, 1, 5, -6), "[1, 0, 0, 1, 5, -6]"},
        {Value::edgeInsets(1, 2, 3, 4), "{1, 2, 3, 4}"},
        {Value::record(), ""},
        {Value::unknown("[4i]"), "[4i]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.text(), c.expected);
}

TEST(DescriptionBuilder, OtherRecordsKeepTheirNameOnly)
{
    const std::string text =
        DescriptionBuilder::reflectDescription("Holder", 1, {{"image", Value::record()}, {"flag", Value::yesNo(true)}});
    EXPECT_EQ(text, "<Holder: 0x1; image = ; flag = YES>");
}

struct Described {
    std::string description() const { return "<Described ok>"; }
};
struct Plain {
    int x = 0;
};
// The virtual destructor makes Base polymorphic; without it typeid on a Base reference would give
// Base and not the object's real class.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base { };

TEST(DescriptionBuilder, ObjectsAtPointersUseTheirOwnDescriptionOrTheirDynamicClass)
{
    const Described described;
    const Plain plain;
    const Derived derived;
    const Base* base = &derived;
    // Room for "0x", the 16 hex digits of a 64-bit address and the terminating zero: 19 bytes.
    char address[32];

    EXPECT_EQ(Value::objectAt(&described).text(), "<Described ok>");
    // The expected address is made with %p while the builder writes 0x and lowercase hex; the two
    // agree where the library prints pointers that way.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&plain));
    EXPECT_EQ(Value::objectAt(&plain).text(), std::string("<(anonymous namespace)::Plain: ") + address + ">");
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(base));
    EXPECT_EQ(Value::objectAt(base).text(), std::string("<(anonymous namespace)::Derived: ") + address + ">");
    // A bare nullptr gives the template no type to deduce, so T is named here.
    EXPECT_EQ(Value::objectAt<Plain>(nullptr).text(), "<null>");
}

} // namespace
