#pragma once
// A new file in a folder that nobody sees until it is whole: an unnamed file (O_TMPFILE), or
// where the file system refuses those, a hidden temporary name. It gets its real name only
// when the writer links it into place, never replacing anything there; until then a kill
// leaves nothing under a real name, and dropping the object takes the hidden name away.
#include <QString>
#include <string>

#include "platform/Path.h"

namespace platform {

class PendingFile {
public:
    // In folder, for writing (O_RDWR), mode 0666 under the umask as any new file gets; tag
    // ends the hidden name ("corvzip"). Valid() is false with *err set when it cannot be made.
    static PendingFile Create(const QString& folder, const char* tag, int* err);
    PendingFile() = default;
    PendingFile(PendingFile&&) = default;
    PendingFile& operator=(PendingFile&&) = delete;
    ~PendingFile();
    bool Valid() const { return fd_.valid(); }
    int Fd() const { return fd_.get(); }
    // Gives the file its name (encoded, in the same folder) without replacing anything and
    // closes it: 0 or an errno (EEXIST: taken, and the file stays pending for another name;
    // a failed close takes the name away again).
    int LinkAs(const std::string& name);

private:
    UniqueFd dir_;
    UniqueFd fd_;
    std::string tempName_;
};

} // namespace platform
