/*
 * Tests Alert, a copyable value of message, informative text, button title and style that Run()
 * shows as a modal alert on the main thread. A Recorder answers each alert with its first button
 * and copies out what was shown under a mutex, because recording and polling happen on different
 * threads. Run called inside posted main-thread work shows nothing until that work ends, and it
 * uses the field values current then. Run called from a pool thread returns at once, and the alert
 * appears later on the main thread.
 */
#include "UI/Alert.h"
#include "TestSupport.h"
#include "platform/Dispatch.h"

#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

struct Shown {
    QString message, informative;
    QStringList buttons;
    int style = -1;
    // Filled from platform::IsMainThread() when the alert is shown.
    bool onMainThread = false;
};

// Answers every alert with its only button and records what it showed.
class Recorder {
public:
    Recorder()
        : responder_([this](QDialog& dialog) {
              // qobject_cast gives null for a dialog that is not a ModalAlert. The test then
              // fails, and the dialog is answered with 0.
              auto* alert = qobject_cast<platform::ModalAlert*>(&dialog);
              EXPECT_NE(alert, nullptr);
              if (!alert) return 0;
              std::lock_guard lock(mutex_);
              shown_.push_back({alert->MessageText(), alert->InformativeText(), alert->ButtonTitles(), alert->Style(),
                                platform::IsMainThread()});
              return platform::kFirstButtonReturn;
          }) {}
    // Returns a copy taken under the lock, so callers never read the vector while the responder
    // appends to it.
    std::vector<Shown> Alerts() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    size_t Count() const { return Alerts().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    // Declared last, so it is destroyed first. It stops answering before mutex_ and shown_, which
    // its callback uses, are destroyed.
    testsupport::ScopedModalResponder responder_;
};

} // namespace

TEST(Alert, DefaultsShowAnInformationalAlertWithOk) {
    Recorder r;
    Alert().Run();
    ASSERT_TRUE(testsupport::WaitFor([&] { return r.Count() == 1; }));
    const Shown s = r.Alerts()[0];
    EXPECT_EQ(s.message, QString());
    EXPECT_EQ(s.informative, QString());
    EXPECT_EQ(s.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(s.style, platform::Informational);
    EXPECT_TRUE(s.onMainThread);
}

TEST(Alert, OnTheMainThreadItWaitsForTheCurrentWorkAndReadsFieldsThen) {
    Recorder r;
    bool unitFinished = false;
    platform::PostToMain([&] {
        {
            Alert a;
            a.MessageText = QStringLiteral("Draft");
            a.Run();
            // Read when the alert is built, not at Run(); the object may already be gone.
            a.MessageText = QStringLiteral("Couldn't check for updates");
            a.InformativeText = QStringLiteral("The server did not answer.");
            a.ButtonTitle = QStringLiteral("Close");
            a.Style = platform::Critical;
        }
        // Still inside the posted work: no alert has appeared yet, because it waits for this work
        // to finish.
        EXPECT_EQ(r.Count(), 0u);
        unitFinished = true;
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return r.Count() == 1; }));
    EXPECT_TRUE(unitFinished);
    const Shown s = r.Alerts()[0];
    EXPECT_EQ(s.message, u"Couldn't check for updates");
    EXPECT_EQ(s.informative, u"The server did not answer.");
    EXPECT_EQ(s.buttons, QStringList{QStringLiteral("Close")});
    EXPECT_EQ(s.style, platform::Critical);
    EXPECT_TRUE(s.onMainThread);
}

TEST(Alert, FromAPoolThreadTheTaskGoesOnWithoutWaiting) {
    Recorder r;
    std::atomic<bool> returned{false};
    platform::WorkPool().Run([&] {
        Alert a;
        a.MessageText = QStringLiteral("You're up to date");
        a.Style = platform::Warning;
        a.Run();
        returned = true;
    });
    // The main thread runs no events here, so a task that waited for the alert would hang.
    ASSERT_TRUE(platform::WorkPool().WaitForDone(std::chrono::seconds(10)));
    EXPECT_TRUE(returned.load());
    // The pool task has finished, but nothing is shown until the main thread runs events, which
    // happens inside WaitFor below.
    EXPECT_EQ(r.Count(), 0u);
    ASSERT_TRUE(testsupport::WaitFor([&] { return r.Count() == 1; }));
    const Shown s = r.Alerts()[0];
    EXPECT_EQ(s.message, u"You're up to date");
    EXPECT_EQ(s.style, platform::Warning);
    EXPECT_TRUE(s.onMainThread);
}

TEST(Alert, CopiesAreIndependent) {
    Alert a;
    a.MessageText = QStringLiteral("one");
    // Each copy owns its own fields, so changes to one never reach the other.
    Alert b = a;
    b.MessageText = QStringLiteral("two");
    EXPECT_EQ(a.MessageText, u"one");
    a = b;
    EXPECT_EQ(a.MessageText, u"two");
    b.Style = platform::Critical;
    EXPECT_EQ(a.Style, platform::Informational);
}
