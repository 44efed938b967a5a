/*
 * Turns directory notifications for one folder into a delayed signal: the watcher's lambda calls
 * noted, which starts a single-shot timer, and due either emits or starts it again while m_held
 * returns true. An empty m_watched means that nothing is followed.
 */
#include "FolderWatch.h"

#include <QFile>

namespace tsm::browser {

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        if (path == m_watched) noted();
    });
    connect(&m_timer, &QTimer::timeout, this, &FolderWatch::due);
}

void FolderWatch::watch(const std::filesystem::path& folder) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(folder.native()));
    if (folder == m_folder && watching()) return;
    if (!m_watched.isEmpty()) m_watcher.removePath(m_watched);
    m_timer.stop();
    m_folder = folder;
    m_watched.clear();
    if (folder.empty()) return;
    // The name is kept only when addPath succeeds, so after a failure watching() is false and
    // another call with the same folder tries again.
    if (m_watcher.addPath(path)) m_watched = path;
}

bool FolderWatch::watching() const {
    return !m_watched.isEmpty() && m_watcher.directories().contains(m_watched);
}

void FolderWatch::setDelay(int milliseconds) {
    m_delay = std::max(0, milliseconds);
}

void FolderWatch::noted() {
    // The first change of a burst sets the time; the others come with it.
    if (!m_timer.isActive()) m_timer.start(m_delay);
}

void FolderWatch::due() {
    if (m_held && m_held()) {
        m_timer.start(kHeldRetryMilliseconds);
        return;
    }
    emit changed();
}

}  // namespace tsm::browser
