#pragma once
// frmMain: the main window. The folder tree `tr` on the left, the file list `lv` beside it, the
// tag editor `TagsPanels12` on the right, the banner `frBanner`, the splitter bar `imgSplitter`
// between tree and list, the status bar `sb` whose first panel names the current folder; the
// menu bar and toolbars come from Bar, and every tool reaches one CommandDispatcher.
//
// The constructor runs the load handler: the player toolbar, the geometry, the view, the tree,
// the start folder, the list, the panes, the captions, then a fresh read of the folder. Closing
// runs the unload handler, which saves the window's settings once per run.
//
// Geometry is kept in twips as the settings store it and converted at the screen's logical
// resolution; every pane is placed by SizeControls.
//
// On the desktop (frmMainDesktop.cpp): the window starts in the folder of the command line's
// request (Global::State::startRequest) and shows what other starts hand over (otherStart);
// items dropped on the list or on a folder of the tree are pasted there as Paste does; the list
// and the tree follow what other programs do in the folder shown (FolderWatch); every control
// has an accessible name and description in the interface language, from the caption tables.

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/FileCommands.h"
#include "browser/FileList.h"
#include "browser/FolderKeys.h"
#include "browser/FolderTree.h"
#include "browser/Volumes.h"
#include "browser/ui/FolderWatch.h"
#include "browser/ui/IconCache.h"
#include "editor/TagsFromNames.h"
#include "mainwindow/CommandDispatcher.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Jobs.h"
#include "mainwindow/SizeControls.h"
#include "platform/Dialogs.h"
#include "settings/Environment.h"
#include "settings/Global.h"
#include "settings/WindowSettings.h"

class QFrame;
class QLabel;
class QTabWidget;

namespace tsm::editor {
class TagEditor;
}
namespace tsm::extras {
class BannerPane;
}

namespace tsm::browser {
class FileListView;
class FolderTreeWidget;
}  // namespace tsm::browser

namespace tsm::platform {
class Player;
}

namespace tsm::winamp {
class WinAMP_Control;
}

namespace tsm::mainwindow {

class Bar;

class frmMain final : public QMainWindow {
    Q_OBJECT
public:
    // `state` is what start-up fixed; it must outlive the window. `env` gives the user's folders.
    // `volumes` replaces the machine's mount table (tests); nullopt reads it.
    frmMain(Global::State& state, settings::Environment env,
            std::optional<std::vector<browser::Volume>> volumes = std::nullopt,
            QWidget* parent = nullptr);
    ~frmMain() override;

    // The parts that other windows and tests reach.
    Bar& bar() const { return *m_bar; }
    CommandDispatcher& dispatcher() { return m_dispatcher; }
    Jobs& jobs() { return *m_jobs; }
    browser::FolderTreeWidget& tree() const { return *m_tr; }
    browser::FileListView& list() const { return *m_lv; }
    browser::FolderTree& folderTree() { return m_treeModel; }
    browser::FileList& fileList() { return m_files; }
    const browser::FolderKeys& keys() const { return m_keys; }
    const browser::Clipboard& clipboard() const { return m_clipboard; }
    // The tag editor's pane, and its tab set TagsPanels12.
    editor::TagEditor& tagEditor() const { return *m_editor; }
    QTabWidget& editor() const;
    QFrame& banner() const { return *m_banner; }
    QWidget& splitterBar() const { return *m_splitter; }

    // The current folder: "Desktop" or a folder key, as the status bar's first panel holds it.
    const std::string& currentFolder() const { return m_currentFolder; }
    // The status bar's first panel as shown.
    QString statusText() const;
    std::string_view language() const { return m_state.language; }
    CommandState commandState() const;

    bool treeShown() const { return m_treeShown; }
    bool editorShown() const { return m_editorShown; }
    bool bannerShown() const { return m_bannerShown; }
    // The splitter position in twips.
    int splitterPosition() const { return m_splitterTwips; }
    double dpi() const;

