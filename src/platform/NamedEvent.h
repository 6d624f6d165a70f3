#pragma once

#include <chrono>
#include <semaphore.h>
#include <string>

namespace qs {

// An auto-reset event that other processes can open by name: a POSIX named
// semaphore. The name exists from construction to destruction of the object
// that created it.
class NamedEvent {
public:
    explicit NamedEvent(const std::string& name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // False when the system refused the semaphore; waits then simply sleep.
    bool isValid() const { return m_semaphore != SEM_FAILED; }

    // Clears a pending signal.
    void reset();

    // Waits until the event is signalled or `timeout` passes; true when signalled.
    bool waitFor(std::chrono::milliseconds timeout);

    // Signals the event of that name, if it exists; for other processes and tests.
    static bool signal(const std::string& name);

    // The semaphore name for an event name ("HandleCed" -> "/HandleCed").
    static std::string semaphoreName(const std::string& name);

private:
    std::string m_name;
    sem_t* m_semaphore = SEM_FAILED;
};

} // namespace qs
