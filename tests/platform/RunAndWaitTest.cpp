/*
 * Exercises runAndWait, findInSearchPath and NamedEvent with real processes, signals and timing. A
 * wait holds a named event for as long as it lasts, and the tests look at that event from this
 * process, from the launched shell and from forked holders. Launched programs report back through
 * files in a temporary folder, such as their pid or a marker that they saw the event. The fork
 * tests depend on order: the holder must have the event before it is killed, and removal by a
 * watcher comes a little later, so it is polled for with a limit.
 */
#include "platform/RunAndWait.h"
#include "platform/NamedEvent.h"

#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qs::RunOutcome;
using qs::test::readFile;
using qs::test::TempDir;

// Each test waits with an event name of its own, so that waits of tests run
// side by side (and of other programs) do not mix.
std::string eventName()
{
    // Needs a running test, since current_test_info() is null outside one. The name stays the same
    // for repeated calls within a test, but a forked child would get another one through getpid(),
    // so the fork tests compute it before fork().
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "qs-test-" + std::to_string(::getpid()) + "-" + test->name();
}

bool eventExists(const std::string& name)
{
    return qs::NamedEvent::exists(name);
}

// A shell condition that holds while the event of that name exists.
std::string eventExistsCondition(const std::string& name)
{
    // On Linux the C library keeps a named semaphore as the file "sem." plus its name in /dev/shm,
    // so a plain shell can look for it.
    return "test -e /dev/shm/sem." + name;
}

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(RunAndWait, ReturnsShortlyAfterTheProgramEnds)
{
    const auto start = Clock::now();
    EXPECT_EQ(qs::runAndWait("/bin/sleep", { "0.3" }, qs::kRunAndWaitBound, eventName()).outcome, RunOutcome::Ended);
    const auto took = since(start);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s); // "shortly after": generous for a loaded machine; the poll itself is 10 ms
    EXPECT_FALSE(eventExists(eventName()));
}

TEST(RunAndWait, ReturnsAtOnceForAProgramThatCannotStart)
{
    TempDir dir;
    qs::test::writeFile(dir / "not-executable", "#!/bin/sh\n");
    // The three cases fail for different reasons: no such file, a file without the execute bit,
    // and a folder, which cannot be executed even though its execute bits are set.
    const std::pair<std::string, std::string> cases[] = {
        { dir / "missing updater", "No such file or directory" },
        { dir / "not-executable", "Permission denied" },
        { dir.path(), "Permission denied" },
    };
    for (const auto& [program, reason] : cases) {
        const auto start = Clock::now();
        const qs::RunResult result = qs::runAndWait(program, {}, qs::kRunAndWaitBound, eventName());
        EXPECT_EQ(result.outcome, RunOutcome::NotStarted) << program;
        EXPECT_EQ(result.error, "Cannot start \"" + program + "\": " + reason);
        EXPECT_LT(since(start), 2s) << program; // at once, not after a poll loop
    }
    EXPECT_FALSE(eventExists(eventName()));
}

TEST(RunAndWait, ReportsTheExitStatusOrTheSignalThatEndedTheProgram)
{
    const qs::RunResult exited = qs::runAndWait("/bin/sh", { "-c", "exit 7" }, qs::kRunAndWaitBound, eventName());
    EXPECT_EQ(exited.outcome, RunOutcome::Ended);
    // Just one of exitStatus and signal applies to an ended program, and the other is -1. "exit 7"
    // gives 7 and -1; a SIGKILL gives -1 and 9.
    EXPECT_EQ(exited.exitStatus, 7);
    EXPECT_EQ(exited.signal, -1);
    // The shell expands $$ to its own pid, so it kills itself.
    const qs::RunResult killed = qs::runAndWait("/bin/sh", { "-c", "kill -9 $$" }, qs::kRunAndWaitBound, eventName());
    EXPECT_EQ(killed.outcome, RunOutcome::Ended);
    EXPECT_EQ(killed.exitStatus, -1);
    EXPECT_EQ(killed.signal, SIGKILL);
}

