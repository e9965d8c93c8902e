/*
 * Checks the mails with a recording mail program in a temporary home and a clock set to a known
 * time, which makes the file names predictable. The movie test follows a mail as far as the
 * program's arguments and the file on disk, while the snapshot test looks at the composer without
 * presenting it. The file number has its own test with its own clocks.
 */
#include "share/share_mail.h"

#include "os/core/Clock.h"
#include "os/data/Localization.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/services/mail_test_program.h"
#include "os/services/services_test_support.h"

#include <gtest/gtest.h>

namespace {

class ShareMailTest : public ::testing::Test {
protected:
    // Declared first because the mail program is built from its path, and members are built in the
    // order of declaration.
    os::TemporaryHome m_home;
    os::test::RecordingMailProgram m_program{m_home.path()};
    // 2012-01-01: 347155200 s after the reference date.
    os::VirtualClockScope m_clock{os::Date(347155200.75)};
};

TEST_F(ShareMailTest, MovieGoesToTheMailProgramByteForByte)
{
    os::Bytes movie(70000);
    // i * 7 repeats every 256 bytes and i / 256 adds the block's number, so byte 0 is 0 and byte
    // 256 is 1. Neighbouring blocks differ, and a lost or swapped one would show.
    for (size_t i = 0; i < movie.size(); ++i)
        movie[i] = static_cast<uint8_t>(i * 7 + i / 256);
    const auto moviePath = m_home.path() / "rs_movie.mov";
    ASSERT_TRUE(os::writeFileAtomically(moviePath, movie));

    auto composer = share::makeMovieMail(moviePath, share::MailOrigin::ShareSequence, {"bob@y.org"});
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->attachments().at(0).mimeType, "video/quicktime");
    composer->present();
    // Work that present() leaves on the main run loop has to finish before the arguments and the
    // file are looked at.
    os::test::drainMainRunLoop();

    const auto attachment = os::MailComposer::outgoingDirectory() / "tz347155200.mov";
    EXPECT_EQ(m_program.arguments(),
        "--utf8\n--subject\n" + os::localizedString("movie email title") + "\n--body\n" +
            os::MailComposer::plainTextOfHTML(os::localizedString("made with this app")) + "\n--attach\n" +
            attachment.string() + "\nbob@y.org\n");
    EXPECT_EQ(os::readFile(attachment), movie);

    // A missing movie must give no mail at all, not one without its attachment.
    EXPECT_FALSE(share::makeMovieMail(m_home.path() / "gone.mov", share::MailOrigin::PreviewButton, {}));
}

TEST_F(ShareMailTest, SnapshotMailsByOrigin)
{
    auto context = os::BitmapContext::create(32, 48, os::PixelFormat::RGBA);
    auto image = context->makeImage();
    struct Case {
        share::MailOrigin origin;
        const char* subject;
        const char* fileName;
    };
    const Case cases[] = {
        {share::MailOrigin::ShareSequence, "Vesperine photo", "tz347155200.jpg"},
        {share::MailOrigin::PreviewButton, "Vesperine photo", "rs347155200.jpg"},
    };
    for (const Case& c : cases) {
        auto composer = share::makeSnapshotMail(*image, c.origin, {});
        EXPECT_EQ(composer->subject(), c.subject);
        ASSERT_EQ(composer->attachments().size(), 1u);
        EXPECT_EQ(composer->attachments()[0].fileName, c.fileName);
        EXPECT_EQ(composer->attachments()[0].mimeType, "image/jpeg");
        EXPECT_EQ(composer->attachments()[0].data, image->jpegData(0.9));
    }
}

// The number in the file name: whole seconds since 2001, as a signed 32-bit
// integer.
TEST(ShareMailNumber, SecondsSince2001AsInt32)
{
    struct Case {
        double seconds;
        int32_t number;
    };
    // 2147483648 is one past the largest value and wraps to the smallest; -1.5 gives -1, not -2,
    // because the fraction is cut towards zero.
    const Case cases[] = {{0.9, 0}, {347155200.5, 347155200}, {2147483648.0, -2147483648}, {-1.5, -1}};
    for (const Case& c : cases) {
        os::VirtualClockScope clock{os::Date(c.seconds)};
        EXPECT_EQ(share::mailFileNumber(), c.number) << c.seconds;
    }
}

}
