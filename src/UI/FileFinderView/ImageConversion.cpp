// Converting selected pictures to JPEG or PNG beside their sources (or into the other pane).
#include "UI/FileFinderView/FileFinderView.h"

#include "UI/FileFinderView/FsNode.h"
#include "platform/Dispatch.h"
#include "platform/ImageIO.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <QImageReader>
#include <QPainter>
#include <cerrno>
#include <cmath>

// Extensions shown here may be converted to JPEG. PNG is in this list but not in the PNG list, so
// PNG files are only offered JPEG conversion.
const QStringList FileFinderView::JpgSourceExtensions = {QStringLiteral(".heic"), QStringLiteral(".webp"), QStringLiteral(".avif"),
                                                         QStringLiteral(".png")};
const QStringList FileFinderView::PngSourceExtensions = {QStringLiteral(".avif"), QStringLiteral(".webp"), QStringLiteral(".heic")};

namespace {

// Qt refuses to decode more than 128 MB by default, which stops a 33-megapixel photo. The
// limit is process-wide; thumbnails and previews stay small by decoding at a reduced size.
constexpr int kImageAllocationLimitMb = 1024;
// Runs the setter once, while this file's statics are initialised; the bool only exists to run it.
const bool kAllocationLimitRaised = [] {
    QImageReader::setAllocationLimit(kImageAllocationLimitMb);
    return true;
}();

// Any other identifier gives null, and ConvertFiles then records a failure for every file.
const char* FormatFor(const QString& typeIdentifier) {
    return typeIdentifier == u"public.jpeg" ? "jpg" : typeIdentifier == u"public.png" ? "png" : nullptr;
}

// Case-insensitive reservations of one run; other runs are seen only through the disk.
class TargetNames {
public:
    TargetNames(QString extension) : extension_(std::move(extension)) {}
    // "base.ext", else "base 2.ext", "base 3.ext", ...: the first name neither on disk (a
    // dangling link counts as taken) nor chosen earlier in this run.
    QString Next(const QString& folder, const QString& base) {
        // Reserving a name before the disk check means no name is handed out twice in a run, so
        // after EEXIST the retry in ConvertFiles moves on. Example: with "a.jpg" on disk, n=1
        // reserves and rejects "a.jpg", then n=2 returns "a 2.jpg". Keys are uppercased, so
        // "A.JPG" and "a.jpg" collide.
        for (int n = 1;; ++n) {
            const QString name = platform::FitName(base, n == 1 ? extension_ : u' ' + QString::number(n) + extension_);
            const QString path = platform::JoinPath(folder, name);
            const QString key = platform::ToUpperOrdinal(path);
            if (reserved_.contains(key)) continue;
            reserved_.insert(key);
            if (!platform::Stat(path, false)) return path;
        }
    }

private:
    QString extension_;
    QSet<QString> reserved_;
};

// An err of zero means no error text is known, so only the name is listed.
QString FailureLine(const QString& name, int err) {
    return err ? name + QStringLiteral(": ") + platform::ErrorText(err) : name;
}

} // namespace

// Entries without an extension never match; otherwise the comparison ignores case.
bool FileFinderView::HasExtensionIn(const FileEntry& entry, const QStringList& extensions) {
    const QStringView ext = entry.Extension();
    if (ext.isEmpty()) return false;
    for (const QString& e : extensions)
        if (platform::EqualsOrdinalIgnoreCase(ext, e)) return true;
    return false;
}

void FileFinderView::ConvertToJpg(const NodeList& nodes, bool right, const std::optional<QString>& outputFolder) {
    // A present quality is also what marks JPEG in ConvertFiles: it triggers alpha flattening and
    // becomes encoder quality 85.
    ConvertImages(nodes, right, QStringLiteral("public.jpeg"), QStringLiteral(".jpg"), 0.85f, outputFolder);
}

void FileFinderView::ConvertToPng(const NodeList& nodes, bool right, const std::optional<QString>& outputFolder) {
    // Without a quality, the encoder gets -1 and the alpha channel is kept.
    ConvertImages(nodes, right, QStringLiteral("public.png"), QStringLiteral(".png"), std::nullopt, outputFolder);
}

// Paints the image over opaque white. A null input or a failed allocation gives a null image,
// which the caller treats as "keep the original".
QImage FileFinderView::FlattenAlpha(const QImage& image) {
    if (image.isNull()) return {};
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull()) return {};
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    painter.end();
    return out;
}

