/*
 * Checks the parser on texts written in place, and the folder reader on files in a temporary home.
 * The parser tests compare whole contacts, or surround a bad card with good ones and look for its
 * log line. The folder test covers the choice of files, the order of the result and a folder that
 * does not exist.
 */
#include "os/data/vcard.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "tests/support/environment.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace os {
namespace {

TEST(VCard, NamesAndAddressesOfEachCard)
{
    // The first card has CRLF line ends and the second LF with lower-case BEGIN and END. Its N is
    // folded inside the first name: "Se" and "án" join without a space.
    const char* text = "BEGIN:VCARD\r\n"
                       "VERSION:4.0\r\n"
                       "FN:Ann Lee\r\n"
                       "N:Lee;Ann;;;\r\n"
                       "item1.EMAIL;TYPE=work:ann@x.org\r\n"
                       "email:ann.lee@home.example\r\n"
                       "NOTE:long note that is\r\n"
                       "  folded\r\n"
                       "END:VCARD\r\n"
                       "begin:vcard\n"
                       "FN:O\\, Brien\n"
                       "N:O\\;Brien;Se\n"
                       " án\n"
                       "end:vcard\n"
                       "BEGIN:VCARD\n"
                       "FN:Only A Name\n"
                       "END:VCARD\n";
    std::vector<Contact> expected = {
        {"Ann Lee", "Ann", "Lee", {"ann@x.org", "ann.lee@home.example"}}, {"O, Brien", "Seán", "O;Brien", {}},
        {"Only A Name", "Only A Name", "", {}}, // no N: the whole name as first name
    };
    EXPECT_EQ(parseVCards(text), expected);
}

// Cards that do not parse are left out, each with a log line; the others
// stay.
TEST(VCard, CardsThatDoNotParseAreLeftOut)
{
    const std::string good = "BEGIN:VCARD\nFN:Good\nEMAIL:good@x.org\nEND:VCARD\n";
    struct Case {
        const char* name;
        std::string bad;
    };
    // The limit is 1048576 bytes. In the folded case "NOTE:" and the x's make 1048581, so the
    // first piece is refused already and the continuation has to be swallowed with it.
    const Case cases[] = {
        {"no END", "BEGIN:VCARD\nFN:Bad\n"},
        {"line without colon", "BEGIN:VCARD\nFN:Bad\nGARBAGE\nEND:VCARD\n"},
        {"no name", "BEGIN:VCARD\nEMAIL:bad@x.org\nEND:VCARD\n"},
        {"name taken back by a later empty one", "BEGIN:VCARD\nN:Lee;Ann\nN:\nEMAIL:bad@x.org\nEND:VCARD\n"},
        {"10 MB line", "BEGIN:VCARD\nFN:Bad\nNOTE:" + std::string(10 << 20, 'x') + "\nEND:VCARD\n"},
        {"10 MB of folded lines",
            "BEGIN:VCARD\nFN:Bad\nNOTE:" + std::string(1 << 20, 'x') + "\n " + std::string(1 << 20, 'y') +
                "\nEND:VCARD\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        // The bad card stands second, hence "card 2" below. Without its END, it is the BEGIN of
        // the last good card that closes it.
        std::vector<Contact> contacts = parseVCards(good + c.bad + good, "people.vcf");
        // Stops here on a wrong count, since contacts[0] is read next.
        ASSERT_EQ(contacts.size(), 2u);
        EXPECT_EQ(contacts[0].formattedName, "Good");
        auto lines = logs.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
            [](const std::string& line) { return line.starts_with("contacts: card 2 of people.vcf left out: "); }));
    }
}

TEST(VCard, ContactsFromTheContactsFolderSortedByName)
{
    TemporaryHome home;
    std::filesystem::create_directories(home.path() / "Contacts");
    ASSERT_TRUE(writeFileAtomically(home.path() / "Contacts/b.vcf", "BEGIN:VCARD\nFN:Zed\nEND:VCARD\n"));
    // The upper-case extension must be accepted, while notes.txt is passed over although it holds
    // a valid card.
    ASSERT_TRUE(writeFileAtomically(home.path() / "Contacts/a.VCF", "BEGIN:VCARD\nFN:Amy\nEND:VCARD\n"));
    ASSERT_TRUE(writeFileAtomically(home.path() / "Contacts/notes.txt", "BEGIN:VCARD\nFN:Not\nEND:VCARD\n"));
    std::vector<std::string> names;
    for (const Contact& contact : readContacts())
        names.push_back(contact.formattedName);
    EXPECT_EQ(names, (std::vector<std::string>{"Amy", "Zed"}));

    // The variable wins over the home folder, and "none" was not created: the result is an empty
    // list, not an exception.
    test_support::EnvironmentScope elsewhere("VESPERINE_CONTACTS", (home.path() / "none").string());
    EXPECT_TRUE(readContacts().empty());
}

}
}
