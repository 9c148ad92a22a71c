// A destination that fills up in the middle of a copy, on the launched window driven by its
// keys: the operation stops at once, keeps what finished, takes away the items in flight
// (also while the file threads are busy inside a big folder), leaves a moved item's source
// alone, and ends with one alert that says it stopped because the destination is full and
// lists the items it stopped.
#include "HeldCopy.h"
#include "LaunchedApp.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "platform/Modal.h"
#include "platform/Pasteboard.h"
#include "platform/Path.h"

#include <QApplication>
#include <QMimeData>
#include <cerrno>
#include <optional>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

// Big enough that a folder of it is copied by the file threads (past their first 64 files).
constexpr int kTreeFiles = 120;
constexpr int kFileSize = 16 << 10;

QByteArray Content(int i, int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int k = 0; k < size; ++k) b[k] = char((i * 131 + k * 7 + k / 977) & 0xff);
    return b;
}

// A (three small files, finished first), T (the folder that does not fit), Z.txt (after it).
void MakeSources(const TempDir& d, const QString& folder) {
    d.WriteFile(folder + "/A/a1.txt", "a1");
    d.WriteFile(folder + "/A/a2.txt", "a2");
    d.WriteFile(folder + "/A/sub/a3.txt", "a3");
    for (int i = 0; i < kTreeFiles; ++i)
        d.WriteFile(QStringLiteral("%1/T/%2/t%3.bin").arg(folder, i % 2 ? "odd" : "even").arg(i, 3, 10, QLatin1Char('0')), Content(i, kFileSize));
    d.WriteFile(folder + "/Z.txt", "z");
}

// Every entry below folder, hidden ones included: "name/" for a folder, "name=size" for a file.
void TreeInto(const QString& folder, const QString& prefix, QStringList& out) {
    for (const QString& name : testsupport::SortedEntryNames(folder)) {
        const QString path = folder + u'/' + name;
        if (platform::IsDirectory(path)) {
            out << prefix + name + u'/';
            TreeInto(path, prefix + name + u'/', out);
        } else {
            out << prefix + name + u'=' + QString::number(ReadAll(path).size());
        }
    }
}
QStringList Tree(const QString& folder) {
    QStringList out;
    TreeInto(folder, {}, out);
    return out;
}

// Every file below copy is whole: the same bytes as its source.
void ExpectWholeCopy(const QString& copy, const QString& source) {
    for (const QString& entry : Tree(copy)) {
        if (entry.endsWith(u'/')) continue;
        const QString name = entry.left(entry.lastIndexOf(u'='));
        EXPECT_TRUE(ReadAll(copy + u'/' + name) == ReadAll(source + u'/' + name)) << name.toStdString();
    }
    EXPECT_EQ(Tree(copy), Tree(source));
}

struct Alerts {
    QStringList seen;   // "message\ninformative text"
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        auto* alert = qobject_cast<platform::ModalAlert*>(&d);
        if (!alert) {
            ADD_FAILURE() << "unexpected prompt";
            return platform::kModalCancel;
        }
        seen << alert->MessageText() + u'\n' + alert->InformativeText();
        return platform::kFirstButtonReturn;
    }};
};

// The full volume's alert, for one stopped item or several.
QString Stopped(const char* gerund, const QString& lines, bool several = false) {
    const QString removed = several ? QStringLiteral("What was finished stays. The unfinished items were removed; their sources are untouched.")
                                    : QStringLiteral("What was finished stays. The unfinished item was removed; its source is untouched.");
    return QLatin1String(gerund) + QStringLiteral(" stopped because the destination is full.\n") + removed + u'\n' + lines;
}

void Open(Launched& l, const QString& folder) {
    l.View().LoadFolder(false, folder, true);
    ASSERT_TRUE(WaitFor([&] { return l.View().LeftFolder() == folder && l.Rows().value(0) == ".."; }));
    l.View().LeftOutline()->setFocus();
}

// Ctrl+A and then Ctrl+C (or Ctrl+X) in the pane, the destination shown, Ctrl+V.
void SelectAllAndPaste(Launched& l, int copyKey, const QString& destination) {
    l.View().LeftOutline()->setFocus();
    l.Press(Qt::Key_A, Qt::ControlModifier);
    l.Press(copyKey, Qt::ControlModifier);
    Open(l, destination);
    l.Press(Qt::Key_V, Qt::ControlModifier);
}

