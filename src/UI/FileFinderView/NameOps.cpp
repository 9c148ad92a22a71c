// Rename, new folder and new file: a name prompt, then a synchronous change of the pane's
// folder and a rescan. Nothing here ever replaces an entry that is already there.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include "UI/BatchRenameSheet.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/NamePrompt.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Log.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Rename.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nameprompt {

// Builds a modal alert with a line edit as its accessory, followed by the accept button and then
// Cancel. The accept button is the first button, so only it yields a value. The returned text may
// still be empty after trimming, so callers check for that.
std::optional<QString> Ask(const QString& message, const QString& informative, const QString& accept, const Field& field) {
    platform::ModalAlert alert;
    alert.SetMessageText(message);
    alert.SetInformativeText(informative);
    // A question, not a warning: no icon.
    alert.SetIconVisible(false);
    auto* edit = new QLineEdit(field.text);
    edit->setFixedSize(field.width, 28);
    if (field.fontPx > 0) edit->setFont(platform::SystemFont(field.fontPx));
    alert.SetAccessoryView(edit);
    alert.AddButton(accept);
    alert.AddButton(QStringLiteral("Cancel"));
    const int selectLength = field.selectLength;
    // Runs inside the alert's modal loop, once the alert is on screen.
    platform::PostToMain(edit, [edit, selectLength] {
        edit->setFocus(Qt::OtherFocusReason);
        // selectLength -1 selects all, 0 puts the caret at the start, and n selects the first n
        // characters. For "photo.jpg" a length of 5 selects "photo".
        if (selectLength < 0) edit->selectAll();
        else if (selectLength == 0) edit->setCursorPosition(0);
        else edit->setSelection(0, selectLength);
    });
    // Cancel or any other dismissal returns nothing.
    if (alert.Run() != platform::kFirstButtonReturn) return std::nullopt;
    return edit->text().trimmed();
}

void ShowFailure(const QString& title, const QString& message) {
    platform::ModalAlert alert;
    alert.SetMessageText(title);
    alert.SetInformativeText(message);
    alert.SetStyle(platform::Critical);
    alert.AddButton(QStringLiteral("OK"));
    alert.Run();
}

} // namespace nameprompt

namespace {

QString Quoted(const QString& name) { return u'"' + name + u'"'; }

// Folders are created one level at a time, as mkdir -p does: a level that is already a
// folder is no failure.
QString CreateFolders(const QString& folder, const QString& name) {
    // Splitting drops empty parts, so "a//b/" becomes a, b. Any "." or ".." is rejected before
    // anything is created. Levels created before a failing one are left in place.
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part == u"." || part == u"..") return QStringLiteral("A folder name cannot be \".\" or \"..\".");
    QString path = folder;
    for (const QString& part : parts) {
        path = platform::JoinPath(path, part);
        const auto bytes = platform::EncodePath(path);
        // A path that cannot be encoded fails with the reason for that one part.
        if (!bytes) return platform::InvalidNameReason(part);
        if (::mkdir(bytes->c_str(), 0777) == 0) continue;
        // errno is saved before IsDirectory can overwrite it. EEXIST on a non-folder is reported
        // as an error.
        const int err = errno;
        if (err == EEXIST && platform::IsDirectory(path)) continue;
        return platform::ErrorText(err);
    }
    // An empty string means success; callers test isEmpty.
    return {};
}

QString CreateEmptyFile(const QString& folder, const QString& name) {
    if (const QString reason = platform::InvalidNameReason(name); !reason.isEmpty()) return reason;
    const QString target = platform::JoinPath(folder, name);
    const QString exists = Quoted(name) + QStringLiteral(" already exists.");
    if (platform::Stat(target, false)) return exists;
    // O_EXCL: whatever appeared since the check above stays as it is.
    const int fd = ::open(platform::EncodePath(target)->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A target that appears between the check and the open gets the same "already exists" message.
    if (fd < 0) return errno == EEXIST ? exists : platform::ErrorText(errno);
    ::close(fd);
    return {};
}

} // namespace

