// frmMain on the desktop: the command line and other starts, drops, the folder followed, the
// accessible texts.

#include "frmMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <set>

#include "browser/ui/FileListView.h"
#include "browser/ui/FolderTreeWidget.h"
#include "editor/ui/TagEditor.h"
#include "mainwindow/Captions.h"

namespace tsm::mainwindow {

namespace fs = std::filesystem;
using browser::sameFolder;

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// While it lives, a change of the folder shown waits (followHeld).
class FileWork {
public:
    explicit FileWork(int& depth) : m_depth(depth) { ++m_depth; }
    ~FileWork() { --m_depth; }
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

private:
    // A count, not a flag: guards may nest, and followHeld and openRequested hold back until the
    // outermost one has gone. It refers to the window's m_fileWork, so a guard must not outlive
    // the window.
    int& m_depth;
};

constexpr std::size_t kUnusableShown = 10;

}  // namespace

void frmMain::connectDesktop() {
    m_watch.setHeld([this] { return followHeld(); });
    connect(&m_watch, &browser::FolderWatch::changed, this, &frmMain::followFolder);
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(browser::FolderWatch::kHeldRetryMilliseconds);
    connect(&m_pendingTimer, &QTimer::timeout, this, [this] {
        // Takes the request out before openRequested runs, since that may put it straight back
        // into m_pendingOpen and start the timer again; clearing the member afterwards would lose
        // it.
        if (std::optional<Global::OpenRequest> request = std::exchange(m_pendingOpen, {}))
            openRequested(*request);
    });

    // A drop is taken at once and worked on once the drag has ended, so that the program it
    // came from is not held up by the questions and the copy.
    connect(m_lv, &browser::FileListView::itemsDropped, this,
            [this](const std::vector<fs::path>& items, int row, bool move) {
                // The target is settled now, while the row number still fits the list; a refill
                // before the timer fires could put another item there. A drop on a file or outside
                // the rows goes to the folder shown.
                fs::path folder = shownFolderPath();
                if (row >= 0 && row < m_lv->count() && m_lv->row(row).isFolder)
                    folder = m_lv->row(row).path;
                QTimer::singleShot(0, this,
                                   [this, items, folder, move] { dropItems(items, folder, move); });
            });
    connect(m_tr, &browser::FolderTreeWidget::itemsDropped, this,
            [this](const std::vector<fs::path>& items, browser::NodeId node, bool move) {
                // A node id past the model's end names no folder, so the drop is let go. As for
                // the list, the path is copied here and not looked up again when the timer fires.
                if (node >= m_treeModel.size()) return;
                const fs::path folder = m_treeModel.node(node).path;
                QTimer::singleShot(0, this,
                                   [this, items, folder, move] { dropItems(items, folder, move); });
            });
    connect(m_editor, &editor::TagEditor::pictureDropped, this,
            [this](const fs::path& file) { pictureTool(QStringLiteral("ID_AddPicture"), file); });
}

// ---- The command line and other starts ------------------------------------------------------

void frmMain::otherStart(const fs::path& workingFolder, const std::vector<std::string>& arguments) {
    comeToFront();
    if (!arguments.empty()) openRequested(Global::openRequest(arguments, workingFolder));
}

void frmMain::comeToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void frmMain::openRequested(const Global::OpenRequest& request) {
    if (request.empty()) return;
    // The new request replaces one still waiting, and starting the timer again begins its interval
    // afresh. When it fires, this test is made again.
    if (m_jobs->busy() || m_fileWork > 0 || QApplication::activeModalWidget()) {
        m_pendingOpen = request;
        m_pendingTimer.start();
        return;
    }
    // Ahead of the folder test, so a request made up of unusable arguments alone still gets its
    // warning. The save question is asked only when there is a folder to go to.
    if (!request.unusable.empty()) reportUnusable(request.unusable);
    if (request.folder.empty() || !maybeSave()) return;
    const std::string key = m_keys.key(request.folder);
    selectFolderInTree(key);
    // Must come before showFiles, which looks for the files among the list's rows.
    showFolder(key);
    showFiles(request.files);
}

void frmMain::showFiles(const std::vector<fs::path>& files) {
    // Rows are gathered in the order of the request, not of the list, so the front one belongs to
    // the first requested file found: with b.mp3 in row 4 and a.mp3 in row 3, asked for in that
    // order, rows is {4, 3} and row 4 is loaded. File names must match exactly; the parent folders
    // are compared by sameFolder.
    std::vector<int> rows;
    for (const fs::path& file : files)
        for (int i = 0; i < m_lv->count(); ++i)
            if (!m_lv->row(i).isFolder && m_lv->row(i).path.filename() == file.filename() &&
                sameFolder(m_lv->row(i).path.parent_path(), file.parent_path()))
                rows.push_back(i);
    if (rows.empty() || (m_editorShown && m_editor->modified())) {
        loadFirstItem();
        return;
    }
    m_lv->selectRows(rows);
    ItemClick(rows.front());
}

void frmMain::reportUnusable(const std::vector<std::string>& arguments) {
    QStringList names;
    for (std::size_t i = 0; i < arguments.size() && i < kUnusableShown; ++i)
        names << fromUtf8(browser::displayText(arguments[i]));
    if (arguments.size() > kUnusableShown) names << QStringLiteral("…");
    warn(qText(texts::NoSuchFolderOrFile, language()).arg(names.join(QLatin1Char('\n'))));
}

// ---- Drops -----------------------------------------------------------------------------------