const QString kFull = platform::ErrorText(ENOSPC);

} // namespace

// Pasted copies and moves onto a volume with room for A and Z.txt only; duplicates where the
// volume holding the sources has room for copies of those only. Items go several at once:
// T's files wait until A and Z.txt have arrived, so T is the item the volume stops.
TEST(FullDisk, TheOperationStopsKeepsWhatFinishedAndRemovesTheItemInFlight) {
    enum class Op { Paste, CutPaste, Duplicate };
    struct Case {
        const char* name;
        Op op;
    };
    for (const Case c : {Case{"paste", Op::Paste}, Case{"cut and paste", Op::CutPaste}, Case{"duplicate", Op::Duplicate}}) {
        SCOPED_TRACE(c.name);
        TempDir d;
        // The sources take about 2 MiB; a volume of its own holds them where they are duplicated.
        std::optional<testsupport::Tmpfs> volume;
        const bool duplicate = c.op == Op::Duplicate;
        volume.emplace(d, duplicate ? QStringLiteral("src") : QStringLiteral("dst"), duplicate ? (kTreeFiles * kFileSize + (1 << 20)) : (1 << 20));
        if (!volume->ok) GTEST_SKIP() << volume->why.toStdString();
        MakeSources(d, "src");
        d.MakeDir("dst");
        MakeSources(d, "original");
        Alerts alerts;
        Launched l(d("src"));
        ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "A", "T", "Z.txt"}); }));
        const QString arrived = duplicate ? d("src") : d("dst");
        const QString z = duplicate ? QStringLiteral("Z copy.txt") : QStringLiteral("Z.txt");
        testsupport::HeldCopy held([&](const QString& name, int) {
            return name.startsWith(u't') && !(platform::Exists(arrived + "/" + z) && platform::IsDirectory(arrived + (duplicate ? "/A copy" : "/A")));
        });
        if (duplicate) {
            l.View().LeftOutline()->setFocus();
            l.Press(Qt::Key_A, Qt::ControlModifier);
            l.Press(Qt::Key_D, Qt::ControlModifier);
        } else {
            SelectAllAndPaste(l, c.op == Op::Paste ? Qt::Key_C : Qt::Key_X, d("dst"));
        }
        ASSERT_TRUE(WaitFor([&] { return platform::Exists(arrived + "/" + z) && platform::IsDirectory(arrived + (duplicate ? "/A copy" : "/A")); }));
        held.Release();
        Settle();
        ASSERT_TRUE(WaitFor([&] { return !alerts.seen.isEmpty(); }));
        Settle();
        EXPECT_EQ(alerts.seen, QStringList({Stopped(duplicate ? "Duplicating" : "Pasting", "T: " + kFull)}));
        if (duplicate) {
            EXPECT_EQ(testsupport::SortedEntryNames(d("src")), QStringList({"A", "A copy", "T", "Z copy.txt", "Z.txt"}));
            ExpectWholeCopy(d("src/A copy"), d("original/A"));
        } else {
            EXPECT_EQ(testsupport::SortedEntryNames(d("dst")), QStringList({"A", "Z.txt"}));
            ExpectWholeCopy(d("dst/A"), d("original/A"));
        }
        EXPECT_EQ(ReadAll(arrived + "/" + z), "z");
        // The move took A and Z.txt; T, where the disk filled, stays whole.
        EXPECT_EQ(testsupport::SortedEntryNames(d("src")).contains("A"), c.op != Op::CutPaste);
        EXPECT_EQ(testsupport::SortedEntryNames(d("src")).contains("Z.txt"), c.op != Op::CutPaste);
        ExpectWholeCopy(d("src/T"), d("original/T"));
        EXPECT_EQ(l.View().LastFileOperation.has_value(), c.op == Op::CutPaste);
    }
}

