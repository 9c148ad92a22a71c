#pragma once
// Reading and writing whole pictures: the conversion commands and the pixel size shown in
// Get Info. Every read goes through OpenRegularFile; HEIC and AVIF are decoded with libheif
// (loaded when first needed),
// everything else with Qt's image readers. Safe on any thread.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

#include "platform/Path.h"

class QFile;

namespace platform {

// Hands an opened descriptor to a QFile, which then owns it; no path is involved.
std::unique_ptr<QFile> FileOnDescriptor(UniqueFd fd);
// True when the first 12 bytes name a HEIF brand libheif reads (HEIC, HEIF, AVIF).
bool IsHeifHeader(const QByteArray& head);

// The whole content of a regular file; nullopt (with *err) when it cannot be opened or read.
std::optional<QByteArray> ReadWholeFile(const QString& path, int* err = nullptr);

// The first picture in data, upright (an orientation tag is applied, since it is not carried
// over into a converted file). Null when data holds no picture a reader understands; *why
// then says so when the reason is more than that (the HEIF library could not be loaded).
QImage DecodeImage(const QByteArray& data, QString* why = nullptr);

// Width and height in pixels as the file's header states them, without decoding the pixels.
std::optional<QSize> PixelSize(const QString& path);

// "jpg" with quality 0..100, or "png" (quality ignored). Empty when encoding failed.
QByteArray EncodeImage(const QImage& image, const char* format, int quality = -1);

// Creates path as a new file holding data, seen under its name only once whole (an unnamed
// file linked into place, never replacing anything there, not even a link). On failure
// returns false with *err (EEXIST when the name is taken) and leaves nothing behind.
bool WriteNewFile(const QString& path, const QByteArray& data, int* err = nullptr);

} // namespace platform
