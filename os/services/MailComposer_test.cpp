/*
 * Runs the composer against a recording mail program and compares the arguments it got, the
 * attachment file on disk and the results the delegate heard. Further tests cover set-ups in which
 * no mail can be composed, and the conversion of HTML to text. Results come through the main run
 * loop, so each test that presents a composer drains that loop before it looks at the delegate.
 */
#include "os/services/MailComposer.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/services/mail_test_program.h"
#include "os/services/services_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

struct RecordedFinish : MailComposeDelegate {
    std::vector<MailComposeResult> results;
    void mailComposeControllerDidFinish(MailComposer&, MailComposeResult result, const Error*) override
    {
        results.push_back(result);
    }
};

class MailComposerTest : public ::testing::Test {
protected:
    // Must stay declared before m_program, whose initializer reads its path; members are built in
    // this order and destroyed in the reverse one.
    TemporaryHome m_home;
    test::RecordingMailProgram m_program{m_home.path()};
};

TEST_F(MailComposerTest, MailProgramGetsTheFilledInMailAndTheAttachment)
{
    ASSERT_TRUE(MailComposer::canSendMail());
    RecordedFinish delegate;
    auto composer = MailComposer::create();
    composer->setMailComposeDelegate(&delegate);
    composer->setSubject("A face movie");
    composer->setMessageBody("Made with <a href=\"x\">this app</a>&nbsp;&amp; more<br>bye", true);
    // The address with a leading dash must be missing from the arguments, which end in ann and bob
    // only. Likewise "--cc" below must leave cy as the single copy recipient.
    composer->setToRecipients({"ann@x.org", "-o@x.org", "bob@y.org"});
    composer->setCcRecipients({"cy@x.org", "--cc"});
    composer->setBccRecipients({"di@x.org"});
    // A zero, a 255 and a new line among the bytes would expose a write that stops at a zero or
    // treats the data as text.
    const Bytes movie = {0, 1, 2, 255, '\n', 'm'};
    composer->addAttachmentData(movie, "video/quicktime", "../../tz123.mov");
    composer->present();
    EXPECT_TRUE(delegate.results.empty()); // told on the run loop, after present()
    test::drainMainRunLoop();

    EXPECT_EQ(delegate.results, std::vector{MailComposeResult::Sent});
    const auto attachment = MailComposer::outgoingDirectory() / "tz123.mov";
    EXPECT_EQ(m_program.arguments(),
        "--utf8\n--subject\nA face movie\n--body\nMade with this app & more\nbye\n--cc\ncy@x.org\n--bcc\ndi@x.org\n"
        "--attach\n" +
            attachment.string() + "\nann@x.org\nbob@y.org\n");
    EXPECT_EQ(readFile(attachment), movie);
}

TEST_F(MailComposerTest, WithoutProgramOrDisplayTheMailFails)
{
    struct Case {
        const char* name;
        std::optional<std::string> program;
        std::optional<std::string> driver;
    };
    const Case cases[] = {
        {"missing program", (m_home.path() / "no-such-program").string(), "x11"},
        {"program not executable", (m_home.path() / "a-directory").string(), "x11"},
        {"off-screen display", std::nullopt, "offscreen"},
    };
    std::filesystem::create_directories(m_home.path() / "a-directory");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when the case names no program, so the variable is then left as the fixture
        // has it and the display alone decides.
        std::optional<test::EnvironmentVariable> program;
        if (c.program)
            program.emplace("VESPERINE_MAIL_COMPOSER", *c.program);
        test::EnvironmentVariable driver("SDL_VIDEODRIVER", c.driver);
        EXPECT_FALSE(MailComposer::canSendMail());
        RecordedFinish delegate;
        auto composer = MailComposer::create();
        composer->setMailComposeDelegate(&delegate);
        composer->present();
        test::drainMainRunLoop();
        EXPECT_EQ(delegate.results, std::vector{MailComposeResult::Failed});
    }
    EXPECT_FALSE(m_program.wasStarted());
}

TEST(MailComposerText, PlainTextOfHTML)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // The cases also fix the edges: tag names match in either case, an unknown entity stays as
    // written, and a tag cut off by the end of the text is dropped.
    const Case cases[] = {
        {"plain", "plain"},
        {"<p>one</p><p>two</p>", "one\ntwo\n"},
        {"a<br/>b<BR>c", "a\nb\nc"},
        {"&lt;b&gt; &quot;q&quot; &#39;s&#39; &unknown;", "<b> \"q\" 's' &unknown;"},
        {"cut <a href=", "cut "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailComposer::plainTextOfHTML(c.html), c.text) << c.html;
}

}
}
