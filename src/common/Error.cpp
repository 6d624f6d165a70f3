#include "common/Error.h"

namespace qs {

std::string unhandledErrorText(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

} // namespace qs
