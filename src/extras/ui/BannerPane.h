#pragma once
// BannerPane: the banner pane's web view `Web1` (its object name), which the main window puts
// into its frame frBanner. It shows one banner page of the private temporary folder as a
// browser shows it: the page has no margins, so its image stands at the top left at the page's
// size, played when it is animated; the rest of the pane is the page's blank background. A
// click on the image opens the page's link through platform::shell(): an address in the
// desktop's browser, a relative link in the help page (bannerLinkTarget, in the interface
// language of the moment). The pointer over the image is a pointing hand. The animation rests
// while the pane is hidden.
//
// The pane keeps its state where the program does: the temporary folder, the current banner
// key and the interface language of Global::State, which must outlive the pane. Without a
// temporary folder (empty) the pane shows nothing and reads and writes no file. The page's image
// is read whole when the page is shown, so no file stays open.
//
// The timer TimerBanner is the main window's (interval BannerInterval, switched by the layout);
// its tick calls step() and then lays the window out anew. At exit the main window calls
// deleteBannerFiles(state.temporaryFolder).

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "extras/Banners.h"
#include "extras/ui/BufferedMovie.h"

namespace tsm::Global {
struct State;
}

namespace tsm::extras {

class BannerPane final : public QWidget {
    Q_OBJECT
public:
    explicit BannerPane(Global::State& state, QWidget* parent = nullptr);
    ~BannerPane() override;

    // LoadImages' banner part: the current key's page and image and "logo.tmp" written into the
    // temporary folder, replacing what is there, and the page shown.
    void LoadImages();
    // TimerBanner's tick: the next key of the rotation becomes current, its image and page are
    // written where they are missing, the page is shown and the key becomes the tool tip.
    void step();
    // Shows a page file. False, with the pane as it was, when the page cannot be read, has no
    // image, or its image cannot be read as a picture.
    bool Navigate(const std::filesystem::path& pageFile);

    // The current banner key (Global::State::bannerKey).
    const std::string& key() const;
    // The page shown, empty before the first one.
    const std::filesystem::path& pageFile() const { return m_pageFile; }
    const std::optional<BannerPage>& page() const { return m_page; }
    // Where a click goes now; empty when the page has no link.
    QUrl linkTarget() const;
    // The frame on show; null before the first page.
    QImage currentImage() const;
    QMovie* movie() const { return m_image ? &m_image->movie() : nullptr; }
    // Where relative links point; by default helpPagePath of the program's folder, looked up at
    // each click.
    void setHelpFile(std::filesystem::path helpFile) { m_helpFile = std::move(helpFile); }

    QSize sizeHint() const override { return BannerSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect imageRect() const;

    Global::State& m_state;
    std::filesystem::path m_helpFile;
    std::filesystem::path m_pageFile;
    std::optional<BannerPage> m_page;
    std::unique_ptr<BufferedMovie> m_image;
};

}  // namespace tsm::extras
