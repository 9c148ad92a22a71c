#pragma once
// SHA-256 of a regular file, read in 1 MiB pieces through OpenRegularFile.
#include <QString>
#include <optional>
#include <stop_token>

namespace platform {

enum class DigestStatus { Ok, Cancelled, Failed };

struct DigestResult {
    DigestStatus status = DigestStatus::Failed;
    QString hex;  // 64 lower-case hexadecimal digits when Ok
    int error = 0; // errno of a failed open or read
};

// The token is checked after every read, so a cancelled digest of a large file ends quickly.
DigestResult Sha256OfFile(const QString& path, const std::stop_token& token = {});
// Digest of bytes in memory, as lower-case hex.
QString Sha256Hex(const QByteArray& data);

} // namespace platform
