#pragma once

#include <chrono>
#include <string>

namespace qs {

// An auto-reset event that other processes can signal by name: a Unix
// datagram socket bound to the name in the abstract namespace (shown as
// "@name" in /proc/net/unix). The kernel removes such a name with the last
// descriptor, so a waiter that is killed leaves nothing behind.
//
// Only one socket can hold a name. When two waits overlap, the second one
// finds the name taken and takes it over as soon as the first lets it go, so
// the name exists while either waits and neither removes the other's.
class NamedEvent {
public:
    explicit NamedEvent(std::string name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // True while this object holds the name.
    bool holdsName() const { return m_socket >= 0; }

    // Clears pending signals.
    void reset();

    // Waits until the event is signalled or `timeout` passes; true when
    // signalled. Without the name (another wait holds it) it tries to take
    // it first, and otherwise simply sleeps.
    bool waitFor(std::chrono::milliseconds timeout);

    // Signals the event of that name, if someone holds it; for other
    // processes and tests.
    static bool signal(const std::string& name);

private:
    bool claimName();
    void drain();

    std::string m_name;
    int m_socket = -1;
};

} // namespace qs
