#pragma once

#include <chrono>
#include <semaphore.h>
#include <string>
#include <sys/types.h>

namespace qs {

// An auto-reset event that other processes can signal by name: a POSIX named
// semaphore ("/dev/shm/sem.<name>").
//
// Every holder keeps a shared lock on the semaphore's file, and the name is
// removed when its last holder goes, so two waits that overlap share one
// event and neither removes it under the other. A holder removes the name as
// it ends; a holder that is killed cannot, so a small watcher process that
// ends with its holder does it then.
class NamedEvent {
public:
    explicit NamedEvent(std::string name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // True when the semaphore could be opened.
    bool isOpen() const { return m_semaphore != SEM_FAILED; }

    // Clears pending signals.
    void reset();

    // Waits until the event is signalled or `timeout` passes; true when
    // signalled. Without a semaphore it simply sleeps.
    bool waitFor(std::chrono::milliseconds timeout);

    // Signals the event of that name, when it exists; for other processes
    // and tests.
    static bool signal(const std::string& name);

    // Whether an event of that name exists.
    static bool exists(const std::string& name);

    // Removes the name when no holder has it: what a holder left that was
    // killed together with its watcher (killall -9). For the program's start,
    // so that a stale event never outlives the run that made it. A name that
    // a live holder has stays. True when a stale name was removed.
    static bool removeStale(const std::string& name);

private:
    void open();
    void startWatcher();

    std::string m_name;
    sem_t* m_semaphore = SEM_FAILED;
    int m_holderLock = -1; // a shared lock on the semaphore's file
    int m_holderAlive = -1; // the watcher sees end of file when this closes
    pid_t m_watcher = -1;
};

} // namespace qs