// Counts the characters before the last dot. "report.pdf" gives 6, "a.tar.gz" gives 5, and
// "archive." gives 8. ".bashrc" gives 0, which Ask turns into a caret at the start. Folders always
// count the whole name.
int FileFinderView::NameBaseLength(const QString& name, bool isFolder) {
    if (isFolder) return int(name.size());
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot, or a trailing one: no extension. A leading only dot: all extension.
    if (dot < 0 || dot == name.size() - 1) return int(name.size());
    return int(dot);
}

// The text's width plus 48, capped at the screen width minus 200, but never below 420. A 1280
// screen caps the field at 1080.
int FileFinderView::RenameFieldWidth(const QString& name, int screenWidth) {
    const int wanted = QFontMetrics(platform::SystemFont(14)).horizontalAdvance(name) + 48;
    // On a screen narrower than 620 the upper bound falls below 420; 420 wins there.
    return std::max(420, std::min(wanted, screenWidth - 200));
}

void FileFinderView::RenameItem(const NodePtr& node, bool right) {
    if (!node || node->IsParentLink) return;
    const QString path = node->Path();
    const QString oldName = node->Info.Name().toString();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 1280 is the fallback when there is no primary screen.
    const int screenWidth = screen ? screen->geometry().width() : 1280;
    nameprompt::Field field{oldName, RenameFieldWidth(oldName, screenWidth), 14, NameBaseLength(oldName, node->Info.isDir)};
    const auto name = nameprompt::Ask(QStringLiteral("Rename"), {}, QStringLiteral("Rename"), field);
    // Cancelled, empty or unchanged names do nothing.
    if (!name || name->isEmpty() || *name == oldName) return;
    if (const QString error = platform::RenameEntry(path, *name); !error.isEmpty()) {
        platform::Log(QStringLiteral("Rename failed: ") + path + QStringLiteral(": ") + error);
        nameprompt::ShowFailure(QStringLiteral("Rename Failed"), error);
        return;
    }
    // The renamed entry is selected when the rescan reloads the pane.
    PendingSelectPath = platform::JoinPath(platform::ParentPath(path), *name);
    PendingSelectRight = right;
    Rescan(right);
}

// Runs only when the window is shown. The QPointer skips the rescan if the view is gone by the
// time the sheet finishes.
void FileFinderView::ShowBatchRename(const NodeList& nodes, bool right) {
    QWidget* w = window();
    if (!w || !w->isVisible()) return;
    QStringList paths;
    for (const NodePtr& node : nodes) paths << node->Path();
    QPointer<FileFinderView> self(this);
    BatchRenameSheet::Show(w, paths, [self, right] {
        if (self) self->Rescan(right);
    });
}

void FileFinderView::CreateNewFolderInternal(bool right) {
    const QString folder = PaneFor(right).Folder;
    // A pane without a folder, or one whose folder is no longer a directory, offers no prompt.
    if (folder.isEmpty() || !platform::IsDirectory(folder)) return;
    const auto name = nameprompt::Ask(QStringLiteral("New Folder"), QStringLiteral("Enter a name for the new folder:"), QStringLiteral("Create"),
                                      {QStringLiteral("New Folder"), 420, 14, -1});
    if (!name || name->isEmpty()) return;
    if (const QString error = CreateFolders(folder, *name); !error.isEmpty()) {
        platform::Log(QStringLiteral("Create folder failed: ") + *name + QStringLiteral(": ") + error);
        nameprompt::ShowFailure(QStringLiteral("Create Folder Failed"), error);
        return;
    }
    Rescan(right);
}

void FileFinderView::CreateNewFileInternal(bool right) {
    const QString folder = PaneFor(right).Folder;
    if (folder.isEmpty() || !platform::IsDirectory(folder)) return;
    const QString initial = QStringLiteral("untitled.txt");
    const auto name = nameprompt::Ask(QStringLiteral("New File"), QStringLiteral("Enter a name for the new file:"), QStringLiteral("Create"),
                                      {initial, 420, 14, NameBaseLength(initial, false)});
    if (!name || name->isEmpty()) return;
    if (const QString error = CreateEmptyFile(folder, *name); !error.isEmpty()) {
        platform::Log(QStringLiteral("Create file failed: ") + *name + QStringLiteral(": ") + error);
        nameprompt::ShowFailure(QStringLiteral("Create File Failed"), error);
        return;
    }
    Rescan(right);
}
