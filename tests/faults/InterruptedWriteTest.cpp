// A save killed at any moment leaves the old or the new complete document,
// never a torn one: a child process saves two offset maps in turn, and is
// killed at a random moment, round after round.
#include "offsets/OffsetMap.h"

#include "ProjectBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qs::test::readFile;
using qs::test::TempDir;

// Large enough that a kill often lands inside a write.
qs::OffsetMap mapOf(const char* mnemonic)
{
    using qs::test::Texts;
    return qs::OffsetMap(4, qs::test::slaveOffsets(0, Texts(4000, qs::kOffsetNone), {}, Texts(4000, mnemonic)));
}

TEST(InterruptedWrite, AKilledSaveLeavesTheOldOrTheNewDocument)
{
    TempDir dir;
    const std::string path = dir / "DefOffset.xml";
    const qs::OffsetMap maps[] = { mapOf("first"), mapOf("second") };
    std::string documents[2];
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(qs::saveOffsets(path, maps[i]));
        documents[i] = readFile(path);
    }
    // Kills fall within about two saves (slower under the sanitizers).
    const auto saveTime
        = std::chrono::duration_cast<std::chrono::microseconds>((std::chrono::steady_clock::now() - started) / 2);
    const auto window = static_cast<std::uint64_t>(saveTime.count()) * 2 + 1;
    ASSERT_NE(documents[0], documents[1]);

    std::mt19937 random(20418);
    std::set<std::string> temporariesSeen;
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Says when the first save is done, so that the kill is timed
            // from the saving loop, not from the start of the process.
            qs::saveOffsets(path, maps[0]);
            const char done = 1;
            [[maybe_unused]] const auto written = ::write(ready[1], &done, 1);
            for (int i = 1;; ++i)
                qs::saveOffsets(path, maps[i % 2]);
        }
        ::close(ready[1]);
        char done = 0;
        ASSERT_EQ(::read(ready[0], &done, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child ended on its own";

        const std::string now = readFile(path);
        ASSERT_TRUE(now == documents[0] || now == documents[1])
            << "round " << round << ": a torn file of " << now.size() << " bytes";
        for (const auto& entry : fs::directory_iterator(dir.path()))
            temporariesSeen.insert(entry.path().filename().string());
    }
    // What the kills left behind goes with the next save.
    ASSERT_FALSE(qs::saveOffsets(path, maps[0]));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // Temporary files seen between rounds show that kills landed inside saves.
    EXPECT_GT(temporariesSeen.size(), 1u) << "no kill landed inside a save";
}

} // namespace
