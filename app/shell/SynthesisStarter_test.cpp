/*
 * Checks both outcomes of starting the controller: a failure that leaves nothing behind but its
 * error, and a success shared by two racing threads. Each test uses its own temporary home, and
 * the first also swaps in an empty bundle to force the failure.
 */
#include "app/shell/SynthesisStarter.h"

#include "os/data/TemporaryHome.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class Listener : public LocalSynthesisDelegate { };

TEST(SynthesisStarter, AFailedStartIsKeptAndTriedAgain)
{
    os::TemporaryHome home;
    test_support::ScratchDirectory emptyBundle;
    test_support::EnvironmentScope bundle("VESPERINE_BUNDLE", emptyBundle.path());
    SynthesisStarter starter;
    Listener listener;
    // The second pass shows that a failed start does not block another attempt and reports the
    // same error again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(starter.start(&listener), nullptr);
        EXPECT_EQ(starter.synthesis(), nullptr);
        EXPECT_EQ(starter.startError().domain, LocalSynthesis::ErrorDomain);
        EXPECT_EQ(starter.startError().code, LocalSynthesis::MissingExpressionText);
    }
}

// The start-up thread and an early face request may ask at once: one
// controller is made, configured for the application, reporting to the
// asker that made it.
TEST(SynthesisStarter, ThreadsAskingAtOnceGetOneConfiguredController)
{
    os::TemporaryHome home;
    SynthesisStarter starter;
    Listener first;
    Listener second;
    std::shared_ptr<LocalSynthesis> got[2];
    std::thread other([&] { got[1] = starter.start(&second); });
    got[0] = starter.start(&first);
    // Joining first makes the other thread's write to got[1] visible and ends the race before
    // anything is compared.
    other.join();

    ASSERT_TRUE(got[0]) << starter.startError().localizedDescription();
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(starter.synthesis(), got[0]);
    EXPECT_EQ(starter.start(&second), got[0]);
    // Either thread may win, so either listener is accepted.
    const LocalSynthesisDelegate* delegate = got[0]->delegate();
    EXPECT_TRUE(delegate == &first || delegate == &second);
    EXPECT_FALSE(got[0]->useAlertDialog());
    const auto parameter = got[0]->faceParameter();
    EXPECT_FALSE(parameter->isDrillEyes()) << "made before the start-up thread turned drill eyes on";
    EXPECT_EQ(parameter->modelSize(), 512);
    EXPECT_EQ(parameter->textureSize(), 512);
    EXPECT_EQ(parameter->expandLevel(), 24);
    EXPECT_EQ(parameter->bokashiLevel(), 96);
    EXPECT_FALSE(parameter->isFilterUsed());
    // Locals are destroyed in reverse order, so the listeners go before `starter`, which still
    // holds the controller; clearing the delegate avoids a dangling pointer.
    got[0]->setDelegate(nullptr);
}

}
