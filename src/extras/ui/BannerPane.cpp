/*
 * Shows one banner page as a widget. LoadImages and step take the key from the shared
 * Global::State, put its files in place and call Navigate, which parses the page and loads its
 * image as a movie. Painting, pointer and clicks then work from that pair; m_page and m_image are
 * set together, so code that finds an image may use the page. Frame changes ask for a repaint, and
 * show and hide events resume and pause the movie.
 */
#include "BannerPane.h"

#include <QFile>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>

#include "extras/HelpPage.h"
#include "extras/ui/BufferedMovie.h"
#include "platform/Shell.h"
#include "settings/Global.h"
#include "settings/SettingsLocation.h"

namespace tsm::extras {

namespace fs = std::filesystem;

BannerPane::BannerPane(Global::State& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName("Web1");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over the link.
    setMouseTracking(true);
}

BannerPane::~BannerPane() = default;

void BannerPane::LoadImages() {
    const fs::path& folder = m_state.temporaryFolder;
    if (folder.empty()) return;
    (void)writeBannerFiles(folder, m_state.bannerKey);
    // Runs even after a failed write, since files already in the folder can still be shown.
    Navigate(folder / bannerPageName(m_state.bannerKey));
}

void BannerPane::step() {
    const fs::path& folder = m_state.temporaryFolder;
    // The key advances before anything can fail, so a banner that cannot be shown does not hold up
    // the rotation.
    m_state.bannerKey = std::string(nextBannerKey(m_state.bannerKey));
    if (!folder.empty()) {
        (void)ensureBannerFiles(folder, m_state.bannerKey);
        Navigate(folder / bannerPageName(m_state.bannerKey));
    }
    setToolTip(QString::fromStdString(m_state.bannerKey));
}

bool BannerPane::Navigate(const fs::path& pageFile) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(pageFile.native())));
    if (!file.open(QIODevice::ReadOnly)) return false;
    std::optional<BannerPage> page = readBannerPage(file.readAll());
    file.close();
    if (!page) return false;
    std::unique_ptr<BufferedMovie> image =
        BufferedMovie::load(pageFile.parent_path() / QFile::encodeName(page->image).toStdString());
    if (!image) return false;

    // Members change only from here on, after the last check, which keeps the old banner on show
    // when a step fails.
    m_pageFile = pageFile;
    m_page = std::move(page);
    m_image = std::move(image);
    // The connection belongs to this one movie, so each new image needs its own.
    connect(&m_image->movie(), &QMovie::frameChanged, this, [this] { update(); });
    m_image->movie().start();
    // A movie started in a hidden pane waits here until showEvent resumes it.
    if (!isVisible()) m_image->movie().setPaused(true);
    update();
    return true;
}

const std::string& BannerPane::key() const {
    return m_state.bannerKey;
}

QUrl BannerPane::linkTarget() const {
    if (!m_page || m_page->link.isEmpty()) return {};
    const fs::path help = m_helpFile.empty() ? helpPagePath(settings::programFolder()) : m_helpFile;
    return bannerLinkTarget(m_page->link, help, m_state.language);
}

QImage BannerPane::currentImage() const {
    return m_image ? m_image->movie().currentImage() : QImage();
}

QRect BannerPane::imageRect() const {
    if (!m_image) return {};
    // Each side falls back on its own: a page giving width 468 and no height takes the height of
    // the current frame.
    QSize size = m_page->size;
    const QSize natural = m_image->movie().currentImage().size();
    if (size.width() <= 0) size.setWidth(natural.width());
    if (size.height() <= 0) size.setHeight(natural.height());
    return QRect(QPoint(0, 0), size);
}

void BannerPane::paintEvent(QPaintEvent*) {
    if (!m_image) return;
    QPainter painter(this);
    // The frame is scaled to the rectangle when the page's size differs from its own.
    painter.drawImage(imageRect(), m_image->movie().currentImage());
}

void BannerPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_image) m_image->movie().setPaused(false);
}

void BannerPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_image) m_image->movie().setPaused(true);
}

void BannerPane::mouseMoveEvent(QMouseEvent* event) {
    const bool overLink =
        m_page && !m_page->link.isEmpty() && imageRect().contains(event->position().toPoint());
    if (overLink)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void BannerPane::mouseReleaseEvent(QMouseEvent* event) {
    // Without an image the rectangle is null and contains no point, so a click on an empty pane
    // opens nothing.
    if (event->button() == Qt::LeftButton && imageRect().contains(event->position().toPoint())) {
        const QUrl target = linkTarget();
        // The pane takes no part in what the browser does with the link, as a web view would.
        if (!target.isEmpty()) (void)platform::shell().openAddress(target.toString());
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tsm::extras
