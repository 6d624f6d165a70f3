#pragma once

#include "common/Error.h"
#include "common/Expected.h"

#include <string>
#include <string_view>

namespace qs {

// A SHA-256 digest taken piece by piece, so that a large file is hashed
// without being held. OpenSSL's libcrypto computes it; the library is loaded
// by the first digest, not at the program's start, so that a run that hashes
// nothing (qs20418-image compose, say) does not pay for loading it.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    // The digest of what was added as 64 lower-case hexadecimal digits. The
    // error names the library when it cannot be loaded.
    Expected<std::string> finish();

private:
    void* m_context = nullptr; // OpenSSL's EVP_MD_CTX
    ErrorText m_error;
};

// The digest of `bytes`, as Sha256 gives it.
Expected<std::string> sha256Hex(std::string_view bytes);

} // namespace qs