    // The file list's rows and the tree, read anew; the window laid out.
    void RefreshAll();
    // The current folder read anew and the list refilled; the first item loaded.
    void RefreshFolder();
    // Lays out every pane for splitter position x, in twips.
    void SizeControls(int x);
    // Sets the captions of the interface language of the moment.
    void ApplyLanguage();
    // The mask boxes' lists in the interface language, their selection from the settings.
    void FillMaskBar();
    // The item-click handler: the item the tag editor shows and ID_Play looks at. An MP3 file
    // (a name ending in "MP3" or "mp3") is loaded with FillTag, any other file shown as a
    // picture; nothing is loaded while the editor is hidden or a job runs, nor while the editor
    // holds edits not saved, which it keeps (a click of the user's asks first, listItemClicked).
    void ItemClick(int row);
    // Loads the file into the tag editor; a file that cannot be read leaves Save disabled.
    void FillTag(const std::filesystem::path& file);

    // The window's settings as SaveSet writes them.
    settings::WindowSettings windowSettings() const;

    // What another start hands over (SingleInstance): its arguments, read from its working
    // folder, shown as openRequested shows them; then the window comes to the front. Without
    // arguments it only comes to the front.
    void otherStart(const std::filesystem::path& workingFolder,
                    const std::vector<std::string>& arguments);
    // Shows what a command line asks: the arguments that name neither a folder nor a file in
    // one warning, then (once maybeSave lets it) the request's folder in the tree and the list,
    // its files selected and the first loaded into the editor, else the first item as a click
    // on a folder loads it. While a job runs, a dialog of the window stands or a file command
    // works, the request waits until they are done; a later one takes its place.
    void openRequested(const Global::OpenRequest& request);
    // Items dropped on the list or the tree: copied into `folder` (moved with `move`) through
    // the file commands as Paste does, with its replace question, progress window and report of
    // failures. Items that all stand in `folder` already (a drag inside the list) are left
    // alone. The list shows the change keeping its selection, with the items pasted into the
    // folder shown selected; the tree shows the folders added. Nothing while a job runs.
    void dropItems(const std::vector<std::filesystem::path>& items,
                   const std::filesystem::path& folder, bool move);
    // The folder shown read anew for a change another program made (what the watch calls once
    // a change has settled): the list keeps its order, selection, current item and scroll
    // position where their items are still there, the tree the folder's subfolders; the editor
    // keeps its file. A folder shown that is gone gives way to its nearest folder still there.
    // Nothing while followHeld().
    void followFolder();
    // Whether a change of the folder shown waits: a job runs, a file command works, the user
    // edits a name in place or drags, a dialog or a menu stands.
    bool followHeld() const;
    browser::FolderWatch& folderWatch() { return m_watch; }

