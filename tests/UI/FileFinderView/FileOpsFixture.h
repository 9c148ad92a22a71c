#pragma once
// Helpers for file-operation tests on a real view: wait for runs to end, answer prompts.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <chrono>

#include "PaneFixture.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"

namespace fileopstest {

// Lets every started run finish, its completion run, and the rescans it started land.
inline void Settle() {
    for (int i = 0; i < 4; ++i) {
        platform::WorkPool().WaitForDone(std::chrono::seconds(20));
        platform::ScanPool().WaitForDone(std::chrono::seconds(20));
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// What a conflict prompt showed, and the code the test answered with.
struct PromptSeen {
    QString title, message;
    QStringList buttons;
    QString defaultButton;
    int count = 0;
};

inline testsupport::ScopedModalResponder AnswerConflicts(PromptSeen& seen, int code) {
    return testsupport::ScopedModalResponder([&seen, code](QDialog& d) {
        ++seen.count;
        if (auto* t = d.findChild<QLabel*>(QStringLiteral("title"))) seen.title = t->text();
        if (auto* m = d.findChild<QLabel*>(QStringLiteral("message"))) seen.message = m->text();
        seen.buttons.clear();
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            seen.buttons << b->text();
            if (b->isDefault()) seen.defaultButton = b->text();
        }
        return code;
    });
}

inline QStringList Names(const QString& folder) {
    std::vector<platform::DirEntry> entries;
    platform::ReadDirectory(folder, entries);
    QStringList names;
    for (const auto& e : entries) names << platform::DecodePath(e.name);
    names.sort();
    return names;
}

} // namespace fileopstest
