// The recipients page hosted by a plain test screen (the share screens host
// it the same way): adding, refusing, marking and deleting recipients, the
// address book, the mail step, and how each page looks.

#include "share/ShareRecipientsPage.h"
#include "share/share_mail.h"

#include "app/state/ZuTFileUtils.h"
#include "os/data/Localization.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/services/mail_test_program.h"
#include "os/services/services_test_support.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace {

// A bare 320 by 480 screen, the size the page's frames are written for, with nothing else on it to
// disturb the pictures.
class RecipientsHost : public os::ViewController {
public:
    void loadView() override
    {
        auto root = std::make_shared<os::View>(os::Rect{0, 0, 320, 480});
        root->setBackgroundColor(os::Color{0.15, 0.05, 0.05, 1});
        setView(root);
    }
};

// Gives each test its own home folder and a page over real settings read from a file, so the tests
// can compare what is on screen with what was written.
class RecipientsPageTest : public os::test::UiTest {
protected:
    // The page goes first, while the host and settings it refers to still exist, and it detaches
    // itself from open alerts before the panels are removed.
    ~RecipientsPageTest() override
    {
        page.reset();
        os::ModalPanel::removeAll();
        os::test::drainMainRunLoop();
    }

    // Stores `settings` as the movie screen's file, loads it as a new
    // screen would, and shows the host.
    void makeScreen(os::Dictionary stored = {})
    {
        // With nothing to store, the file is left as it is, so a second call opens a new screen on
        // what the previous one saved.
        if (!stored.isEmpty()) {
            ASSERT_TRUE(os::writePropertyList(path(), os::Value(std::move(stored)), os::PropertyListFormat::Xml));
        }
        settings.emplace(ShareSettings::load(ShareSettings::Kind::Movie, {}));
        host = std::make_shared<RecipientsHost>();
        window().addSubview(host->view());
        // The page keeps references to the host and settings, so both are made before it. A test
        // that calls this again resets the page first.
        page = std::make_unique<ShareRecipientsPage>(*host, *settings);
    }
    void openPage()
    {
        page->mailSettingPressed();
        // Longer than the 0.3 seconds of SlideDuration, so the page is at rest before anything is
        // tapped.
        driver.advance(0.5);
    }
    static std::string path() { return ZuTFileUtils::docDirSlash() + "shareMovie.plist"; }
    static std::string storedRecipients()
    {
        auto value = os::readPropertyList(path());
        const os::Value* stored = value ? value->get("mail_addresses") : nullptr;
        return stored && stored->isString() ? stored->asString() : std::string("<none>");
    }
    std::optional<std::string> alert() { return os::test::topAlertMessage(window()); }
    int topAlertTag()
    {
        // Searched from the last subview, the one drawn on top, so with several alerts the newest
        // gives the tag; -1 means there is none.
        for (auto it = window().subviews().rbegin(); it != window().subviews().rend(); ++it) {
            if (auto* panel = dynamic_cast<os::AlertView*>(it->get()))
                return panel->tag();
        }
        return -1;
    }
    ::testing::AssertionResult looksLike(const std::string& name)
    {
        return os::test::matchesGolden(*driver.screenshot(), name, 8, "share/testdata");
    }
    void writeContacts(const std::string& cards)
    {
        // The folder must exist before the file can be written into it.
        std::filesystem::create_directories(m_home.path() / "Contacts");
        ASSERT_TRUE(os::writeFileAtomically(m_home.path() / "Contacts/people.vcf", cards));
    }

    // Declared ahead of the settings, host and page, and so destroyed after them: the home folder
    // outlasts all that might use it.
    os::TemporaryHome m_home;
    os::test::EnvironmentVariable m_contacts{"VESPERINE_CONTACTS", std::nullopt};
    std::optional<ShareSettings> settings;
    std::shared_ptr<RecipientsHost> host;
    std::unique_ptr<ShareRecipientsPage> page;
};

TEST_F(RecipientsPageTest, TypedRecipientIsStoredInLowerCaseAndADuplicateRefused)
{
    makeScreen();
    openPage();
    driver.tap({160, 82}); // add new address
    driver.advance(0.5);
    ASSERT_TRUE(driver.pressAlertButton(1)); // input by yourself
    driver.advance(0.5);
    ASSERT_TRUE(page->sources().inputMailVC());
    driver.tap({160, 100});
    driver.type("Foo");
    driver.tap({160, 170});
    driver.type("Bar");
    driver.tap({160, 240});
    driver.type("Foo@X.org");
    EXPECT_TRUE(looksLike("recipient_entry.png"));
    page->sources().inputMailVC()->donePressed();
    driver.advance(0.5);

    EXPECT_FALSE(page->sources().inputMailVC());
    EXPECT_EQ(storedRecipients(), "Foo.B,foo@x.org");
    ASSERT_EQ(page->rows().items().size(), 1u);

    // The name differs from the stored one, so the address alone makes it a duplicate.
    EXPECT_FALSE(page->addEmailItem("Other", "", "foo@x.org"));
    EXPECT_EQ(alert(), "This address already registered");
    EXPECT_EQ(topAlertTag(), ShareRecipientsPage::DuplicateAlert);
    EXPECT_EQ(storedRecipients(), "Foo.B,foo@x.org");
}

