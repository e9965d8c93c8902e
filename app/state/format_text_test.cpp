/*
 * Runs formatText over a table of templates and values, naming the template of a row that fails.
 */
#include "app/state/format_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatText, ValuesFillThePlacesInOrderAndAreNotReadAgain)
{
    struct Case {
        const char* text;
        std::initializer_list<std::string_view> values;
        const char* expected;
    };
    // The rows include a place before non-ASCII text, fewer values than places, and a value with
    // no place to go.
    const Case cases[] = {
        {"Delete %@ ?", {"ann@x.org"}, "Delete ann@x.org ?"},
        {"%@ を削除しますか？", {"ann@x.org"}, "ann@x.org を削除しますか？"},
        {"%@ could not write in %@ (%@).", {"Vesperine", "/tmp"}, "Vesperine could not write in /tmp (%@)."},
        // An address that itself holds the marker is put in as it is.
        {"Delete %@ ? %@", {"a%@b@x.org", "!"}, "Delete a%@b@x.org ? !"},
        {"no places", {"dropped"}, "no places"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::formatText(c.text, c.values), c.expected) << c.text;
}

}
