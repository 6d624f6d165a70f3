#include "platform/NamedEvent.h"
#include "platform/RunAndWait.h"

#include "TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace qs {
namespace {

using namespace std::chrono_literals;

// Every holder of the event keeps a shared lock on its file.
bool heldByALiveWait(const std::string& name)
{
    const int fd = ::open(("/dev/shm/sem." + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A run killed together with its watcher (killall -9) leaves the wait event
// with no holder; the next start of the program removes it, not only the
// next update.
TEST(ProgramStart, RemovesAStaleWaitEvent)
{
    // The name is the machine's: a wait of another test or program may hold
    // it for a while.
    const std::string name = kRunAndWaitEventName;
    for (int i = 0; i < 500 && heldByALiveWait(name); ++i)
        std::this_thread::sleep_for(10ms);
    if (heldByALiveWait(name))
        GTEST_SKIP() << "a live wait holds " << name << " now";
    sem_t* left = ::sem_open(("/" + name).c_str(), O_CREAT, 0600, 0U);
    ASSERT_NE(left, SEM_FAILED);
    ::sem_close(left);
    ASSERT_TRUE(NamedEvent::exists(name));

    test::TempDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(
        QStringLiteral(QS_PROGRAM), { QStringLiteral("--workspace"), QString::fromStdString(dir / "workspace") });
    ASSERT_TRUE(program.waitForStarted());
    for (int i = 0; i < 2000 && NamedEvent::exists(name); ++i)
        std::this_thread::sleep_for(10ms);
    const bool removed = !NamedEvent::exists(name);
    program.kill();
    program.waitForFinished();
    NamedEvent::removeStale(name);
    EXPECT_TRUE(removed) << "the start left the stale event in place";
}

} // namespace
} // namespace qs
