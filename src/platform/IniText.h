#pragma once
// The settings file's text: QSettings' INI format, so a file written by an earlier version
// reads the same and one we write reads back in QSettings. We write it ourselves because
// QSettings waits for the disk (fsync) on every save.
#include <QByteArray>
#include <QVariantMap>

namespace platform {

// Every key in the [General] section, escaped as QSettings escapes keys. A QByteArray value
// is written as "@ByteArray(...)"; any other value as its text, escaped and quoted as
// QSettings writes strings, so it reads back as that text.
QByteArray IniText(const QVariantMap& values);

} // namespace platform
