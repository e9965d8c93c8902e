#include "clients/feed/SynAttributes.h"

#include "clients/feed/SynObjectArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs contents(const SynAttributes& attributes)
{
    Pairs pairs;
    for (const auto& [name, value] : attributes)
        pairs.emplace_back(name, value);
    return pairs;
}

// What a store should hold: the names in insertion order, a value
// replaced where its name stands.
void modelSet(Pairs& model, const std::string& name, const std::string& value)
{
    auto found = std::find_if(model.begin(), model.end(), [&](const auto& pair) { return pair.first == name; });
    if (found != model.end())
        found->second = value;
    else
        model.emplace_back(name, value);
}

bool modelRemove(Pairs& model, const std::string& name)
{
    auto found = std::find_if(model.begin(), model.end(), [&](const auto& pair) { return pair.first == name; });
    if (found == model.end())
        return false;
    model.erase(found);
    return true;
}

// Changes that move the records behind the changed one both ways, reach
// past the block's room, empty the store and fill it again, from each
// way a store starts: empty, parsed into the heap, parsed into an arena
// (whose block must never be given back on its own), or parsed with a
// name twice.
TEST(SynAttributes, KeepsNamesInOrderThroughEveryChange)
{
    struct Step {
        bool remove;
        std::string name;
        std::string value;
    };
    const std::vector<Step> steps = {
        {false, "href", "http://example.org/a/much/longer/value/than/before"},
        {false, "rel", "x"},
        {false, "type", ""},
        {true, "absent", ""},
        {false, "gd:etag", "W/\"1\""},
        {true, "rel", ""},
        {false, "href", "h"},
        {false, "rel", "alternate"},
        {true, "href", ""},
        {true, "type", ""},
        {true, "gd:etag", ""},
        {true, "rel", ""},
        {true, "rel", ""},
        {false, "title", std::string(300, 't')},
        {false, "length", "12"},
    };
    struct Start {
        const char* name;
        std::vector<SynAttributes::Entry> entries;
        bool inArena;
    };
    const std::vector<Start> starts = {
        {"empty", {}, false},
        {"parsed", {{"rel", "self"}, {"href", "http://example.org/feeds/1"}, {"type", "text/html"}}, false},
        {"parsed into an arena", {{"rel", "self"}, {"href", "http://example.org/feeds/1"}, {"type", "text/html"}},
            true},
        {"parsed with a name twice", {{"rel", "self"}, {"rel", "edit"}, {"href", "h"}}, false},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        SynObjectArena arena;
        SynAttributes attributes;
        attributes.setAll(start.entries, start.inArena ? &arena : nullptr);
        Pairs model;
        for (const auto& [name, value] : start.entries)
            modelSet(model, std::string(name), std::string(value));
        ASSERT_EQ(contents(attributes), model);
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step& step = steps[k];
            if (step.remove) {
                EXPECT_EQ(attributes.remove(step.name), modelRemove(model, step.name)) << "step " << k;
            } else {
                attributes.set(step.name, step.value);
                modelSet(model, step.name, step.value);
            }
            ASSERT_EQ(contents(attributes), model) << "after step " << k;
            EXPECT_EQ(attributes.size(), model.size());
            EXPECT_EQ(attributes.isEmpty(), model.empty());
            for (const auto& [name, value] : model)
                EXPECT_EQ(attributes.get(name), value) << name << " after step " << k;
            EXPECT_EQ(attributes.get(step.name).has_value(), !step.remove);
        }
    }
}

// A name or value taken from the store itself, which the change moves.
TEST(SynAttributes, SetsAValueReadFromItself)
{
    SynAttributes attributes{{"a", "first value, long enough"}, {"b", "2"}, {"c", "third"}};
    attributes.set("b", *attributes.get("a"));
    attributes.set("a", *attributes.get("c"));
    const std::string_view name = (*attributes.begin()).name;
    attributes.set(name, "x");
    EXPECT_EQ(contents(attributes), (Pairs{{"a", "x"}, {"b", "first value, long enough"}, {"c", "third"}}));
}

TEST(SynAttributes, EqualityIgnoresOrderButNotNamesOrValues)
{
    const SynAttributes base{{"rel", "self"}, {"href", "h"}};
    struct Case {
        SynAttributes other;
        bool equal;
    };
    const Case cases[] = {
        {{{"href", "h"}, {"rel", "self"}}, true},
        {{{"rel", "self"}, {"href", "h"}}, true},
        {{{"rel", "self"}}, false},
        {{{"rel", "self"}, {"href", "H"}}, false},
        {{{"rel", "self"}, {"hre", "h"}}, false},
        {{{"rel", "self"}, {"href", "h"}, {"type", ""}}, false},
        {{}, false},
    };
    for (const auto& [other, equal] : cases) {
        EXPECT_EQ(base == other, equal) << ::testing::PrintToString(contents(other));
        EXPECT_EQ(other == base, equal);
    }
    EXPECT_EQ(SynAttributes(), SynAttributes());
}

// Copies and moves of a store whose block is in an arena take blocks of
// their own, and so does a change that outgrows it: all are read after
// the arena is gone (under the address sanitizer, a block kept in the
// arena is a use after free).
TEST(SynAttributes, CopiesMovesAndGrownStoresOutliveTheArena)
{
    const std::vector<SynAttributes::Entry> parsed = {{"url", "http://example.org/v/1"}, {"medium", "video"}};
    const Pairs expected = {{"url", "http://example.org/v/1"}, {"medium", "video"}};
    auto arena = std::make_unique<SynObjectArena>();
    SynAttributes source;
    source.setAll(parsed, arena.get());
    SynAttributes copied(source);
    SynAttributes assigned;
    assigned = source;
    SynAttributes moved(std::move(source));
    SynAttributes moveAssigned{{"old", "value"}};
    SynAttributes again;
    again.setAll(parsed, arena.get());
    moveAssigned = std::move(again);
    SynAttributes grown;
    grown.setAll(parsed, arena.get());
    grown.set("duration", "a value longer than the block had room for");
    arena.reset();
    for (const SynAttributes* attributes : {&copied, &assigned, &moved, &moveAssigned})
        EXPECT_EQ(contents(*attributes), expected);
    EXPECT_EQ(grown.get("url"), "http://example.org/v/1");
    EXPECT_EQ(grown.get("duration"), "a value longer than the block had room for");
}

}