// Names lose the list's separators; unusable addresses are refused with an
// alert and keep the entry screen open; a contact without an address gets
// "No Email address".
TEST_F(RecipientsPageTest, UnusableInputIsCleanedOrRefused)
{
    makeScreen();
    // The page was never opened, so this also covers adding without rows. The comma is dropped
    // from "Ann, Lee", and "O;Neil" leaves the initial O.
    EXPECT_TRUE(page->addEmailItem("Ann, Lee", "O;Neil", "ann@x.org"));
    EXPECT_EQ(storedRecipients(), "Ann Lee.O,ann@x.org");

    // One address holds a list separator, one is empty and one has no at sign. Earlier alerts are
    // cleared each time, so the alert found belongs to the address being tried.
    for (const char* address : {"a;b@x", "", "no-at-sign"}) {
        os::ModalPanel::removeAll();
        page->sources().addressInputProcess();
        page->sources().ZuTInputMailAddressViewControllerDone("A", "B", address);
        EXPECT_EQ(alert(), os::localizedString("mail address refused")) << address;
        EXPECT_EQ(topAlertTag(), ShareRecipientsPage::RefusedAlert);
        EXPECT_TRUE(page->sources().inputMailVC()) << address;
    }
    EXPECT_EQ(storedRecipients(), "Ann Lee.O,ann@x.org");
    // The refusals left the entry screen open; it is closed before the address book is tried.
    page->sources().dismissInputVC();

    os::ModalPanel::removeAll();
    // The card has a name but no EMAIL line, which is what leads to the alert below.
    writeContacts("BEGIN:VCARD\nFN:No Mail\nN:Mail;No\nEND:VCARD\n");
    page->sources().addressBookProcess();
    driver.advance(0.5);
    // The picker is presented by the host, because that is the screen the page was given.
    auto* picker = dynamic_cast<os::PeoplePicker*>(host->presentedViewController());
    ASSERT_TRUE(picker);
    picker->selectPerson(0);
    driver.advance(0.5);
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_EQ(alert(), "No Email address");
    EXPECT_EQ(topAlertTag(), ShareRecipientsPage::NoEmailAlert);
}

TEST_F(RecipientsPageTest, ContactChosenInTheAddressBook)
{
    // The cards are out of name order, to show the sorting, and Zoë has two addresses, of which
    // the first is taken. Her initial É takes two bytes in UTF-8, so cutting the name after one
    // byte would fail the last check.
    writeContacts("BEGIN:VCARD\nFN:Zoë Ébert\nN:Ébert;Zoë\nEMAIL:Zoe@Example.org\nEMAIL:other@x.org\nEND:VCARD\n"
                  "BEGIN:VCARD\nFN:Ann Lee\nN:Lee;Ann\nEMAIL:ann@x.org\nEND:VCARD\n");
    makeScreen();
    openPage();
    page->newAddressButtonPressed();
    driver.advance(0.5);
    EXPECT_TRUE(looksLike("recipients_action_sheet.png"));
    ASSERT_TRUE(driver.pressAlertButton(0)); // from Address List
    driver.advance(0.6);
    ASSERT_TRUE(host->presentedViewController());
    EXPECT_TRUE(looksLike("people_picker.png"));
    // The y is 110: a 44 high bar, one 44 high row and half of the next.
    driver.tap({160, 44 + 44 + 22}); // the second row: Zoë (sorted by name)
    driver.advance(0.6);
    EXPECT_EQ(storedRecipients(), "Zoë.É,zoe@example.org");
}

TEST_F(RecipientsPageTest, DeletingTheFirstOfThreeRowsLaysThemOutAgain)
{
    // Semicolons part the recipients and a comma parts name from address. Bob has no last name and
    // so no initial.
    makeScreen({{"mail_addresses", "Ann.L,ann@x.org;Bob,bob@y.org;Cy.D,cy@z.org"}});
    openPage();
    // Marks Bob in row 1, so that the checks after the deletion can tell whether the mark followed
    // him to row 0.
    page->rows().items()[1]->checkButtonPressed();
    EXPECT_TRUE(looksLike("recipients_page.png"));

    driver.tap({300, 22}); // Edit
    EXPECT_EQ(page->mailEditMode(), 1);
    EXPECT_TRUE(looksLike("recipients_page_editing.png"));
    page->newAddressButtonPressed(); // ignored while editing
    driver.advance(0.5);
    // No button to press means that no sheet came up.
    EXPECT_FALSE(driver.pressAlertButton(0));

    driver.tap({10.5 + 12 + 13, 105 + 5.55 + 13}); // the first row's delete button
    driver.advance(0.5);
    EXPECT_EQ(alert(), "Delete ann@x.org ?");
    // Button 0 is "NO", so 1 confirms the deletion.
    ASSERT_TRUE(driver.pressAlertButton(1)); // YES
    driver.advance(0.5);

    ASSERT_EQ(page->rows().items().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // Rows are 41 apart, so the two that remain must move up to 0 and 41 and be numbered 0 and
        // 1 again; a stale tag would make the next deletion hit the wrong entry.
        EXPECT_EQ(page->rows().items()[i]->frame().y(), 41.0 * i);
        EXPECT_EQ(page->rows().items()[i]->tag(), i);
    }
    EXPECT_EQ(page->rows().items()[0]->address(), "bob@y.org");
    EXPECT_TRUE(page->rows().items()[0]->isEffective());
    // Two rows of 41 plus 105 make 187. currentY, at 82, is where a third row would go.
    EXPECT_EQ(page->rows().scrollView()->contentSize().height, 41.0 * 2 + 105);
    EXPECT_EQ(page->rows().currentY(), 82.0);
    EXPECT_EQ(storedRecipients(), "Bob,bob@y.org;Cy.D,cy@z.org");

    page->mailSettingTopBarButton1Pressed(); // Back leaves editing first
    EXPECT_EQ(page->mailEditMode(), 0);
    driver.advance(0.5);
    // The view leaves the screen only in the completion of the slide, which the 0.5 seconds above
    // let finish.
    EXPECT_FALSE(page->mailSettingView()->superview());
}

