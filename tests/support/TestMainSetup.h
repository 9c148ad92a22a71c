#pragma once
// What both test mains do: the core one (QCoreApplication) and the GUI one (QApplication).
#include "TestSupport.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

struct TestProcess {
    std::unique_ptr<TempDir> home;   // HOME and the XDG folders; removed when this goes
    QString settingsFolder;
};

// Before the application object and any thread: a private mount namespace when a test file
// asked for one, no DAC capabilities, a fixed time zone and locale, HOME and XDG_* in a
// temporary folder.
TestProcess PrepareTestProcess(char** argv);

// Gives each test a fresh settings file and the default locale; after each test undoes what
// a test may have left set (log sink, timing scale) and runs reset for the rest.
class FreshStatePerTest : public testing::EmptyTestEventListener {
public:
    FreshStatePerTest(QString folder, std::function<void()> reset);
    void OnTestStart(const testing::TestInfo&) override;
    void OnTestEnd(const testing::TestInfo&) override;
private:
    QString folder_;
    std::function<void()> reset_;
    int count_ = 0;
};

} // namespace testsupport
