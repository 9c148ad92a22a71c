// The main of every test that links the GUI: fixed time zone and locale, the offscreen
// platform, a private HOME and XDG folders, strict prompts, a fresh settings file per test.
#include "TestMainSetup.h"

#include "platform/Dispatch.h"
#include "platform/Launch.h"
#include "platform/Modal.h"
#include "platform/Network.h"
#include "platform/SettingsAlert.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// No test reaches the network: requests fail unless a test answers them itself.
void RefuseNetwork() {
    platform::SetHttpResponder([](const QUrl&) { return std::optional<QByteArray>(); });
    platform::SetHttpPassThrough(false);
}

} // namespace

int main(int argc, char** argv) {
    testsupport::TestProcess process = testsupport::PrepareTestProcess(argv);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalume"));
    platform::SetStrictModalMode(true);
    platform::ShowSettingsWarningsAsAlerts();
    RefuseNetwork();
    testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshStatePerTest(process.settingsFolder, [] {
        platform::SetModalResponder({});
        platform::SetLaunchResponder({});
        RefuseNetwork();
    }));
    const int result = RUN_ALL_TESTS();
    platform::quit::CancelAll();
    process.home.reset();
    return result;
}
