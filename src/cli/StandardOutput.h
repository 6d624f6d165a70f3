#pragma once

#include <array>
#include <streambuf>
#include <string>
#include <string_view>

namespace qs {

// Standard output as the tool writes it: buffered onto a file descriptor,
// keeping the reason of the first write that failed, so that a full disk, a
// closed output or a vanished reader is told and never taken for success.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd);

    // The errno of the first write that failed; 0 while none has.
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool writeBuffered();

    int m_fd;
    int m_error = 0;
    // Not cleared: only the bytes written are touched, so a run that writes
    // little never brings the whole buffer into memory.
    std::array<char, 1 << 16> m_buffer;
};

// A text for the terminal: its lines as xml::shownText() shows a message,
// so that no name from a file or the command line brings a control
// character or bytes that are not UTF-8 there.
std::string terminalText(std::string_view text);

// Gives each of the standard descriptors 0, 1 and 2 that is closed a
// descriptor onto /dev/null (standard output one that cannot be written), so
// that no file the tool opens takes its number and receives what was meant
// for standard output, and a write there fails as it should.
void occupyClosedStandardDescriptors();

} // namespace qs
