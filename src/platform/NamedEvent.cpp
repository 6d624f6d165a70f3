#include "platform/NamedEvent.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qs {
namespace {

std::string semaphoreName(const std::string& name)
{
    return "/" + name;
}

// Where glibc keeps a named semaphore.
std::string semaphoreFile(const std::string& name)
{
    return "/dev/shm/sem." + name;
}

bool sameFile(int fd, const std::string& path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

// The watcher's whole life, in a forked child of a program that has threads:
// only calls that are safe there. It waits for its holder to go (end of file
// on the pipe), then removes the name when no other holder has it locked.
// A process that ends closes its descriptors one by one, so the holder's
// lock may outlive its end of the pipe by a moment: the lock is tried again
// for a while before another holder is taken to have it.
[[noreturn]] void watch(int holderAlive, const char* file)
{
    char done = 0;
    ssize_t got = 0;
    while ((got = ::read(holderAlive, &done, 1)) < 0 && errno == EINTR) { }
    if (got > 0)
        ::_exit(0); // the holder ended normally and saw to the name itself
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ::_exit(0);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Only the name of the semaphore that was watched: a holder that
            // came later may have made a new one under the same name.
            struct stat locked { };
            struct stat named { };
            if (::fstat(fd, &locked) == 0 && ::stat(file, &named) == 0 && locked.st_dev == named.st_dev
                && locked.st_ino == named.st_ino)
                ::unlink(file);
            ::_exit(0);
        }
        const timespec pause { 0, 5000000 }; // 5 ms
        ::nanosleep(&pause, nullptr);
    }
    ::_exit(0);
}

} // namespace

NamedEvent::NamedEvent(std::string name)
    : m_name(std::move(name))
{
    open();
    if (isOpen())
        startWatcher();
}

NamedEvent::~NamedEvent()
{
    // The last holder removes the name itself; while another holds it, it
    // stays for them.
    const std::string file = semaphoreFile(m_name);
    if (m_holderLock >= 0 && ::flock(m_holderLock, LOCK_EX | LOCK_NB) == 0 && sameFile(m_holderLock, file))
        ::unlink(file.c_str());
    if (m_holderAlive >= 0) {
        const char done = 1;
        while (::write(m_holderAlive, &done, 1) < 0 && errno == EINTR) { }
        ::close(m_holderAlive);
    }
    if (m_semaphore != SEM_FAILED)
        ::sem_close(m_semaphore);
    if (m_holderLock >= 0)
        ::close(m_holderLock);
    if (m_watcher > 0) {
        while (::waitpid(m_watcher, nullptr, 0) < 0 && errno == EINTR) { }
    }
}

void NamedEvent::open()
{
    const std::string file = semaphoreFile(m_name);
    // A holder that is just going may remove the name between our opening
    // and our lock; then the lock is on a file without a name: start again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        sem_t* semaphore = ::sem_open(semaphoreName(m_name).c_str(), O_CREAT, 0600, 0U);
        if (semaphore == SEM_FAILED)
            return;
        const int lock = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_SH) == 0 && sameFile(lock, file)) {
            m_semaphore = semaphore;
            m_holderLock = lock;
            return;
        }
        if (lock >= 0)
            ::close(lock);
        ::sem_close(semaphore);
    }
}

void NamedEvent::startWatcher()
{
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0)
        return;
    const std::string file = semaphoreFile(m_name);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the pipe stays open: a copy of the holder's lock would keep the
        // lock alive after the holder has gone, and a copy of another holder's
        // pipe would keep that holder's watcher waiting.
        if (alive[0] != 3 && ::dup2(alive[0], 3) < 0)
            ::_exit(1);
        ::close_range(4, ~0U, 0);
        watch(3, file.c_str());
    }
    ::close(alive[0]);
    if (child < 0) {
        ::close(alive[1]);
        return;
    }
    m_holderAlive = alive[1];
    m_watcher = child;
}

void NamedEvent::reset()
{
    if (!isOpen())
        return;
    while (::sem_trywait(m_semaphore) == 0) { }
}

bool NamedEvent::waitFor(std::chrono::milliseconds timeout)
{
    if (!isOpen()) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    timespec deadline {};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto total = std::chrono::nanoseconds(timeout).count() + deadline.tv_nsec;
    deadline.tv_sec += static_cast<time_t>(total / 1000000000);
    deadline.tv_nsec = static_cast<long>(total % 1000000000);
    for (;;) {
        if (::sem_clockwait(m_semaphore, CLOCK_MONOTONIC, &deadline) == 0) {
            reset(); // auto-reset: any number of signals wakes one wait
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

bool NamedEvent::signal(const std::string& name)
{
    sem_t* semaphore = ::sem_open(semaphoreName(name).c_str(), 0);
    if (semaphore == SEM_FAILED)
        return false;
    const bool posted = ::sem_post(semaphore) == 0;
    ::sem_close(semaphore);
    return posted;
}

bool NamedEvent::exists(const std::string& name)
{
    return ::access(semaphoreFile(name).c_str(), F_OK) == 0;
}

bool NamedEvent::removeStale(const std::string& name)
{
    // Every holder keeps a shared lock: an exclusive one is had only when
    // none is left. A holder that comes meanwhile waits for this lock, then
    // finds the name gone and makes a new event (see open()).
    const std::string file = semaphoreFile(name);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, file) && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

} // namespace qs
