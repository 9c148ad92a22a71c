/*
 * Makes a pending file in an opened folder, names it in LinkAs and removes a still-hidden name
 * when the object goes; tempName_ ties these three together.
 */
#include "platform/PendingFile.h"

#include "platform/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

PendingFile PendingFile::Create(const QString& folder, const char* tag, int* err) {
    PendingFile f;
    f.dir_ = OpenDirectory(folder, err);
    if (!f.dir_.valid()) return f;
    f.fd_ = UniqueFd(OpenPendingFile(f.dir_.get(), O_RDWR, 0666, tag, false, &f.tempName_));
    if (!f.fd_.valid() && err) *err = errno;
    return f;
}

PendingFile::~PendingFile() {
    if (!tempName_.empty() && ::unlinkat(dir_.get(), tempName_.c_str(), 0) != 0)
        Log(QStringLiteral("Could not remove ") + DecodePath(tempName_) + QStringLiteral(": ") + ErrorText(errno));
}

int PendingFile::LinkAs(const std::string& name) {
    const int err = NamePending(fd_.get(), dir_.get(), tempName_, name);
    if (err) return err;
    // Cleared before the close, so the destructor never unlinks anything once the file has its
    // real name, even when that close then fails.
    tempName_.clear();
    // A late write error (a network volume) shows only here: the file is not trusted then.
    if (::close(fd_.release()) == 0) return 0;
    const int closeErr = errno;
    ::unlinkat(dir_.get(), name.c_str(), 0);
    return closeErr;
}

} // namespace platform