// The mail goes to the marked recipients, whether they were marked in this
// screen or an earlier one; with none marked the mail program opens
// without recipients, and without a mail program the step says so.
TEST_F(RecipientsPageTest, MailStepGoesToTheMarkedRecipientsOfAnyScreen)
{
    // The mail step wants a delegate, but the test looks only at what the mail program was started
    // with, so the result is ignored.
    struct Finish : os::MailComposeDelegate {
        void mailComposeControllerDidFinish(os::MailComposer&, os::MailComposeResult, const os::Error*) override { }
    } finish;
    const auto moviePath = m_home.path() / "rs_movie.mov";
    ASSERT_TRUE(os::writeFileAtomically(moviePath, std::string_view("movie bytes")));
    // Refers to moviePath by reference, which holds since each call is made within this test.
    share::MailMaker movieMail = [&](std::vector<std::string> to) {
        return share::makeMovieMail(moviePath, share::MailOrigin::ShareSequence, std::move(to));
    };

    // An empty recipients string and an absent one differ: the first expects a mail addressed to
    // nobody, the second expects no mail at all.
    struct Case {
        const char* name;
        const char* storedMarks; // null: none stored
        bool markSecondOnPage;
        bool mailProgram;
        std::optional<std::string> recipients; // the mail's recipient lines; none: no mail
    };
    const Case cases[] = {
        {"second marked on the page", nullptr, true, true, "bob@y.org\n"},
        {"marked on an earlier screen", "bob@y.org", false, true, "bob@y.org\n"},
        {"a mark of a recipient no longer listed", "old@w.org", false, true, ""},
        {"none marked", nullptr, false, true, ""},
        {"no mail program", "bob@y.org", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case keeps the marks and the recorded mail of one from reaching
        // the next.
        os::TemporaryHome home;
        os::test::RecordingMailProgram program(home.path());
        std::optional<os::test::EnvironmentVariable> noProgram;
        // Nothing exists at this path, so the step finds no program to start.
        if (!c.mailProgram)
            noProgram.emplace("VESPERINE_MAIL_COMPOSER", (home.path() / "none").string());
        os::Dictionary stored{{"mail_on", "yes"}, {"mail_addresses", "Ann.L,ann@x.org;Bob,bob@y.org"}};
        if (c.storedMarks)
            stored.set("mail_marked", c.storedMarks);
        makeScreen(std::move(stored));
        if (c.markSecondOnPage) {
            openPage();
            // Nothing is marked beforehand, so the recipient of the mail can only come from the
            // press below.
            EXPECT_FALSE(page->rows().items()[1]->isEffective());
            page->rows().items()[1]->checkButtonPressed();
        }
        // Gets the settings and not the page, so a mark made on the page counts only if it has
        // reached the settings.
        auto started = share::startShareMail(*settings, movieMail, &finish);
        EXPECT_EQ(started.composer != nullptr, c.recipients.has_value());
        if (!c.recipients) {
            EXPECT_EQ(started.problem, share::ShareProblem::NoMailProgram);
            continue;
        }
        os::test::drainMainRunLoop();
        std::string arguments = program.arguments();
        // The recipients follow the attachment's line. With none expected, the arguments must end
        // right after ".mov", which rules out any stray address.
        EXPECT_TRUE(arguments.ends_with(".mov\n" + *c.recipients)) << arguments;
        EXPECT_EQ(arguments.find("ann@x.org"), std::string::npos);

        // The next screen's page shows the marks as they were left.
        page.reset();
        host->view()->removeFromSuperview();
        // Called without a dictionary, so the marks come from the file the previous screen left.
        makeScreen();
        openPage();
        EXPECT_FALSE(page->rows().items()[0]->isEffective());
        EXPECT_EQ(page->rows().items()[1]->isEffective(), *c.recipients == "bob@y.org\n");
        page.reset();
        host->view()->removeFromSuperview();
    }
}

}