// Only absolute folders count, and only files that may be run.
TEST(FindInSearchPath, TakesTheFirstExecutableFileInAnAbsoluteFolder)
{
    TempDir dir;
    for (const char* folder : { "a", "b", "c" })
        std::filesystem::create_directory(dir / folder);
    qs::test::writeFile(dir / "a/tool", "not executable");
    std::filesystem::create_directory(dir / "b/tool"); // a folder
    qs::test::writeFile(dir / "c/tool", "#!/bin/sh\n");
    std::filesystem::permissions(dir / "c/tool", std::filesystem::perms::owner_all);
    // Entries to be passed over come first: a relative folder, an empty entry (which a shell would
    // take as the current folder), a file that may not be run and a folder named like the tool.
    // The slash after "c" must not be doubled in the result.
    const std::string path = "relative::" + (dir / "a") + ":" + (dir / "b") + ":" + (dir / "c") + "/";
    EXPECT_EQ(qs::findInSearchPath("tool", path), dir / "c/tool");
    // An empty string stands for "not found", also when the search path itself is empty.
    EXPECT_EQ(qs::findInSearchPath("other", path), "");
    EXPECT_EQ(qs::findInSearchPath("tool", ""), "");
}

TEST(RunAndWait, PassesArgumentsIntactWithoutAShell)
{
    TempDir dir;
    const std::string out = dir / "args.txt";
    // After "-c" and the script, the shell takes the next argument as $0, here the output file,
    // and the rest as "$@". printf repeats its format for each argument, so a | closes each one
    // and shows lost blanks or split words. A second round of shell expansion would change
    // "$HOME;`id`".
    const std::vector<std::string> arguments = { "-c", "printf '%s|' \"$@\" > \"$0\"", out, "192.168.0.5", "2007",
        "FW ", "\"/a b/sim20418.sim\"", "$HOME;`id`", "it's" };
    ASSERT_EQ(qs::runAndWait("/bin/sh", arguments, qs::kRunAndWaitBound, eventName()).outcome, RunOutcome::Ended);
    EXPECT_EQ(readFile(out), "192.168.0.5|2007|FW |\"/a b/sim20418.sim\"|$HOME;`id`|it's|");
}

TEST(RunAndWait, TheNamedEventExistsWhileWaiting)
{
    TempDir dir;
    const std::string seen = dir / "seen";
    // The real name: whatever else waits at the same time, it exists while this wait runs.
    ASSERT_EQ(qs::runAndWait("/bin/sh", { "-c", eventExistsCondition("HandleCed") + " && : > \"$0\"", seen }).outcome,
        RunOutcome::Ended);
    EXPECT_TRUE(std::filesystem::exists(seen)) << "the program did not see the event HandleCed while it ran";
}

TEST(RunAndWait, OverlappingWaitsShareTheEventAndTheLastOneRemovesIt)
{
    TempDir dir;
    // Taken once and shared, so that both threads surely wait on the same event.
    const std::string name = eventName();
    const std::string seen = dir / "seen";
    // The short wait starts first and so holds the name; the long wait's
    // program looks for the event after the short wait has ended.
    std::thread shortWait([&] {
        EXPECT_EQ(qs::runAndWait("/bin/sleep", { "0.3" }, qs::kRunAndWaitBound, name).outcome, RunOutcome::Ended);
    });
    // Lets the short wait open the event first. It then ends at about 0.3 s, while the long wait's
    // program looks at about 0.9 s, well after that.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(qs::runAndWait("/bin/sh", { "-c", "sleep 0.8; " + eventExistsCondition(name) + " && : > \"$0\"", seen },
                  qs::kRunAndWaitBound, name)
                  .outcome,
        RunOutcome::Ended);
    shortWait.join();
    EXPECT_TRUE(std::filesystem::exists(seen)) << "the first wait to end took the event from the other";
    EXPECT_FALSE(eventExists(name));
}