// Files pasted onto a volume with room for some of them, several at once: the copy stops
// where the volume fills; the files that arrived are whole, and the alert lists, in the
// files' order, each one the stop took away, none of which is there.
TEST(FullDisk, ManyFilesStopWhereTheVolumeFills) {
    TempDir d;
    testsupport::Tmpfs volume(d, "dst", 1 << 20);
    if (!volume.ok) GTEST_SKIP() << volume.why.toStdString();
    constexpr int kFiles = 200;
    constexpr int kSize = 12 << 10;
    for (int i = 0; i < kFiles; ++i) d.WriteFile(QStringLiteral("src/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), Content(i, kSize));
    Alerts alerts;
    Launched l(d("src"));
    ASSERT_TRUE(WaitFor([&] { return l.Rows().size() == kFiles + 1; }));
    SelectAllAndPaste(l, Qt::Key_C, d("dst"));
    ASSERT_TRUE(WaitFor([&] { return !alerts.seen.isEmpty(); }));
    Settle();
    const QStringList arrived = testsupport::SortedEntryNames(d("dst"));
    ASSERT_GT(arrived.size(), 10);
    ASSERT_LT(arrived.size(), kFiles);
    for (const QString& name : arrived) {
        const int i = name.mid(1, 3).toInt();
        EXPECT_EQ(name, QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0')));
        EXPECT_TRUE(ReadAll(d("dst/" + name)) == Content(i, kSize)) << name.toStdString();
    }
    ASSERT_EQ(alerts.seen.size(), 1);
    const QStringList lines = alerts.seen[0].split(u'\n');
    ASSERT_GE(lines.size(), 3);
    const QStringList stopped = lines.mid(2);
    EXPECT_EQ(alerts.seen[0], Stopped("Pasting", stopped.join(u'\n'), stopped.size() > 1));
    QStringList names;
    for (const QString& line : stopped) {
        EXPECT_TRUE(line.endsWith(": " + kFull)) << line.toStdString();
        names << line.left(line.indexOf(u':'));
        EXPECT_FALSE(arrived.contains(names.back())) << names.back().toStdString();
    }
    QStringList ordered = names;
    ordered.sort();
    EXPECT_EQ(names, ordered) << "listed in the files' order";
}

// Items dropped from another application onto a folder holding one of the same name,
// Replace chosen: the copy merges into it. When the volume fills in a subfolder merged into,
// what the copy added there goes again and what was there stays.
TEST(FullDisk, AMergeThatFillsTheVolumeTakesAwayWhatItAdded) {
    TempDir d;
    testsupport::Tmpfs volume(d, "dst", 1 << 20);
    if (!volume.ok) GTEST_SKIP() << volume.why.toStdString();
    d.WriteFile("dst/B/keep.txt", "keep");
    d.WriteFile("dst/B/sub/keep2.txt", "keep2");
    // Files before subfolders: small.txt arrives first, then big.bin does not fit.
    d.WriteFile("src/B/small.txt", "small");
    d.WriteFile("src/B/sub/big.bin", Content(1, 2 << 20));
    Alerts alerts;
    testsupport::ScopedModalResponder replace([&alerts](QDialog& dialog) {
        if (auto* alert = qobject_cast<platform::ModalAlert*>(&dialog)) {
            alerts.seen << alert->MessageText() + u'\n' + alert->InformativeText();
            return platform::kFirstButtonReturn;
        }
        return int(FileFinderView::ConflictChoice::Replace);
    });
    Launched l(d("dst"));
    std::unique_ptr<QMimeData> data(platform::Pasteboard::FileUrlMimeData({d("src/B")}, false));
    ASSERT_TRUE(l.View().LeftOutline()->DataSource()->AcceptDrop(data.get(), nullptr, Qt::CopyAction, nullptr));
    ASSERT_TRUE(WaitFor([&] { return !alerts.seen.isEmpty(); }));
    Settle();
    EXPECT_EQ(alerts.seen, QStringList({Stopped("Copying", "B: " + kFull)}));
    EXPECT_EQ(Tree(d("dst")), QStringList({"B/", "B/keep.txt=4", "B/sub/", "B/sub/keep2.txt=5"}));
    EXPECT_EQ(Tree(d("src")), QStringList({"B/", "B/small.txt=5", "B/sub/", QStringLiteral("B/sub/big.bin=%1").arg(2 << 20)}));
}
