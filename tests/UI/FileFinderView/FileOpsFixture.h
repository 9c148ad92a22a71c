#pragma once
// Helpers for file-operation tests on a real view: wait for runs to end, answer prompts.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <gtest/gtest.h>

#include "PaneFixture.h"
#include "platform/Dispatch.h"
#include "platform/Modal.h"
#include "platform/Path.h"

namespace fileopstest {

using testsupport::Settle;

// What a conflict prompt showed, and the code the test answered with.
struct PromptSeen {
    QString title, message;
    QStringList buttons;
    QString defaultButton;
    int count = 0;
    // Alerts shown meanwhile (the end-of-operation failure lists), "message\ninformative text".
    QStringList alerts;
};

// Records a one-button alert (answered with that button); false for any other dialog.
inline bool RecordAlert(QDialog& d, QStringList& alerts) {
    auto* alert = qobject_cast<platform::ModalAlert*>(&d);
    if (!alert || alert->Buttons().size() != 1) return false;
    alerts << alert->MessageText() + u'\n' + alert->InformativeText();
    return true;
}

// Answers every alert with its first button and records it; for tests that expect no prompt.
struct AlertLog {
    QStringList alerts;
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        if (RecordAlert(d, alerts)) return platform::kFirstButtonReturn;
        ADD_FAILURE() << "unexpected prompt";
        return platform::kModalCancel;
    }};
};

inline testsupport::ScopedModalResponder AnswerConflicts(PromptSeen& seen, int code) {
    return testsupport::ScopedModalResponder([&seen, code](QDialog& d) {
        if (RecordAlert(d, seen.alerts)) return platform::kFirstButtonReturn;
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
    return testsupport::SortedEntryNames(folder);
}

} // namespace fileopstest