TEST(RunAndWait, AKilledWaitLeavesNoEventBehind)
{
    TempDir dir;
    const std::string name = eventName();
    const std::string pidFile = dir / "pid";
    // The wait runs in a child because it has to die by SIGKILL, which leaves no chance for
    // destructors or handlers. The child leaves through _exit so that it does not carry on with
    // the parent's remaining tests.
    const pid_t waiter = ::fork();
    if (waiter == 0) {
        qs::runAndWait("/bin/sh", { "-c", "echo $$ > \"$0\"; exec sleep 30", pidFile }, qs::kRunAndWaitBound, name);
        ::_exit(0);
    }
    ASSERT_GT(waiter, 0);
    const auto deadline = Clock::now() + 10s;
    // Both signs are needed: the event shows that the wait holds its name, the pid file that the
    // program was launched and can be ended below.
    while ((!eventExists(name) || readFile(pidFile).empty()) && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(eventExists(name));
    ::kill(waiter, SIGKILL);
    // Reaping the waiter makes sure it is dead before the removal is timed.
    int status = 0;
    ::waitpid(waiter, &status, 0);
    // The killed wait's watcher removes the event a moment later.
    const auto removed = Clock::now() + 10s;
    while (eventExists(name) && Clock::now() < removed)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(eventExists(name)) << "the killed wait left its event behind";
    // The launched program kept no hold on the event either; it is ended here.
    if (const std::string pid = readFile(pidFile); !pid.empty())
        ::kill(std::stoi(pid), SIGTERM);
}

TEST(RunAndWait, LeavesAProgramThatOutlivesTheBoundRunningAndReapsItLater)
{
    TempDir dir;
    const std::string pidFile = dir / "pid";
    const auto start = Clock::now();
    // exec keeps the pid the one RunAndWait launched.
    EXPECT_EQ(
        qs::runAndWait("/bin/sh", { "-c", "echo $$ > \"$0\"; exec sleep 30", pidFile }, 300ms, eventName()).outcome,
        RunOutcome::StillRunning);
    const auto took = since(start);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    EXPECT_FALSE(eventExists(eventName())) << "the program still runs, but the wait is over";

    const pid_t pid = std::stoi(readFile(pidFile));
    // Signal 0 delivers nothing; kill only checks that the process exists.
    ASSERT_EQ(::kill(pid, 0), 0) << "the program should still run";
    ::kill(pid, SIGTERM);
    // Once it ends it is reaped in the background: no zombie stays in the process table.
    const auto deadline = Clock::now() + 5s;
    // A zombie keeps its /proc entry until its parent collects it, so the entry's disappearance
    // shows the reaping and not merely the end of the program.
    while (std::filesystem::exists("/proc/" + std::to_string(pid)) && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(NamedEvent, ASignalFromOutsideEndsAWaitEarly)
{
    const std::string name = eventName();
    qs::NamedEvent event(name);
    ASSERT_TRUE(event.isOpen());
    // A new event starts unsignalled, so this wait runs into its time-out.
    EXPECT_FALSE(event.waitFor(10ms));
    ASSERT_TRUE(qs::NamedEvent::signal(name));
    ASSERT_TRUE(qs::NamedEvent::signal(name));
    const auto start = Clock::now();
    EXPECT_TRUE(event.waitFor(30s)); // returns on the signal, long before the time-out
    EXPECT_LT(since(start), 10s);
    EXPECT_FALSE(event.waitFor(10ms)) << "auto-reset: two signals before a wait wake it once";
    ASSERT_TRUE(qs::NamedEvent::signal(name));
    // Discards the signal just sent, so the wait after it times out too.
    event.reset();
    EXPECT_FALSE(event.waitFor(10ms));
}

TEST(NamedEvent, TwoHoldersShareTheEventAndTheLastOneRemovesIt)
{
    const std::string name = eventName();
    // Held by pointer so that it can be destroyed before `second`. The first.reset() below is the
    // pointer's and closes the event; it is not NamedEvent::reset(), which drops a pending signal.
    auto first = std::make_unique<qs::NamedEvent>(name);
    qs::NamedEvent second(name);
    ASSERT_TRUE(first->isOpen());
    ASSERT_TRUE(second.isOpen());
    ASSERT_TRUE(qs::NamedEvent::signal(name));
    EXPECT_TRUE(second.waitFor(10s)) << "one event for both";
    first.reset();
    EXPECT_TRUE(eventExists(name)) << "the first holder removed the event under the second";
    ASSERT_TRUE(qs::NamedEvent::signal(name));
    EXPECT_TRUE(second.waitFor(10s));
    // Signalling does not create an event: without a holder it returns false.
    EXPECT_FALSE(qs::NamedEvent::signal(name + "-nobody")) << "no one holds that name";
}

// A start of the program removes the event that a run killed together with
// its watcher left (killall -9), and only such a one.
TEST(NamedEvent, RemoveStaleTakesOnlyANameNoHolderHas)
{
    const std::string name = eventName();
    // Leaves an orphaned event behind. Parent and child both call setpgid, so the group exists
    // whichever of them runs first, and the negative pid then kills holder and watcher together.
    const auto killedWithItsWatcher = [&] {
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::setpgid(0, 0); // the watcher joins this group, and dies with it
            qs::NamedEvent event(name);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(holder, holder);
        // Gives up after 500 rounds of 10 ms, about 5 s; the checks after the call then report the
        // missing event.
        for (int i = 0; i < 500 && !eventExists(name); ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms); // the watcher forked
        ::kill(-holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        // The watcher is not this process's child, so waitpid cannot wait for it; the pause gives
        // it time to die.
        std::this_thread::sleep_for(100ms);
    };
    const auto heldHere = [&] { return std::make_unique<qs::NamedEvent>(name); };
    // This holder stays in the test's own process group, so killing it by pid spares its watcher.
    // The caller gets the pid and has to end and reap the process.
    const auto heldElsewhere = [&] {
        const pid_t holder = ::fork();
        if (holder == 0) {
            qs::NamedEvent event(name);
            ::pause();
            ::_exit(0);
        }
        for (int i = 0; i < 500 && !eventExists(name); ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms); // its lock taken
        return holder;
    };

    killedWithItsWatcher();
    ASSERT_TRUE(eventExists(name)) << "killall -9 leaves the event behind";
    EXPECT_TRUE(qs::NamedEvent::removeStale(name));
    EXPECT_FALSE(eventExists(name));
    EXPECT_FALSE(qs::NamedEvent::removeStale(name)) << "nothing left to remove";

    {
        // The block destroys `held` at its end, so the next holder starts with no event of that
        // name from this process.
        const auto held = heldHere();
        EXPECT_FALSE(qs::NamedEvent::removeStale(name));
        EXPECT_TRUE(eventExists(name));
        ASSERT_TRUE(qs::NamedEvent::signal(name));
        EXPECT_TRUE(held->waitFor(10s)) << "the live event still works";
    }
    const pid_t other = heldElsewhere();
    EXPECT_FALSE(qs::NamedEvent::removeStale(name));
    EXPECT_TRUE(eventExists(name)) << "another process holds it";
    ::kill(other, SIGTERM);
    ::waitpid(other, nullptr, 0);
    // The watcher acts after the holder's death, not during waitpid, so the removal is polled for.
    for (int i = 0; i < 500 && eventExists(name); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(eventExists(name)) << "its watcher removed it";
}

TEST(NamedEvent, IsGoneWithItsLastHolder)
{
    const std::string name = eventName();
    {
        qs::NamedEvent event(name);
        ASSERT_TRUE(event.isOpen());
        EXPECT_TRUE(eventExists(name));
    }
    EXPECT_FALSE(eventExists(name));
}

} // namespace
