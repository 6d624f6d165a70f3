/*
 * Collects output in a fixed buffer and hands it to a descriptor when the buffer fills or the
 * stream is flushed, so error() is conclusive only after a flush. Two helpers clean text for the
 * terminal and fill closed standard descriptors.
 */
#include "cli/StandardOutput.h"

#include "common/XmlEncoding.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qs {

DescriptorOutput::DescriptorOutput(int fd)
    : m_fd(fd)
{
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

bool DescriptorOutput::writeBuffered()
{
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    // Resetting moves only the pointers, so `data` stays valid; overflow() gets room, and after an
    // error pending bytes are dropped, not retried.
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    while (left > 0 && m_error == 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so EIO keeps the error non-zero.
            m_error = written < 0 ? errno : EIO;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return m_error == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c)
{
    if (!writeBuffered())
        return traits_type::eof();
    // An eof argument asks for a flush only, with no character to store.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorOutput::sync()
{
    return writeBuffered() ? 0 : -1;
}

std::string terminalText(std::string_view text)
{
    return xml::shownTextKeeping(text, "\n");
}

void occupyClosedStandardDescriptors()
{
    // In order, so that open() gives each the lowest free number: its own.
    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

} // namespace qs
