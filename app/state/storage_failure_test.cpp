/*
 * Checks that a system error is found wherever it sits in an error, and that the user's text names
 * the cause and the folder. One table covers plain file errors, errors that carry an FFmpeg code,
 * a file error wrapped in a store error, and failures that have no system cause.
 */
#include "app/state/storage_failure.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/media/media_error.h"
#include "os/services/services_test_support.h"
#include "os/services/store_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

os::Error fileError(int code)
{
    return os::Error::withMessage(std::string(os::FileErrorDomain), code, "cannot write somewhere");
}

// Takes `outer` by value and copies `cause`, so the table entries share nothing with the errors
// they were built from.
os::Error beneath(os::Error outer, const os::Error& cause)
{
    outer.underlying = std::make_shared<os::Error>(cause);
    return outer;
}

TEST(StorageFailure, TheCauseIsNamedWithTheFolderWhereverTheSystemErrorLies)
{
    os::TemporaryHome home;
    // The expected texts are English, so the language is fixed whatever the machine's own setting
    // is.
    os::test::EnvironmentVariable language("LANGUAGE", "en");
    // Used only as text; the functions under test do not open it.
    const std::string folder = "/home/ann/.local/share/vesperine/Documents";
    struct Case {
        const char* what;
        os::Error error;
        const char* text; // nullptr: no system error beneath
    };
    // The wrapped case passes only if the search follows `underlying`, since a store error's own
    // domain is not one it accepts. -0x20464646 is about -541 million, far below the lowest system
    // error, so it must not be negated into an errno.
    const Case cases[] = {
        {"read-only disk", fileError(EROFS), "Vesperine cannot write in %: the disk is read-only."},
        {"no permission", fileError(EACCES), "Vesperine is not allowed to write in %."},
        {"not permitted", fileError(EPERM), "Vesperine is not allowed to write in %."},
        {"full disk", fileError(ENOSPC), "The disk that holds % is full."},
        {"quota", fileError(EDQUOT), "The disk that holds % is full."},
        {"other system error", fileError(EIO), "Vesperine could not write in % (Input/output error)."},
        {"FFmpeg's system error", os::mediaError(os::MediaErrorCode::CannotWrite, "cannot write the movie", -ENOSPC),
            "The disk that holds % is full."},
        {"beneath a store error", beneath(os::storeError(os::StoreErrorUnknown, "not recorded"), fileError(EROFS)),
            "Vesperine cannot write in %: the disk is read-only."},
        {"FFmpeg's own error", os::mediaError(os::MediaErrorCode::CannotWrite, "cannot encode", -0x20464646), nullptr},
        {"a store error alone", os::storeError(os::StoreErrorUnknown), nullptr},
        {"no error", os::Error(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(app::isStorageFailure(c.error), c.text != nullptr);
        // Cases without a system cause end here: only isStorageFailure is checked for them.
        if (!c.text)
            continue;
        // Each text has one '%', which stands for the folder, so a single replacement completes
        // it.
        std::string expected = c.text;
        expected.replace(expected.find('%'), 1, folder);
        EXPECT_EQ(app::storageFailureText(c.error, folder), expected);
        EXPECT_EQ(app::storageFailureMessage("movie not recorded", c.error, folder),
            "The movie could not be recorded. " + expected);
    }
}

}
