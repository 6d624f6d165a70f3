#include "platform/NamedEvent.h"
#include "platform/RunAndWait.h"

#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qs::RunOutcome;
using qs::test::readFile;
using qs::test::TempDir;

// glibc keeps POSIX named semaphores as files here.
const std::string kSemaphoreFile = "/dev/shm/sem." + std::string(qs::kRunAndWaitEventName);

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(RunAndWait, ReturnsShortlyAfterTheProgramEnds)
{
    const auto start = Clock::now();
    EXPECT_EQ(qs::runAndWait("/bin/sleep", {"0.3"}), RunOutcome::Ended);
    const auto took = since(start);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s); // "shortly after": generous for a loaded machine; the poll itself is 10 ms
    EXPECT_FALSE(std::filesystem::exists(kSemaphoreFile));
}

TEST(RunAndWait, ReturnsAtOnceForAProgramThatCannotStart)
{
    TempDir dir;
    qs::test::writeFile(dir / "not-executable", "#!/bin/sh\n");
    for (const std::string& program : {dir / "missing-updater", dir / "not-executable", dir.path()}) {
        const auto start = Clock::now();
        EXPECT_EQ(qs::runAndWait(program, {}), RunOutcome::NotStarted) << program;
        EXPECT_LT(since(start), 2s) << program; // at once, not after a poll loop
    }
    EXPECT_FALSE(std::filesystem::exists(kSemaphoreFile));
}

TEST(RunAndWait, PassesArgumentsIntactWithoutAShell)
{
    TempDir dir;
    const std::string out = dir / "args.txt";
    const std::vector<std::string> arguments = {"-c", "printf '%s|' \"$@\" > \"$0\"", out,
                                                "192.168.0.5", "2007",  "FW ", "\"/a b/sim20418.sim\"",
                                                "$HOME;`id`", "it's"};
    ASSERT_EQ(qs::runAndWait("/bin/sh", arguments), RunOutcome::Ended);
    EXPECT_EQ(readFile(out), "192.168.0.5|2007|FW |\"/a b/sim20418.sim\"|$HOME;`id`|it's|");
}

TEST(RunAndWait, TheNamedEventExistsOnlyWhileWaiting)
{
    TempDir dir;
    const std::string seen = dir / "seen";
    ASSERT_EQ(qs::runAndWait("/bin/sh", {"-c", "test -e \"$0\" && : > \"$1\"", kSemaphoreFile, seen}),
              RunOutcome::Ended);
    EXPECT_TRUE(std::filesystem::exists(seen)) << "the program did not see the event while it ran";
    EXPECT_FALSE(std::filesystem::exists(kSemaphoreFile));
}

TEST(RunAndWait, LeavesAProgramThatOutlivesTheBoundRunningAndReapsItLater)
{
    TempDir dir;
    const std::string pidFile = dir / "pid";
    const auto start = Clock::now();
    // exec keeps the pid the one RunAndWait launched.
    EXPECT_EQ(qs::runAndWait("/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", pidFile}, 300ms),
              RunOutcome::StillRunning);
    const auto took = since(start);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    EXPECT_FALSE(std::filesystem::exists(kSemaphoreFile));

    const pid_t pid = std::stoi(readFile(pidFile));
    ASSERT_EQ(::kill(pid, 0), 0) << "the program should still run";
    ::kill(pid, SIGTERM);
    // Once it ends it is reaped in the background: no zombie stays in the process table.
    const auto deadline = Clock::now() + 5s;
    while (std::filesystem::exists("/proc/" + std::to_string(pid)) && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(NamedEvent, ASignalFromOutsideEndsAWaitEarly)
{
    qs::NamedEvent event("qs-test-event");
    ASSERT_TRUE(event.isValid());
    EXPECT_FALSE(event.waitFor(10ms));
    ASSERT_TRUE(qs::NamedEvent::signal("qs-test-event"));
    const auto start = Clock::now();
    EXPECT_TRUE(event.waitFor(30s)); // returns on the signal, long before the time-out
    EXPECT_LT(since(start), 10s);
    ASSERT_TRUE(qs::NamedEvent::signal("qs-test-event"));
    event.reset();
    EXPECT_FALSE(event.waitFor(10ms));
}

} // namespace
