#include "IconCache.h"

#include <QFile>
#include <QImageReader>
#include <QStyle>

#include <algorithm>

namespace tsm::browser {

namespace {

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

}  // namespace

IconCache::IconCache(const QStyle* style) : m_style(style) {}

QIcon IconCache::make(std::string_view key, const Ico::IconSource& source) const {
    if (!source.file.empty()) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(source.file.native()));
        QImageReader reader(file);
        if (reader.canRead()) {
            QIcon icon(file);
            if (!icon.isNull()) return icon;
        }
    }
    for (const std::string& name : source.themeNames) {
        const QString themeName = QString::fromStdString(name);
        if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
    return m_style ? m_style->standardIcon(fallbackPicture(key, source)) : QIcon();
}

bool IconCache::add(std::string_view key, const Ico::IconSource& source) {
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
