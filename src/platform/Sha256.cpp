/*
 * Computes SHA-256 as lower-case hex, of a regular file read in 1 MiB chunks or of bytes in
 * memory, through EVP functions looked up in libcrypto at run time. LoadCrypto resolves the
 * library once and caches the outcome, failure included. Both entry points share NewContext and
 * Finish. Failures give an empty string or a Failed result, with errno only for open and read
 * errors.
 */
#include "platform/Sha256.h"

#include "platform/Log.h"
#include "platform/Path.h"

#include <QByteArray>
#include <cerrno>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
constexpr size_t kReadSize = 1024 * 1024;

// libcrypto is opened the first time a digest is asked for: loading it at start would delay
// every window for a command few sessions use.
#define CORVALUME_CRYPTO_FUNCTIONS(X) \
    X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_sha256) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex)

struct Crypto {
#define CORVALUME_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    CORVALUME_CRYPTO_FUNCTIONS(CORVALUME_CRYPTO_MEMBER)
#undef CORVALUME_CRYPTO_MEMBER
};

// The library's name as the loader knows it (its soname), as linking against it would record.
constexpr const char* kCryptoLibrary = "libcrypto.so.3";

const Crypto* LoadCrypto() {
    // Initialised once, thread-safely under the rules for function-local statics. A failed load is
    // cached as nullopt, so later calls neither retry nor log again.
    static const std::optional<Crypto> loaded = []() -> std::optional<Crypto> {
        void* handle = ::dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            Log(QStringLiteral("SHA-256 needs %1, which could not be loaded: %2").arg(QLatin1String(kCryptoLibrary), QString::fromLocal8Bit(::dlerror())));
            return std::nullopt;
        }
        Crypto crypto;
        bool complete = true;
// The dlsym call sits on the left of the &&, so every name is looked up. complete stays false once
// any lookup returns null.
#define CORVALUME_CRYPTO_RESOLVE(name) \
    complete = (crypto.name = reinterpret_cast<decltype(crypto.name)>(::dlsym(handle, #name))) != nullptr && complete;
        CORVALUME_CRYPTO_FUNCTIONS(CORVALUME_CRYPTO_RESOLVE)
#undef CORVALUME_CRYPTO_RESOLVE
        if (!complete) {
            Log(QStringLiteral("SHA-256: %1 lacks an EVP function").arg(QLatin1String(kCryptoLibrary)));
            return std::nullopt;
        }
        return crypto;
    }();
    return loaded ? &*loaded : nullptr;
}

using MdContext = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

MdContext NewContext(const Crypto& crypto) {
    MdContext ctx(crypto.EVP_MD_CTX_new(), crypto.EVP_MD_CTX_free);
    // A context that fails to initialise for SHA-256 is freed and returned as null, so callers
    // test one pointer.
    if (ctx && crypto.EVP_DigestInit_ex(ctx.get(), crypto.EVP_sha256(), nullptr) != 1) ctx.reset();
    return ctx;
}

QString Finish(const Crypto& crypto, EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (crypto.EVP_DigestFinal_ex(ctx, digest, &length) != 1) return {};
    // For SHA-256, length is 32, which gives 64 hex digits. An empty string signals failure to the
    // callers.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
} // namespace

DigestResult Sha256OfFile(const QString& path, const std::stop_token& token) {
    DigestResult result;
    UniqueFd fd = OpenRegularFile(path, &result.error);
    if (!fd.valid()) return result;
    const Crypto* crypto = LoadCrypto();
    if (!crypto) return result;
    MdContext ctx = NewContext(*crypto);
    if (!ctx) return result;
    std::vector<char> buffer(kReadSize);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            return result;
        }
        // Checked after every read, including the final zero-length one, so a stop during the last
        // read still reports Cancelled rather than Ok.
        if (token.stop_requested()) {
            result.status = DigestStatus::Cancelled;
            return result;
        }
        if (n == 0) break;
        // An update failure returns Failed with error still 0, unlike a failed read.
        if (crypto->EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n)) != 1) return result;
    }
    result.hex = Finish(*crypto, ctx.get());
    if (!result.hex.isEmpty()) result.status = DigestStatus::Ok;
    return result;
}

QString Sha256Hex(const QByteArray& data) {
    const Crypto* crypto = LoadCrypto();
    if (!crypto) return {};
    MdContext ctx = NewContext(*crypto);
    if (!ctx || crypto->EVP_DigestUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1) return {};
    return Finish(*crypto, ctx.get());
}

} // namespace platform