    // The player commands (winamp/PlayerCommands.h): ID_Play plays the list's selected item,
    // ID_Pause and ID_Stop steer the running player, ID_AddAll plays and ID_AddList enqueues the
    // shown folder. The player is reached on the session bus of the window's environment, and
    // programs start with that environment.
    void PlaySelected();
    void PausePlayback();
    void StopPlayback();
    void PlayFolder();
    void EnqueueFolder();

signals:
    // An item was handed to the tag editor: a file's path, or a folder's.
    void itemLoaded(const std::filesystem::path& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void registerCommands();
    void makeJobs();
    void load();
    void placeWindow(const settings::StoredWindowSettings& stored);
    // What placeWindow left to the layout: without a splitter position in the file the tree as
    // wide as its labels need (at least the designed 2500 twips, at most a third of the screen),
    // without a width or height in the file the window grown to neededSize within the screen.
    void fitUnstoredGeometry(const settings::StoredWindowSettings& stored);
    // The window's size (without its frame) at which the layout gives every pane the room its
    // controls ask for in either language: the menu bar and the toolbars in their one row with
    // every tool, the tree as wide as the splitter position, the list at its size hint, the tag
    // editor's pages and the banner's page whole.
    QSize neededSize() const;
    void buildTree();
    void updateCommandState();

    // What the user does in the tree and the list. Whatever would take another file or folder
    // into the editor's place asks first (maybeSave), and stays where it was on Cancel.
    void treeNodeClicked(browser::NodeId node);
    // A click on an item, or a key that made it the current one.
    void listItemClicked(int row);
    void listDoubleClicked(int row);
    void listColumnClicked(int column);
    void listMouseReleased(Qt::MouseButton button, const QPoint& globalPosition, int row);
    void listRenameRequested(int row, const QString& newText);

    // Reads a folder into the list's arrays, with the messages of a failure; does not draw.
    void ScanFolder(const std::string& folder);
    void FillLV();
    // Makes a folder the current one, read and drawn with the column marks reset.
    void showFolder(const std::string& folder);
    // The list's first item handed to the item-click handler, when there is one.
    void loadFirstItem();
    void selectFolderInTree(const std::string& key);
    void reportCannotSelect(const Error& error);
    // A warning titled "Tunesmith".
    void warn(const QString& text);

    // The commands.
    void setView(int view);
    void FolderUp();
    void openItem();
    void newFolder();
    void cutOrCopy(bool cut);
    void paste();
    // Paste's work: the clipboard's items into `folder`, its questions, progress and report.
    browser::PasteOutcome pasteItems(const browser::Clipboard& clipboard,
                                     const std::filesystem::path& folder);
    void deleteItems();
    void openAddress(const QString& address);
    void showOptions();
    std::string playerName() const;
    void reportPasteFailures(const browser::PasteOutcome& outcome, browser::ClipAction action);
    void setLanguage(std::string_view language);
    void togglePane(bool& shown);

    std::vector<std::filesystem::path> selectedPaths() const;
    std::filesystem::path shownFolderPath() const;
    LayoutInput layoutInput() const;
    void applyLayout(const Layout& layout);
    // A change of a mask box, written to the settings at once.
    void maskBoxChanged(const QString& id);
    // The editor's Save: both tags of the file it shows, every time; with chkForAll then the
    // batch tag write into that file's folder, the list read anew and the saved file shown again
    // first where the list shows that folder.
    void saveTag();
    // Saves the editor's file; true when both tags were written (the tag classes said why not).
    bool saveShownFile();
    // With edits not saved in the editor, asks "save changes?": true to go on (Yes and saved, or
    // No, the file shown again as it is on the disk), false to stay (Cancel, or a failed save).
    bool maybeSave();
    // Selects the list's row of the editor's file (the rows of its files, where it shows several),
    // or nothing where the list does not show it.
    void selectEditorRow();
    // The title: the editor's file, with the mark of edits pending, and its folder where the
    // list shows another.
    void updateTitle();
    // The batch tag write's work, prepared when its timer fires: the items of the source file's
    // folder (the list's, where it shows that folder) and the editor's values and marks of that
    // moment.
    JobWork saveTagWork(const std::string& source);
    // The fix of the text encoding of the list's selected files, or of every file of the list
    // when no file is selected.
    JobWork fixEncodingWork();
    // The files a command for "the selected files or the folder" takes: the list's selected
    // files, or every file of the list when none is selected.
    std::vector<editor::BatchItem> chosenFiles() const;
    // Tags from file names for the chosen files: the plan shown first, then, on OK, the job
    // that writes it (tagsFromNamesWork).
    void tagsFromNames();
    JobWork tagsFromNamesWork();
    // The MP3 files (names ending in "mp3" or "MP3") selected in the list.
    std::vector<std::filesystem::path> selectedMp3Files() const;
    // With two or more of them, the editor shows them at once (unless it does already); false
    // with fewer.
    bool showSelectedFiles();
    // Save with several files in the editor: the fields changed go into each of them, behind the
    // progress window (the job "SaveSelection", saveSelectionWork); the editor shows them as
    // saved.
    void saveSelection();
    JobWork saveSelectionWork();
    // A tool of the picture toolbar; for ID_AddPicture `file`, when given, in place of the
    // dialog's choice (a picture dropped on the picture page).
    void pictureTool(const QString& id, const std::filesystem::path& file = {});

    // The player: its link and commands, and the texts that name the player found in place of
    // Winamp (the folder commands' captions, the player toolbar's title), set anew when the
    // language or the player changes.
    void registerPlayerCommands();
    void applyPlayerTexts();

    // The desktop's side (frmMainDesktop.cpp).
    void connectDesktop();
    // The list selects these files of the folder shown and the editor loads the first; none of
    // them there: the first item is loaded as after a click on the folder.
    void showFiles(const std::vector<std::filesystem::path>& files);
    // The warning that names the arguments that name neither a folder nor a file.
    void reportUnusable(const std::vector<std::string>& arguments);
    void comeToFront();
    // The tree's node of the folder shown takes the subfolders the list read last.
    void refreshTreeFolder();
    // The accessible names and descriptions of the caption tables in the language, set on the
    // controls they name (a tab set's also on its tab bar, an editable box's on its text box);
    // the tools without a caption named by their tool tips, Qt's own buttons of the toolbars
    // and the table by texts of their own.
    void applyAccessibleTexts(std::string_view language);

    Global::State& m_state;
    settings::Environment m_env;
    std::optional<std::vector<browser::Volume>> m_fixedVolumes;
    std::vector<browser::Volume> m_volumes;
    browser::FolderKeys m_keys;
    browser::FolderTree m_treeModel;
    browser::FileList m_files;
    browser::IconCache m_icons;
    browser::Clipboard m_clipboard;
    CommandDispatcher m_dispatcher;
    // The tag code's messages, shown in message boxes while the window lives.
    platform::DialogsMessageSink m_messages;
    std::unique_ptr<Jobs> m_jobs;

    Bar* m_bar = nullptr;
    browser::FolderTreeWidget* m_tr = nullptr;
    browser::FileListView* m_lv = nullptr;
    editor::TagEditor* m_editor = nullptr;
    QFrame* m_banner = nullptr;
    extras::BannerPane* m_web = nullptr;
    QWidget* m_splitter = nullptr;
    QFrame* m_movingBar = nullptr;
    QLabel* m_statusPanel = nullptr;
    QTimer m_bannerTimer;
    QTimer m_selectionTimer;  // the list's selection, once it has settled, to the editor
    std::unique_ptr<platform::Player> m_player;
    std::unique_ptr<winamp::WinAMP_Control> m_winamp;

    std::string m_currentFolder = std::string(browser::kDesktopKey);
    bool m_treeShown = true;
    bool m_editorShown = true;
    bool m_bannerShown = true;
    int m_splitterTwips = 2500;
    int m_playerBarStatus = 16;
    SortColumn m_sortColumn = SortColumn::Name;
    std::string m_clickedItemText;
    SplitterDrag m_drag;
    std::optional<editor::NamesPlan> m_namesPlan;  // the plan approved, until its job takes it
    struct SelectionWrite {
        std::vector<editor::BatchItem> items;
        editor::FileEdit edit;
    };
    std::optional<SelectionWrite> m_selectionWrite;  // the same of a Save of several files
    bool m_loaded = false;
    int m_layoutDepth = 0;

    browser::FolderWatch m_watch;
    // File commands at work with event loops of their own (Paste's questions and progress).
    int m_fileWork = 0;
    // A command line's request waiting for a job or a dialog to end, and what looks again.
    std::optional<Global::OpenRequest> m_pendingOpen;
    QTimer m_pendingTimer;
};

}  // namespace tsm::mainwindow