// Runs on a worker thread. Each file is read, decoded, flattened if needed, encoded and written
// under a fresh name. A failure at any step adds one line to Failures and moves on to the next
// file; each written path goes to Created.
FileFinderView::ConversionResult FileFinderView::ConvertFiles(const NodeList& nodes, const std::optional<QString>& outputFolder,
                                                              const QString& typeIdentifier, const QString& extension,
                                                              std::optional<float> quality, const std::stop_token& token) {
    ConversionResult result;
    const char* format = FormatFor(typeIdentifier);
    TargetNames targets(extension);
    for (const NodePtr& node : nodes) {
        // Quitting stops between files; a file being written is finished or removed.
        if (token.stop_requested()) break;
        const FileEntry& entry = node->Info;
        const QString name = entry.Name().toString();
        const QString folder = outputFolder ? *outputFolder : entry.FolderPath().toString();
        // The target base is the name without its extension. For example, "photo.heic" with
        // extOffset at the dot gives "photo"; a name without an extension is used whole.
        const QString base = entry.extOffset < 0 ? name : QStringView(entry.path).mid(entry.nameOffset, entry.extOffset - entry.nameOffset).toString();
        int err = 0;
        const auto data = platform::ReadWholeFile(entry.path, &err);
        if (!data) {
            result.Failures << FailureLine(name, err);
            continue;
        }
        QString why;
        QImage image = platform::DecodeImage(*data, &why);
        if (image.isNull()) {
            result.Failures << (why.isEmpty() ? name : name + QStringLiteral(": ") + why);
            continue;
        }
        // JPEG has no alpha: transparent parts become white rather than black.
        if (quality && image.hasAlphaChannel()) {
            QImage flat = FlattenAlpha(image);
            if (!flat.isNull()) image = std::move(flat);
        }
        const QByteArray encoded =
            format ? platform::EncodeImage(image, format, quality ? int(std::lround(*quality * 100)) : -1) : QByteArray();
        if (encoded.isEmpty()) {
            result.Failures << name;
            continue;
        }
        // A name taken between the check and the write is skipped, never replaced.
        bool written = false;
        QString target;
        // EEXIST means the name appeared on disk after Next checked it, so the next candidate is
        // tried. Any other error ends the attempt for this file.
        do {
            err = 0;
            target = targets.Next(folder, base);
            written = platform::WriteNewFile(target, encoded, &err);
        } while (!written && err == EEXIST);
        if (written) result.Created << target;
        else result.Failures << FailureLine(name, err);
    }
    return result;
}

void FileFinderView::ConvertImages(const NodeList& nodes, bool right, const QString& typeIdentifier, const QString& extension,
                                   std::optional<float> quality, const std::optional<QString>& outputFolder) {
    // The QPointer lets the main-thread callback notice that the view was destroyed while the
    // worker ran. The shared cancel source lets the callback drop a result that was cancelled in
    // the meantime.
    auto cancel = std::make_shared<platform::CancellationSource>();
    QPointer<FileFinderView> view(this);
    platform::WorkPool().Run([view, nodes, right, typeIdentifier, extension, quality, outputFolder, cancel] {
        ConversionResult result;
        {
            // The guard is held only for the conversion itself and is released before the result
            // is posted.
            platform::OperationGuard inFlight;
            result = ConvertFiles(nodes, outputFolder, typeIdentifier, extension, quality, cancel->Token());
        }
        platform::PostToMain([view, right, outputFolder, result = std::move(result), cancel] {
            if (!view || cancel->IsCancelled()) return;
            // With an output folder the files land in the other pane.
            const bool receiving = outputFolder ? !right : right;
            if (!result.Created.isEmpty()) {
                // Other pending selection requests are cleared so that, after the rescan, exactly
                // the created files are selected in the receiving pane.
                view->PendingSelectPath.reset();
                view->SelectFirstRowPending = false;
                view->PendingSelectPaths = QSet<QString>(result.Created.begin(), result.Created.end());
                view->PendingSelectPathsRight = receiving;
            }
            view->Rescan(receiving);
            // The alert comes after the rescan, so successfully converted files are already listed
            // behind it.
            if (result.Failures.isEmpty()) return;
            platform::ModalAlert alert(view->window());
            alert.SetMessageText(QStringLiteral("Conversion Failed"));
            alert.SetInformativeText(QStringLiteral("Could not convert:\n") + result.Failures.join(u'\n'));
            alert.SetStyle(platform::Warning);
            alert.AddButton(QStringLiteral("OK"));
            alert.Run();
        });
    });
}

// Only non-folder selections with a listed extension are kept; if none remain, nothing happens.
// Output goes beside the sources.
void FileFinderView::MenuConvertSelectionToJpg() {
    NodeList files;
    for (NodePtr& node : ActiveSelectedNodes())
        if (!node->Info.isDir && HasExtensionIn(node->Info, JpgSourceExtensions)) files.push_back(std::move(node));
    if (!files.empty()) ConvertToJpg(files, IsRightActive(), std::nullopt);
}

void FileFinderView::MenuConvertSelectionToPng() {
    NodeList files;
    for (NodePtr& node : ActiveSelectedNodes())
        if (!node->Info.isDir && HasExtensionIn(node->Info, PngSourceExtensions)) files.push_back(std::move(node));
    if (!files.empty()) ConvertToPng(files, IsRightActive(), std::nullopt);
}
