/*
 * Checks how recipients are made from typed names, added to a list, and stored and read back as
 * one string. Semicolons part the entries and a comma parts name from address, so the cases follow
 * those two characters through making, adding, joining and parsing.
 */
#include "share/MailRecipientList.h"

#include <gtest/gtest.h>

namespace {

using Entry = MailRecipientList::Entry;
using AddResult = MailRecipientList::AddResult;

TEST(MailRecipientList, EntriesFromWhatTheUserGave)
{
    struct Case {
        const char* first;
        const char* last;
        const char* address;
        Entry expected;
    };
    // The name is the first name, a dot and the first character of the last name. In the escaped
    // row that character takes three UTF-8 bytes, so all three must be kept and the next three
    // dropped.
    const Case cases[] = {
        {"Ann", "Lee", "Ann@X.org", {"Ann.L", "ann@x.org"}},
        {"Ann, Lee", "O;Neil", "ann@x.org", {"Ann Lee.O", "ann@x.org"}}, // the separators would split the list
        {"Ann", "", "ann@x.org", {"Ann", "ann@x.org"}},                  // no last name: the first name alone
        {"Zoë", "Ébert", "zoe@x.org", {"Zoë.É", "zoe@x.org"}},           // a whole character, not half of one
        {"Li", "\xE6\x9D\x8E\xE5\xB0\x8F", "li@x.org", {"Li.\xE6\x9D\x8E", "li@x.org"}},
        {"", "", "ÅSA@x.org", {"", "Åsa@x.org"}}, // only ASCII letters change case
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailRecipientList::makeEntry(c.first, c.last, c.address), c.expected) << c.first << " " << c.last;
}

TEST(MailRecipientList, AddRefusesDuplicatesInAnyCaseAndBrokenAddresses)
{
    MailRecipientList list;
    EXPECT_EQ(list.add("Foo", "Bar", "Foo@X.org"), AddResult::Added);
    EXPECT_EQ(list.add("Other", "Person", "foo@x.org"), AddResult::Duplicate);
    for (const char* address : {"", "no-at-sign", "a;b@x", "a,b@x"})
        EXPECT_EQ(list.add("A", "B", address), AddResult::Refused) << address;
    EXPECT_EQ(list.add("Ann", "Lee", "ann@y.org"), AddResult::Added);
    EXPECT_EQ(list.joined(), "Foo.B,foo@x.org;Ann.L,ann@y.org");
}

TEST(MailRecipientList, StoredTextRoundTripsAndDamagedPiecesAreLeftOut)
{
    MailRecipientList list = MailRecipientList::parse("Ann.L,ann@x.org;Bob,bob@y.org;Cy.D,cy@z.org");
    ASSERT_EQ(list.count(), 3u);
    list.remove(0);
    EXPECT_EQ(list.joined(), "Bob,bob@y.org;Cy.D,cy@z.org");
    EXPECT_EQ(MailRecipientList::parse(list.joined()).entries(), list.entries());

    struct Case {
        const char* stored;
        std::vector<Entry> expected;
    };
    // A piece without an address is dropped, but one without a name is kept. A third field is
    // ignored, and a broken piece does not take the next one with it.
    const Case cases[] = {
        {"", {}},
        {";;", {}},
        {"Ann.L", {}},
        {"Ann.L,", {}},
        {",ann@x.org", {{"", "ann@x.org"}}},
        {"Ann.L,ann@x.org,extra", {{"Ann.L", "ann@x.org"}}},
        {"broken;Bob,bob@y.org;", {{"Bob", "bob@y.org"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailRecipientList::parse(c.stored).entries(), c.expected) << c.stored;
}

}
