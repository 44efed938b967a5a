#pragma once
// Shell: what the program asks of the desktop: open a file with its default application, open an
// address, move files and folders to the trash. The window installs the Qt/freedesktop
// implementation (xdg-open through QDesktopServices, the freedesktop trash through
// QFile::moveToTrash); tests install a recording fake.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/Result.h"

namespace tsm::platform {

class Shell {
public:
    virtual ~Shell() = default;
    virtual Result<void> open(const std::filesystem::path& path) = 0;
    // Shows a local page (the help) with the desktop's program for it, through the desktop's
    // opener (xdg-open). An error at once when the page is missing (ENOENT for the page) or the
    // opener cannot be started; when the opener then reports, within a few seconds, that nothing
    // could show the page (no browser, no program for its type), `failed` is called on the
    // application's thread. An opener still running after that has found a program.
    virtual Result<void> showPage(const std::filesystem::path& page,
                                  std::function<void(const Error&)> failed) = 0;
    virtual Result<void> openAddress(const QString& address) = 0;
    // Into the desktop's trash, recoverable; nothing is deleted for good.
    virtual Result<void> moveToTrash(const std::filesystem::path& path) = 0;
};

// The shell in use: the one installed, else the desktop's (QtShell).
Shell& shell();
void setShell(Shell* s);

class QtShell final : public Shell {
public:
    Result<void> open(const std::filesystem::path& path) override;
    Result<void> showPage(const std::filesystem::path& page,
                          std::function<void(const Error&)> failed) override;
    Result<void> openAddress(const QString& address) override;
    Result<void> moveToTrash(const std::filesystem::path& path) override;
};

// Records what it was asked and does nothing but the trash, which it does for real (in the
// test's own home, through QtShell), so tests see the files go.
class RecordingShell final : public Shell {
public:
    RecordingShell();  // installs itself
    ~RecordingShell() override;
    Result<void> open(const std::filesystem::path& path) override;
    // Recorded in `opened`; with `pageFails` set, `failed` is called with it once the event
    // loop turns, as the desktop's opener reports a failure.
    Result<void> showPage(const std::filesystem::path& page,
                          std::function<void(const Error&)> failed) override;
    Result<void> openAddress(const QString& address) override;
    Result<void> moveToTrash(const std::filesystem::path& path) override;

    std::optional<Error> pageFails;
    std::vector<std::filesystem::path> opened;
    std::vector<QString> addresses;
    std::vector<std::filesystem::path> trashed;

private:
    Shell* m_previous;
};

}  // namespace tsm::platform
