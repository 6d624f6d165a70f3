#include "platform/NamedEvent.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <thread>

namespace qs {

NamedEvent::NamedEvent(const std::string& name)
    : m_name(semaphoreName(name))
{
    m_semaphore = ::sem_open(m_name.c_str(), O_CREAT, 0600, 0U);
}

NamedEvent::~NamedEvent()
{
    if (isValid()) {
        ::sem_close(m_semaphore);
        ::sem_unlink(m_name.c_str());
    }
}

void NamedEvent::reset()
{
    if (!isValid())
        return;
    while (::sem_trywait(m_semaphore) == 0) {
    }
}

bool NamedEvent::waitFor(std::chrono::milliseconds timeout)
{
    if (!isValid()) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    timespec deadline {};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto total = std::chrono::nanoseconds(timeout).count() + deadline.tv_nsec;
    deadline.tv_sec += static_cast<time_t>(total / 1000000000);
    deadline.tv_nsec = static_cast<long>(total % 1000000000);
    for (;;) {
        if (::sem_clockwait(m_semaphore, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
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

std::string NamedEvent::semaphoreName(const std::string& name)
{
    return "/" + name;
}

} // namespace qs
