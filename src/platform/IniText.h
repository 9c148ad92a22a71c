#pragma once
// The settings file's text: QSettings' INI format, so a file written by an earlier version
// reads the same and one we write reads back in QSettings. We write and read it ourselves:
// QSettings waits for the disk (fsync) on every save, and opens files only by a path in
// UTF-8, which a config folder need not be.
#include <QByteArray>
#include <QVariantMap>

namespace platform {

// Every key in the [General] section, escaped as QSettings escapes keys. A QByteArray value
// is written as "@ByteArray(...)"; any other value as its text, escaped and quoted as
// QSettings writes strings, so it reads back as that text.
QByteArray IniText(const QVariantMap& values);

// The values of an INI text as QSettings reads them: keys of [General] as they are, those
// of another section as "section/key"; each value a QString, a QStringList (unquoted
// commas), a QByteArray ("@ByteArray(...)") or what another "@Type(...)" form holds. A line
// that is not "key=value" is skipped.
QVariantMap ParseIniText(const QByteArray& text);

} // namespace platform