void frmMain::dropItems(const std::vector<fs::path>& items, const fs::path& folder, bool move) {
    if (items.empty() || folder.empty() || m_jobs->busy()) return;
    // A clipboard of its own lets the drop share Paste's work while what the user cut or copied in
    // m_clipboard stays as it is.
    browser::Clipboard dropped;
    if (move)
        dropped.Cut(items);
    else
        dropped.Copy(items);
    const std::vector<fs::path>& sources = dropped.ClipFiles();
    if (std::all_of(sources.begin(), sources.end(),
                    [&](const fs::path& item) { return sameFolder(item.parent_path(), folder); }))
        return;
    const browser::PasteOutcome outcome = pasteItems(dropped, folder);

    // The tree's folder dropped on shows the folders that came; the list what changed.
    std::vector<fs::path> subfolders;
    // The target need not be the folder shown, and followFolder looks after that one alone, so the
    // tree gets the target's subfolders here, read from the disk.
    browser::HasSubDir(folder, subfolders);
    m_treeModel.refreshChildren(m_treeModel.find(m_keys.key(folder)), subfolders);
    followFolder();
    // Only a list showing the target has rows for the pasted items. They are looked up after
    // followFolder, whose refill may have changed the row numbers.
    if (!sameFolder(folder, m_files.folder())) return;
    std::set<fs::path> pasted(outcome.pasted.begin(), outcome.pasted.end());
    std::vector<int> rows;
    for (int i = 0; i < m_lv->count(); ++i)
        if (pasted.count(m_lv->row(i).path)) rows.push_back(i);
    if (!rows.empty()) {
        m_lv->selectRows(rows);
        updateCommandState();
    }
}

// ---- The folder followed ------------------------------------------------------------------

bool frmMain::followHeld() const {
    // Wider than the test in openRequested: an open menu, a busy list or a window not yet loaded
    // also holds a folder change back.
    return !m_loaded || m_jobs->busy() || m_fileWork > 0 || m_lv->busy() ||
           QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void frmMain::followFolder() {
    if (followHeld()) return;
    const fs::path folder = m_files.folder();
    if (folder.empty()) return;
    // Taken after the check above, which would otherwise count it and return. It keeps a further
    // change from entering here while a warning below runs its event loop.
    const FileWork work(m_fileWork);
    std::error_code error;
    // With the error code a failed check does not throw but counts as a folder gone. The walk up
    // ends at the first directory or at the root: with /m/a gone, /m/a/b gives /m/a, then /m.
    if (!fs::is_directory(folder, error)) {
        // The folder shown went: its nearest folder still there takes its place.
        fs::path up = folder;
        while (up.has_relative_path() && !fs::is_directory(up, error)) up = up.parent_path();
        const std::string key = m_keys.key(up);
        // Comes first because refreshTreeFolder works on m_currentFolder and the subfolders read
        // last, and must find those of the new folder.
        showFolder(key);
        refreshTreeFolder();
        selectFolderInTree(key);
        loadFirstItem();
        return;
    }
    (void)m_files.ScanFolderAgain();
    if (const journal::Recovery& recovered = m_files.lastRecovery(); !recovered.empty())
        warn(fromUtf8(recoveryText(recovered, language())));
    m_lv->refill(m_files.FillLV());
    for (const std::string& key : m_files.takeNewIconKeys())
        if (const browser::Ico::IconSource* source = m_files.iconSource(key))
            m_icons.add(key, *source);
    refreshTreeFolder();
    updateTitle();
    updateCommandState();
}

void frmMain::refreshTreeFolder() {
    std::vector<fs::path> subfolders;
    for (const browser::FolderEntry& entry : m_files.SubFolders()) subfolders.push_back(entry.Path);
    m_treeModel.refreshChildren(m_treeModel.find(m_currentFolder), subfolders);
}

// ---- Accessible texts ----------------------------------------------------------------------

void frmMain::applyAccessibleTexts(std::string_view lang) {
    for (const ControlCaption& c : controlCaptions()) {
        if (c.slot != Slot::AccessibleName && c.slot != Slot::AccessibleDescription) continue;
        QWidget* widget = findChild<QWidget*>(fromUtf8(c.control));
        if (!widget) continue;
        // The tab bar and the text box are widgets with accessible texts of their own, so each
        // gets the same text as the control around it.
        QList<QWidget*> parts{widget};
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) parts << tabs->tabBar();
        if (auto* box = qobject_cast<QComboBox*>(widget); box && box->lineEdit())
            parts << static_cast<QWidget*>(box->lineEdit());
        const QString text = qText(c.text, lang);
        for (QWidget* part : parts) {
            if (c.slot == Slot::AccessibleName)
                part->setAccessibleName(text);
            else
                part->setAccessibleDescription(text);
        }
    }
    // The picture buttons of the tools that have only a tool tip.
    for (QToolBar* toolbar : findChildren<QToolBar*>())
        for (QAction* action : toolbar->actions())
            if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
                button && action->text().isEmpty())
                button->setAccessibleName(action->toolTip());
    // Qt's own: the button of the tools a bar has no room for, the table's corner button.
    for (QToolButton* more : findChildren<QToolButton*>())
        if (more->objectName() == QLatin1String("qt_toolbar_ext_button") ||
            more->objectName() == QLatin1String("qt_menubar_ext_button"))
            more->setAccessibleName(qText(texts::MoreTools, lang));
    // Direct children only, so that buttons deeper inside the table, such as those of an editor or
    // a header, keep their own names.
    for (QAbstractButton* corner :
         m_lv->tableView()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        corner->setAccessibleName(qText(texts::SelectAll, lang));
    if (const Toolbar* menu = findToolbar("Menu"))
        menuBar()->setAccessibleName(qText(menu->title, lang));
}

}  // namespace tsm::mainwindow
