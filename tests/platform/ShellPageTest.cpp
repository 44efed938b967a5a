// The desktop's opener showing a page: a fake xdg-open on PATH stands for the desktop, its exit
// status for what it found.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Shell.h"
#include "support/TestSupport.h"

namespace tsm::platform {
namespace {

namespace fs = std::filesystem;

// PATH of this process pointed at one folder while it lives.
class PathScope {
public:
    explicit PathScope(const fs::path& folder) {
        if (const char* path = std::getenv("PATH")) m_saved = path;
        tsm::test::setEnv("PATH", folder.c_str());
    }
    ~PathScope() { tsm::test::setEnv("PATH", m_saved ? m_saved->c_str() : nullptr); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    std::optional<std::string> m_saved;
};

class ShellPageTest : public ::testing::Test {
protected:
    ShellPageTest() {
        fs::create_directories(bin);
        test::writeFile(page, std::string("<html></html>"));
    }

    // An xdg-open that notes its argument and exits with `status`.
    void opener(int status) const {
        const fs::path script = bin / "xdg-open";
        test::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + asked.string() + "'\nexit " +
                                    std::to_string(status) + "\n");
        ::chmod(script.c_str(), 0755);
    }

    // Turns the event loop until the opener has run and a report had time to come.
    void settle(const std::optional<Error>& report) const {
        QElapsedTimer clock;
        clock.start();
        while (!report && clock.elapsed() < 3000 && !(fs::exists(asked) && clock.elapsed() > 500))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    test::TempDir dir;
    const fs::path bin = dir / "bin";
    const fs::path page = dir / "помощь.htm";
    const fs::path asked = dir / "asked";
};

TEST_F(ShellPageTest, AnOpenerThatFindsNoProgramIsReportedALittleLater) {
    const PathScope path(bin);
    struct Row {
        int status;
        std::optional<int> reported;  // the error's code; none for a page that was shown
    };
    for (const Row& row : {Row{3, ENOSYS}, Row{4, ENOEXEC}, Row{0, std::nullopt}}) {
        SCOPED_TRACE(row.status);
        fs::remove(asked);
        opener(row.status);
        std::optional<Error> report;
        QtShell shell;
        ASSERT_TRUE(shell.showPage(page, [&](const Error& e) { report = e; }).ok());
        settle(report);
        ASSERT_TRUE(fs::exists(asked));
        EXPECT_EQ(test::readFile(asked), Bytes(page.native().begin(), page.native().end()));
        EXPECT_EQ(report.has_value(), row.reported.has_value());
        if (report && row.reported) {
            EXPECT_EQ(report->code, *row.reported);
        }
    }
}

TEST_F(ShellPageTest, AMissingPageOrOpenerFailsAtOnce) {
    const PathScope path(bin);  // no xdg-open in it yet
    QtShell shell;
    bool called = false;
    const Result<void> noOpener = shell.showPage(page, [&](const Error&) { called = true; });
    ASSERT_FALSE(noOpener.ok());
    EXPECT_NE(noOpener.error().code, ENOENT) << "no opener is no program, not a missing page";
    opener(0);
    const Result<void> missing =
        shell.showPage(dir / "gone.htm", [&](const Error&) { called = true; });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_FALSE(fs::exists(asked));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tsm::platform
