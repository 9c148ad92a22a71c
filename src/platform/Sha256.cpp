#include "platform/Sha256.h"

#include "platform/Path.h"

#include <QByteArray>
#include <cerrno>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
constexpr size_t kReadSize = 1024 * 1024;

using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

MdContext NewContext() {
    MdContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
    return ctx;
}

QString Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
} // namespace

DigestResult Sha256OfFile(const QString& path, const std::stop_token& token) {
    DigestResult result;
    UniqueFd fd = OpenRegularFile(path, &result.error);
    if (!fd.valid()) return result;
    MdContext ctx = NewContext();
    if (!ctx) return result;
    std::vector<char> buffer(kReadSize);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            return result;
        }
        if (token.stop_requested()) {
            result.status = DigestStatus::Cancelled;
            return result;
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n)) != 1) return result;
    }
    result.hex = Finish(ctx.get());
    if (!result.hex.isEmpty()) result.status = DigestStatus::Ok;
    return result;
}

QString Sha256Hex(const QByteArray& data) {
    MdContext ctx = NewContext();
    if (!ctx || EVP_DigestUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1) return {};
    return Finish(ctx.get());
}

} // namespace platform
