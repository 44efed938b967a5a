#pragma once
// FolderWatch: follows the folder the list shows for what other programs do to its entries (a
// file or folder added, renamed or removed, their attributes changed, the folder itself removed
// or renamed), through QFileSystemWatcher, one kernel watch and no reading. The changes of a
// burst come as one `changed`, `delay` after the first of them, however many follow meanwhile.
// While `held` says so (a job runs, the user edits a name, a dialog stands), `changed` waits
// and comes once that is over. A folder that cannot be watched (no watch left, no such folder)
// is simply not followed.

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace tsm::browser {

class FolderWatch final : public QObject {
    Q_OBJECT
public:
    // How often a held change looks again whether it may come.
    static constexpr int kHeldRetryMilliseconds = 100;

    explicit FolderWatch(QObject* parent = nullptr);

    // Follows `folder` in place of the one before; the changes noted of that one are dropped.
    // An empty path follows nothing. The same folder again keeps its changes noted.
    void watch(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return m_folder; }
    // Whether the kernel follows the folder.
    bool watching() const;
    // Milliseconds from the first change of a burst to `changed`.
    void setDelay(int milliseconds);
    int delay() const { return m_delay; }
    void setHeld(std::function<bool()> held) { m_held = std::move(held); }
    // Whether a change waits to be told.
    bool pending() const { return m_timer.isActive(); }

signals:
    void changed();

private:
    void noted();
    void due();

    QFileSystemWatcher m_watcher;
    QTimer m_timer;
    std::filesystem::path m_folder;
    QString m_watched;
    std::function<bool()> m_held;
    int m_delay = 250;
};

}  // namespace tsm::browser
