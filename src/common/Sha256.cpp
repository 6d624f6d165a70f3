#include "common/Sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

namespace qs {
namespace {

#define QS_SHA256_TEXT(x) #x
#define QS_SHA256_NUMBER_TEXT(x) QS_SHA256_TEXT(x)
// The library of the OpenSSL release the headers come from: libcrypto.so.3.
constexpr const char* kLibrary = "libcrypto.so." QS_SHA256_NUMBER_TEXT(OPENSSL_SHLIB_VERSION);
#undef QS_SHA256_NUMBER_TEXT
#undef QS_SHA256_TEXT

// The two functions a digest needs, with the types OpenSSL's headers declare.
struct Crypto {
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    ErrorText error;
};

template <typename Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

Crypto loadCrypto()
{
    Crypto crypto;
    // Never closed: a program that hashed once is likely to hash again.
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library || !resolve(library, "EVP_Digest", crypto.digest) || !resolve(library, "EVP_sha256", crypto.sha256)) {
        const char* reason = ::dlerror();
        crypto.error = std::string("SHA-256 digests need OpenSSL's library ") + kLibrary
            + ", which cannot be loaded: " + (reason ? reason : "unknown reason") + ".";
    }
    return crypto;
}

} // namespace

ErrorText sha256Hex(std::string_view bytes, std::string& hex)
{
    hex.clear();
    // Loaded once, by whichever thread hashes first.
    static const Crypto crypto = loadCrypto();
    if (crypto.error)
        return crypto.error;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (crypto.digest(bytes.data(), bytes.size(), digest, &length, crypto.sha256(), nullptr) != 1)
        return std::string("OpenSSL could not compute a SHA-256 digest.");
    static const char digits[] = "0123456789abcdef";
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return std::nullopt;
}

} // namespace qs
