#pragma once

#include "common/Error.h"

#include <string>
#include <string_view>

namespace qs {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits, into
// `hex` (left empty on an error). OpenSSL's libcrypto computes it; the
// library is loaded on the first call, not at the program's start, so that
// a run that hashes nothing (qs20418-image compose, say) does not pay for
// loading it. The error names the library when it cannot be loaded.
ErrorText sha256Hex(std::string_view bytes, std::string& hex);

} // namespace qs
