// The modules holding Qt Network and Qt Pdf load on first use. One that is missing, or is
// not the module it should be, leaves its feature failing as it does on bad input: no PDF
// picture, an update request that fails as without a network. Logged once, never a crash.
#include "platform/Log.h"
#include "platform/Module.h"
#include "platform/Network.h"
#include "platform/Path.h"
#include "platform/Thumbnailer.h"
#include "platform/modules/HttpModule.h"
#include "platform/modules/PdfModule.h"
#include "GuiTestSupport.h"
#include "LoopbackHttp.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::LoopbackHttpServer;
using testsupport::TempDir;

namespace {

struct ScopedModuleFolder {
    explicit ScopedModuleFolder(const QString& folder) { platform::SetModuleFolder(*platform::EncodePath(folder)); }
    ~ScopedModuleFolder() { platform::SetModuleFolder({}); }
};

TEST(Modules, AModuleThatCannotBeHadFailsItsFeatureAndIsLoggedOnce) {
    TempDir dir;
    const QString pdf = dir.WriteFile(QStringLiteral("page.pdf"), testsupport::PdfBytes());
    testsupport::ScopedHttpPassThrough through;
    const auto get = [] {
        LoopbackHttpServer server({.body = "x"});
        return testsupport::WhileServing([&] { return platform::HttpGet(server.Url(), std::chrono::seconds(20), 1024); });
    };
    // The real modules, found where the build put them.
    ASSERT_FALSE(platform::RenderPdfThumbnail(pdf, 64).isNull());
    ASSERT_EQ(get(), QByteArray("x"));

    const QString missing = dir.MakeDir(QStringLiteral("missing"));
    // Each module's file under the other's name: loaded, but without the call it needs.
    const QString swapped = dir.MakeDir(QStringLiteral("swapped"));
    const QString built = QStringLiteral(CORVALUME_MODULE_DIR "/");
    ASSERT_TRUE(QFile::copy(built + kHttpModule, swapped + "/" + kPdfModule));
    ASSERT_TRUE(QFile::copy(built + kPdfModule, swapped + "/" + kHttpModule));
    const struct Case { QString folder; QString says; } cases[] = {
        {missing, QStringLiteral("could not be loaded")},
        {swapped, QStringLiteral("lacks")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        ScopedModuleFolder folder(c.folder);
        QStringList logged;
        const auto previous = platform::SetLogSink([&](const platform::LogRecord& r) { logged << r.message; });
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(platform::RenderPdfThumbnail(pdf, 64).isNull());
            EXPECT_TRUE(platform::RenderPdfFirstPage(pdf, 600).isNull());
            EXPECT_EQ(get(), std::nullopt);
        }
        platform::SetLogSink(previous);
        for (const char* module : {kPdfModule, kHttpModule}) {
            const QStringList about = logged.filter(QLatin1String(module));
            ASSERT_EQ(about.size(), 1) << module << ": " << logged.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(about[0].contains(c.says)) << about[0].toStdString();
        }
    }
    // With the usual search again, both work once more.
    EXPECT_FALSE(platform::RenderPdfThumbnail(pdf, 64).isNull());
    EXPECT_EQ(get(), QByteArray("x"));
}

} // namespace
