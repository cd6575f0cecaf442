/*
 * Checks that a data folder has one holder at a time. A second claim on a held folder fails and
 * makes the holder emit its activation signal, while a claim succeeds once the holder is
 * destroyed, when the lock names a dead process, or when the folder can not take a lock at all.
 */
#include "app/single_instance.h"

#include "read_only_folder.h"
#include "support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tf {
namespace {

using test::ReadOnlyFolder;
using test::TempDir;

TEST(SingleInstance, SecondStartOnOneDataFolderBringsTheFirstToTheFront) {
    TempDir data;
    const std::string folder = data.path() + "/";
    SingleInstance first(folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(folder);
    EXPECT_FALSE(second.claim());
    // The signal may already have arrived during the second claim; waiting alone would then run
    // out the five seconds for another one, so the count is looked at first.
    EXPECT_TRUE(activations.count() == 1 || activations.wait(5000));

    // Another data folder is another task list: both may run.
    TempDir other;
    SingleInstance elsewhere(other.path() + "/");
    EXPECT_TRUE(elsewhere.claim());
}

TEST(SingleInstance, TheFolderIsFreeAgainOnceTheFirstHasEnded) {
    TempDir data;
    const std::string folder = data.path() + "/";
    {
        // The inner scope matters: its end destroys the holder before the next claim is made.
        SingleInstance first(folder);
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(folder);
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstance, ALockLeftByAProgramThatDiedDoesNotBlock) {
    TempDir data;
    // The lock file of a process that no longer exists: pid, program name, host.
    test::WriteFile(data / "Tandemfold.lock", "999999999\ntandemfold\n\n");
    SingleInstance next(data.path() + "/");
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstance, AFolderThatCannotHoldALockDoesNotStopTheProgram) {
    ReadOnlyFolder data;
    TF_SKIP_UNLESS_READ_ONLY(data);
    SingleInstance only(data.path() + "/");
    EXPECT_TRUE(only.claim());
}

} // namespace
} // namespace tf
