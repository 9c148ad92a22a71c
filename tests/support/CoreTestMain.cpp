// The main of the core's tests: no GUI, so a QCoreApplication; otherwise as the GUI main
// (fixed time zone and locale, a private HOME and XDG folders, a fresh settings file per test).
#include "TestMainSetup.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::TestProcess process = testsupport::PrepareTestProcess(argv);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvalume"));
    testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshStatePerTest(process.settingsFolder, {}));
    const int result = RUN_ALL_TESTS();
    platform::quit::CancelAll();
    process.home.reset();
    return result;
}
