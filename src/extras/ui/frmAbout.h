#pragma once
// frmAbout: the about box, which ID_About shows modally with exec(), owned by the main window
// (so it has no taskbar entry of its own). A fixed dialog without minimise and maximise
// buttons, centred on the screen when shown. From top to bottom: `AniGIF1` playing "logo.tmp"
// of the temporary folder (empty when the file is missing or no picture); `lblTitle` and, to
// its right, `lblVersion`; `lblDescription`; the etched line `linSeparator`; at the lower left
// `lblDisclaimer`, right-aligned; at the lower right `cmdSysInfo` above `cmdOK`, which is the
// default button (Enter) and closes the box, as Escape and the close button do.
//
// The texts are set when the box is built, in the language given (AboutTexts.h): each box shows
// the language of its making. The logo is read whole when the box is built (BufferedMovie).
//
// cmdSysInfo runs StartSysInfo: the viewer that sysInfoProgram picks is started, or, when there
// is none or it does not start, platform::dialogs() shows SysInfoUnavailableText with an OK
// button, titled "Tunesmith".

#include <QDialog>

#include <filesystem>
#include <memory>
#include <string_view>

#include "extras/SysInfo.h"
#include "extras/ui/BufferedMovie.h"

namespace tsm::extras {

class frmAbout final : public QDialog {
    Q_OBJECT
public:
    frmAbout(std::string_view language, const std::filesystem::path& temporaryFolder,
             QWidget* parent = nullptr);
    ~frmAbout() override;

    void StartSysInfo();
    // What StartSysInfo asks of the system; by default systemSysInfoHost of this process's
    // environment.
    void setSysInfoHost(SysInfoHost host) { m_host = std::move(host); }

    // The logo's animation; null when "logo.tmp" could not be read as a picture.
    QMovie* logo() const { return m_logo ? &m_logo->movie() : nullptr; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SysInfoHost m_host;
    std::unique_ptr<BufferedMovie> m_logo;
};

}  // namespace tsm::extras
