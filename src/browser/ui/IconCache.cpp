/*
 * Builds icons and stores them by key. For a key not yet stored, add calls make, which tries the
 * source's file, then its theme names, then a drawn page or a style picture chosen by
 * fallbackPicture. A lookup falls back from the key to the default key and then to the style, so
 * it works before addStandardIcons has run, as long as there is a style.
 */
#include "IconCache.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace tsm::browser {

namespace {

// Exact keys are tested before theme names, so a drive whose source also lists "folder" keeps its
// drive picture. A key that matches nothing ends as SP_FileIcon, the result that lets make draw an
// extension page instead.
QStyle::StandardPixmap fallbackPicture(std::string_view key, const Ico::IconSource& source) {
    if (key == Ico::kOpenFolder) return QStyle::SP_DirOpenIcon;
    if (key == Ico::kDesktop) return QStyle::SP_DesktopIcon;
    if (key == driveImageKey(DriveType::Removable)) return QStyle::SP_DriveFDIcon;
    if (key == driveImageKey(DriveType::Remote)) return QStyle::SP_DriveNetIcon;
    if (key == driveImageKey(DriveType::Cdrom)) return QStyle::SP_DriveCDIcon;
    if (key == driveImageKey(DriveType::Fixed) || key == driveImageKey(DriveType::Ram))
        return QStyle::SP_DriveHDIcon;
    const bool folder = key == Ico::kFolder ||
                        std::find(source.themeNames.begin(), source.themeNames.end(), "folder") !=
                            source.themeNames.end();
    return folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon;
}

// A page with a folded corner and the extension written across it, at the usual icon sizes:
// the picture of a file type that the icon theme does not draw.
QIcon extensionIcon(std::string_view extension) {
    // Extensions with the same first four characters share label and colour: "torrent" becomes
    // "TORR".
    const QString label =
        QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()))
            .left(4)
            .toUpper();
    // One colour per extension, so that types tell apart at a glance.
    unsigned hash = 2166136261u;
    for (const QChar c : label) hash = (hash ^ c.unicode()) * 16777619u;
    // The hash runs over the upper-cased label, so "mp3" and "MP3" get one colour. Unsigned
    // overflow wraps by definition, and the remainder stays within the HSV hue range of 0 to 359.
    const int hue = static_cast<int>((hash >> 8) % 360u);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 32 the page is 24.96 wide, begins 3.52 from the left and has a fold of 8.
        const qreal w = size * 0.78;
        const qreal left = (size - w) / 2;
        const qreal fold = size * 0.25;
        QPainterPath page;
        page.moveTo(left, 0.5);
        page.lineTo(left + w - fold, 0.5);
        page.lineTo(left + w, fold);
        page.lineTo(left + w, size - 0.5);
        page.lineTo(left, size - 0.5);
        page.closeSubpath();
        p.setPen(QPen(QColor(110, 110, 110), 1));
        p.setBrush(QColor(250, 250, 250));
        p.drawPath(page);
        p.setBrush(QColor(220, 220, 220));
        p.drawPolygon(QPolygonF({QPointF(left + w - fold, 0.5), QPointF(left + w - fold, fold),
                                 QPointF(left + w, fold)}));
        if (size >= 24 && !label.isEmpty()) {
            const QRectF band(left - 1, size * 0.52, w + 2, size * 0.3);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsv(hue, 170, 190));
            p.drawRect(band);
            QFont font;
            font.setBold(true);
            // At size 24 the band is 7.2 high; 80 percent of that is 5.76, cut to 5 and raised to
            // the minimum of 6. Size 16 never gets here and shows a coloured bar without text.
            font.setPixelSize(std::max(6, static_cast<int>(band.height() * 0.8)));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(band, Qt::AlignCenter, label);
        } else if (!label.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsv(hue, 170, 190));
            p.drawRect(QRectF(left + 2, size * 0.55, w - 4, size * 0.22));
        }
        // Painting must end before the pixmap is handed to the icon, since a pixmap should not be
        // copied while a painter is active on it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Keys that name a kind of file by its extension, as the file list hands them out: short, no
// path, no standard key.
bool isExtensionKey(std::string_view key) {
    // The limit counts bytes, not characters, so a short extension in a multi-byte script can fail
    // it and get the style's file picture.
    return !key.empty() && key.size() <= 8 && key.find('/') == std::string_view::npos &&
           key != Ico::kDefault && key != Ico::kFolder && key != Ico::kOpenFolder &&
           key != Ico::kDesktop;
}

}  // namespace

IconCache::IconCache(const QStyle* style) : m_style(style) {}

QIcon IconCache::make(std::string_view key, const Ico::IconSource& source) const {
    if (!source.file.empty()) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(source.file.native()));
        QImageReader reader(file);
        // A QIcon made from a file name is not null even when the file cannot be decoded, so the
        // reader has to look at the content first; otherwise the theme and style would never be
        // tried.
        if (reader.canRead()) {
            QIcon icon(file);
            if (!icon.isNull()) return icon;
        }
    }
    for (const std::string& name : source.themeNames) {
        const QString themeName = QString::fromStdString(name);
        if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
    const QStyle::StandardPixmap fallback = fallbackPicture(key, source);
    if (fallback == QStyle::SP_FileIcon && isExtensionKey(key)) return extensionIcon(key);
    return m_style ? m_style->standardIcon(fallback) : QIcon();
}

bool IconCache::add(std::string_view key, const Ico::IconSource& source) {
    // Lookup and insertion are one step: for a stored key the map stays untouched and make is not
    // run, so its file is not read again.
    auto [it, inserted] = m_icons.try_emplace(std::string(key));
    if (inserted) it->second = make(key, source);
    return inserted;
}

QIcon IconCache::icon(std::string_view key) const {
    if (auto it = m_icons.find(std::string(key)); it != m_icons.end()) return it->second;
    if (auto it = m_icons.find(std::string(Ico::kDefault)); it != m_icons.end()) return it->second;
    return m_style ? m_style->standardIcon(QStyle::SP_FileIcon) : QIcon();
}

void IconCache::addStandardIcons() {
    for (const Ico::StandardImage& image : Ico::GetIcons()) add(image.key, image.source);
}

}  // namespace tsm::browser
