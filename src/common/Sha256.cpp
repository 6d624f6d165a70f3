/*
 * Computes SHA-256 digests with OpenSSL, looked up at run time through dlopen. The first digest
 * loads the library and fills a table of function pointers that later ones share. A digest runs
 * from the constructor through add to finish; the first error is kept in m_error, makes later
 * steps do nothing and is reported by finish.
 */
#include "common/Sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

namespace qs {
namespace {

// Two steps are needed because # does not expand its argument: the outer macro expands the version
// first, so the text holds its number and not the macro's name.
#define QS_SHA256_TEXT(x) #x
#define QS_SHA256_NUMBER_TEXT(x) QS_SHA256_TEXT(x)
// The library of the OpenSSL release the headers come from: libcrypto.so.3.
constexpr const char* kLibrary = "libcrypto.so." QS_SHA256_NUMBER_TEXT(OPENSSL_SHLIB_VERSION);
#undef QS_SHA256_NUMBER_TEXT
#undef QS_SHA256_TEXT

// The functions a digest needs, with the types OpenSSL's headers declare.
struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    // Set when loading failed; some pointers may then be null and must not be called.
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
    // The chain stops at the first failure, so dlerror describes that one.
    if (!library || !resolve(library, "EVP_MD_CTX_new", crypto.newContext)
        || !resolve(library, "EVP_MD_CTX_free", crypto.freeContext)
        || !resolve(library, "EVP_DigestInit_ex", crypto.init) || !resolve(library, "EVP_DigestUpdate", crypto.update)
        || !resolve(library, "EVP_DigestFinal_ex", crypto.final) || !resolve(library, "EVP_sha256", crypto.sha256)) {
        const char* reason = ::dlerror();
        crypto.error = std::string("SHA-256 digests need OpenSSL's library ") + kLibrary
            + ", which cannot be loaded: " + (reason ? reason : "unknown reason") + ".";
    }
    return crypto;
}

// A failed load is kept as well, so later digests report the same error without trying again.
const Crypto& crypto()
{
    // Loaded once, by whichever thread hashes first.
    static const Crypto loaded = loadCrypto();
    return loaded;
}

const ErrorText kDigestFailed = std::string("OpenSSL could not compute a SHA-256 digest.");

} // namespace

Sha256::Sha256()
{
    const Crypto& c = crypto();
    if (c.error) {
        m_error = c.error;
        return;
    }
    auto* context = c.newContext();
    // Stored before init is checked, so the destructor frees the context even when init fails.
    m_context = context;
    if (context == nullptr || c.init(context, c.sha256(), nullptr) != 1)
        m_error = kDigestFailed;
}

Sha256::~Sha256()
{
    // A context exists only if the library was loaded, so freeContext is set here.
    if (m_context != nullptr)
        crypto().freeContext(static_cast<EVP_MD_CTX*>(m_context));
}

void Sha256::add(std::string_view bytes)
{
    // The m_error test must come first, as update may be null when loading failed.
    if (!m_error && crypto().update(static_cast<EVP_MD_CTX*>(m_context), bytes.data(), bytes.size()) != 1)
        m_error = kDigestFailed;
}

Expected<std::string> Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_error && crypto().final(static_cast<EVP_MD_CTX*>(m_context), digest, &length) != 1)
        m_error = kDigestFailed;
    if (m_error)
        return failure(*m_error);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // SHA-256 yields 32 bytes, hence 64 hex digits.
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

Expected<std::string> sha256Hex(std::string_view bytes)
{
    Sha256 digest;
    digest.add(bytes);
    return digest.finish();
}

} // namespace qs
