#include "clients/feed/SynStoredText.h"

#include "clients/feed/SynObjectArena.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// None, empty and some text are three values, each kept through a copy,
// a move and a change (also to the text it holds, or a part of it).
TEST(SynStoredText, KeepsNoneEmptyAndTextApart)
{
    const std::vector<std::optional<std::string>> values = {
        std::nullopt, "", "short", "a text longer than any short string keeps inline"};
    std::vector<SynStoredText> stored(values.size());
    for (size_t k = 0; k < values.size(); ++k)
        stored[k].set(values[k]);
    for (size_t k = 0; k < values.size(); ++k) {
        const auto& value = values[k];
        SCOPED_TRACE(value.value_or("(none)"));
        SynStoredText text(stored[k]);
        EXPECT_EQ(text.value(), value);
        SynStoredText copied(text);
        SynStoredText moved(std::move(copied));
        EXPECT_EQ(moved.value(), value);
        for (size_t j = 0; j < values.size(); ++j)
            EXPECT_EQ(moved == stored[j], j == k);
        if (const auto view = text.view(); view && view->size() > 2) {
            text.set(view->substr(1));
            EXPECT_EQ(text.value(), value->substr(1));
        }
        text.set(std::nullopt);
        EXPECT_FALSE(text.view());
    }
}

// Copies and moves of a text in an arena are read after the arena is gone
// (under the address sanitizer, a block kept in the arena is a use after
// free).
TEST(SynStoredText, CopiesAndMovesOutliveTheArena)
{
    auto arena = std::make_unique<SynObjectArena>();
    SynStoredText source;
    source.set("http://example.org/users/user", arena.get());
    SynStoredText copied(source);
    SynStoredText assigned;
    assigned = source;
    SynStoredText moved(std::move(source));
    arena.reset();
    for (const SynStoredText* text : {&copied, &assigned, &moved})
        EXPECT_EQ(text->value(), "http://example.org/users/user");
}

}
