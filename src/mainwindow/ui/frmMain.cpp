#include "frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "Bar.h"
#include "PasteProgress.h"
#include "base/Messages.h"
#include "browser/ui/FileListView.h"
#include "browser/ui/FolderTreeWidget.h"
#include "editor/SelectionEdit.h"
#include "editor/WriteMarkedFields.h"
#include "editor/ui/TagEditor.h"
#include "extras/Banners.h"
#include "extras/ui/BannerPane.h"
#include "extras/ui/frmAbout.h"
#include "frmProgress.h"
#include "frmRenamePreview.h"
#include "frmUndoRename.h"
#include "mainwindow/Captions.h"
#include "metadata/TagFile.h"
#include "platform/Dialogs.h"
#include "platform/Player.h"
#include "platform/PlayerMpris.h"
#include "platform/QtLanguage.h"
#include "platform/Shell.h"
#include "rename/MaskModel.h"
#include "rename/RenameJournal.h"
#include "rename/SplitName.h"
#include "settings/Geometry.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsLocation.h"
#include "settings/UserDirs.h"
#include "settings/WindowSettings.h"
#include "settings/ui/frmOptions.h"
#include "winamp/PlayerCommands.h"
#include "winamp/WinAMP_Control.h"
#include "winamp/ui/frmFindWinamp.h"

namespace tsm::mainwindow {

namespace fs = std::filesystem;
using browser::FileListView;
using browser::FolderTreeWidget;
using browser::NodeId;
using browser::sameFolder;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// One inch, so 96 pixels at 96 dpi.
constexpr int kColumnWidthTwips = 1440;

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path as the user reads it.
QString shown(const fs::path& path) {
    return fromUtf8(browser::displayText(path.native()));
}

QRect toQRect(const settings::Rect& r) {
    return {r.x, r.y, r.width, r.height};
}
settings::Rect fromQRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

frmMain::frmMain(Global::State& state, settings::Environment env,
                 std::optional<std::vector<browser::Volume>> volumes, QWidget* parent)
    : QMainWindow(parent),
      m_state(state),
      m_env(std::move(env)),
      m_fixedVolumes(std::move(volumes)),
      m_treeModel(m_keys),
      m_files(m_keys, state.settingsFile),
      m_icons(QApplication::style()),
      m_messages([] { return Global::state().language != "English"; }) {
    setObjectName("frmMain");
    setMessageSink(&m_messages);
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWidgets();
    makeJobs();
    registerCommands();
    connectDesktop();
    load();
}

frmMain::~frmMain() {
    setMessageSink(nullptr);
}

void frmMain::buildWidgets() {
    m_bar = new Bar(this);
    connect(m_bar, &Bar::toolClicked, &m_dispatcher, &CommandDispatcher::dispatch);
    connect(m_bar, &Bar::menuAboutToShow, this, [this] { updateCommandState(); });
    connect(m_bar, &Bar::comboChanged, this, &frmMain::maskBoxChanged);
    connect(&m_dispatcher, &CommandDispatcher::layoutRequested, this,
            [this] { SizeControls(m_splitterTwips); });
    connect(&m_dispatcher, &CommandDispatcher::dispatched, this, [this] { updateCommandState(); });

    auto* central = new QWidget(this);
    central->setObjectName("client");
    setCentralWidget(central);

    m_tr = new FolderTreeWidget(m_treeModel, m_icons, central);
    connect(m_tr, &FolderTreeWidget::nodeClicked, this, &frmMain::treeNodeClicked);

    m_lv = new FileListView(m_icons, central);
    connect(m_lv, &FileListView::itemClicked, this, &frmMain::listItemClicked);
    connect(m_lv, &FileListView::itemDoubleClicked, this, &frmMain::listDoubleClicked);
    connect(m_lv, &FileListView::columnClicked, this, &frmMain::listColumnClicked);
    connect(m_lv, &FileListView::mouseReleased, this, &frmMain::listMouseReleased);
    connect(m_lv, &FileListView::renameRequested, this, &frmMain::listRenameRequested);
    connect(m_lv, &FileListView::selectionChanged, this, [this] {
        updateCommandState();
        m_selectionTimer.start();
    });
    // A selection of several MP3 files made without a click on one (Ctrl+A, Shift and the keys)
    // reaches the editor too, once the list is done with it.
    m_selectionTimer.setSingleShot(true);
    m_selectionTimer.setInterval(0);
    connect(&m_selectionTimer, &QTimer::timeout, this, [this] {
        if (m_editorShown && !m_jobs->running() && !m_editor->modified()) showSelectedFiles();
    });
    // The file commands' keys act only while the list has the focus.
    for (const Command& c : commands())
        if (c.shortcutScope == ShortcutScope::FileList)
            if (QAction* action = m_bar->tool(c.id)) m_lv->addAction(action);

    m_editor = new editor::TagEditor(central);
    m_editor->setDialogFolder(settings::homeFolder(m_env));
    connect(m_editor, &editor::TagEditor::saveClicked, this, &frmMain::saveTag);
    connect(m_editor, &editor::TagEditor::editsChanged, this, &frmMain::updateTitle);
    connect(m_editor, &editor::TagEditor::pictureToolClicked, this,
            [this](const QString& id) { pictureTool(id); });

    m_banner = new QFrame(central);
    m_banner->setObjectName("frBanner");
    m_banner->setFrameShape(QFrame::StyledPanel);
    m_web = new extras::BannerPane(m_state, m_banner);
    m_bannerTimer.setObjectName("TimerBanner");
    m_bannerTimer.setInterval(extras::BannerInterval);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] {
        m_web->step();
        SizeControls(m_splitterTwips);
    });

    m_splitter = new QWidget(central);
    m_splitter->setObjectName("imgSplitter");
    m_splitter->setCursor(Qt::SplitHCursor);
    m_splitter->installEventFilter(this);
    m_movingBar = new QFrame(central);
    m_movingBar->setObjectName("picSplitter");
    m_movingBar->setFrameShape(QFrame::VLine);
    m_movingBar->setAutoFillBackground(true);
    m_movingBar->setBackgroundRole(QPalette::Dark);
    m_movingBar->hide();

    statusBar()->setObjectName("sb");
    m_statusPanel = new QLabel(statusBar());
    m_statusPanel->setObjectName("sbPanel1");
    m_statusPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(m_statusPanel, 1);
}

void frmMain::makeJobs() {
    Jobs::Hooks hooks;
    hooks.progressWindow = frmProgress::over(*this);
    hooks.renameRequest = [this] {
        return renameRequest(shownFolderPath(), m_lv->model().rows(), m_lv->selectedRows());
    };
    hooks.sizeControls = [this] { SizeControls(m_splitterTwips); };
    hooks.refreshAll = [this] { RefreshAll(); };
    hooks.messages = &m_messages;
    hooks.renameJournal = rename::journalFolder(m_env);
    hooks.showPreview = [this](const rename::RenamePreview& preview) {
        frmRenamePreview dialog(preview, language(), this);
        return dialog.exec() == QDialog::Accepted;
    };
    m_jobs = std::make_unique<Jobs>(m_state, std::move(hooks));
    m_jobs->setSaveTagJob([this](const std::string& source) { return saveTagWork(source); });
    m_jobs->setJob(kFixEncodingJob, [this](const std::string&) { return fixEncodingWork(); });
    m_jobs->setJob(kTagsFromNamesJob, [this](const std::string&) { return tagsFromNamesWork(); });
    m_jobs->setJob(kSaveSelectionJob, [this](const std::string&) { return saveSelectionWork(); });
}

void frmMain::registerCommands() {
    auto on = [this](std::string_view id, CommandDispatcher::Handler handler) {
        m_dispatcher.setHandler(id, std::move(handler));
    };
    on("ID_Open", [this] { openItem(); });
    on("ID_New_Folder", [this] { newFolder(); });
    on("ID_Copy", [this] { cutOrCopy(false); });
    on("ID_Cut", [this] { cutOrCopy(true); });
    on("ID_Paste", [this] { paste(); });
    on("ID_Del", [this] { deleteItems(); });
    on("ID_Exit", [this] { close(); });
    on("ID_Ad", [this] { togglePane(m_bannerShown); });
    on("ID_Tree", [this] { togglePane(m_treeShown); });
    on("ID_Editor", [this] {
        togglePane(m_editorShown);
        if (m_editorShown) RefreshFolder();
    });
    on("ID_View",
       [this] { setView(static_cast<int>(nextView(static_cast<ListView>(m_lv->view())))); });
    on("ID_Icon", [this] { setView(0); });
    on("ID_SmallIcon", [this] { setView(1); });
    on("ID_List", [this] { setView(2); });
    on("ID_Detail", [this] { setView(3); });
    on("ID_byName", [this] { listColumnClicked(0); });
    on("ID_bySize", [this] { listColumnClicked(1); });
    on("ID_byType", [this] { listColumnClicked(2); });
    on("ID_Grid", [this] { m_lv->setGridLines(!m_lv->gridLines()); });
    on("ID_Refresh", [this] { RefreshAll(); });
    on("ID_Russian", [this] { setLanguage("Russian"); });
    on("ID_English", [this] { setLanguage("English"); });
    on("ID_Help", [this] {
        const fs::path help = helpFilePath(settings::programFolder());
        // The desktop's opener may tell only a moment later that nothing could show the page.
        auto notShown = [window = QPointer<frmMain>(this), help](const Error& error) {
            if (!window) return;
            const Text& text = error.code == ENOENT ? texts::HelpMissing : texts::HelpNotShown;
            window->warn(qText(text, window->language()).arg(shown(help)));
        };
        if (auto opened = platform::shell().showPage(help, notShown); !opened.ok())
            notShown(opened.error());
    });
    on("ID_HomePage", [this] { openAddress(fromUtf8(HomePageAddress)); });
    on("ID_Mail", [this] { openAddress(fromUtf8(MailAddress)); });
    on("ID_Out", [this] { FolderUp(); });
    on("ID_Options", [this] { showOptions(); });
    on("ID_About", [this] {
        extras::frmAbout box(m_state.language, m_state.temporaryFolder, this);
        box.exec();
    });
    on("ID_Rename", [this] {
        // The rename reads the tags from the disk, and may rename the editor's file.
        if (maybeSave()) m_jobs->StartJob(kRenameJob);
    });
    on("ID_PreviewRename", [this] {
        if (maybeSave()) m_jobs->StartJob(kPreviewRenameJob);
    });
    on("ID_UndoRename", [this] {
        if (!maybeSave()) return;
        if (auto batch = frmUndoRename::choose(rename::journalFolder(m_env), language(), this))
            m_jobs->StartJob(kUndoRenameJob, batch->string());
    });
    on("ID_FixEncoding", [this] {
        // The fix reads the tags from the disk, and may write the editor's file.
        if (maybeSave()) m_jobs->StartJob(kFixEncodingJob);
    });
    on("ID_TagsFromNames", [this] {
        // The names' values go into the files on the disk, the editor's among them.
        if (maybeSave()) tagsFromNames();
    });
    registerPlayerCommands();
}

// ---- Start-up ------------------------------------------------------------------------------

void frmMain::load() {
    const fs::path& file = m_state.settingsFile;
    Global::awaitPlayer(m_state);
    const settings::StoredWindowSettings stored = settings::readWindowSettings(file);

    // The player toolbar shows only when a player is known.
    if (QToolBar* player = m_bar->toolbar("Winamp")) {
        player->hide();
        if (!m_state.winampPath.empty()) player->setVisible(stored.playerBarVisible);
    }
    if (stored.playerBarStatus) m_playerBarStatus = *stored.playerBarStatus;

    placeWindow(stored);
    if (stored.view) m_lv->setView(*stored.view);
    m_lv->setColumnWidths(twipsToPixels(kColumnWidthTwips, dpi()));

    m_icons.addStandardIcons();
    m_web->LoadImages();
    m_bannerTimer.start();
    buildTree();

    // The command line's folder, else the stored one.
    const fs::path start = m_state.startRequest.folder.empty() ? Global::startFolder(file, m_env)
                                                               : m_state.startRequest.folder;
    const std::string startKey = m_keys.key(start);
    selectFolderInTree(startKey);
    m_currentFolder = startKey;

    m_files.setSortDirection(browser::SortDirection::Descending);
    ScanFolder(m_currentFolder);
    m_files.resetColumnMarks();
    FillLV();
    std::error_code stampError;
    const auto scannedAt = fs::last_write_time(m_files.folder(), stampError);

    m_bannerShown = stored.banner;
    m_treeShown = stored.tree;
    m_editorShown = stored.editor;
    m_lv->setGridLines(stored.grid);

    ApplyLanguage();
    fitUnstoredGeometry(stored);
    m_loaded = true;
    // The folder was read a moment ago: read it again only when it changed since, so that a big
    // folder costs one read at start.
    std::error_code nowError;
    if (stampError || fs::last_write_time(m_files.folder(), nowError) != scannedAt || nowError) {
        ScanFolder(m_currentFolder);
        FillLV();
    }
    showFiles(m_state.startRequest.files);
    updateCommandState();
    SizeControls(m_splitterTwips);
}

void frmMain::placeWindow(const settings::StoredWindowSettings& stored) {
    const double resolution = dpi();
    QRect frame(twipsToPixels(1000, resolution), twipsToPixels(1000, resolution),
                twipsToPixels(8000, resolution), twipsToPixels(5000, resolution));
    if (stored.left) frame.moveLeft(twipsToPixels(*stored.left, resolution));
    if (stored.top) frame.moveTop(twipsToPixels(*stored.top, resolution));
    if (stored.width) frame.setWidth(std::max(1, twipsToPixels(*stored.width, resolution)));
    if (stored.height) frame.setHeight(std::max(1, twipsToPixels(*stored.height, resolution)));
    std::vector<settings::Rect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(fromQRect(screen->availableGeometry()));
    frame = toQRect(settings::bringOnScreen(fromQRect(frame), screens));
    move(frame.topLeft());
    resize(frame.size());
    if (stored.splitter) m_splitterTwips = *stored.splitter;
    if (stored.windowState) {
        switch (*stored.windowState) {
            case 1:
                setWindowState(Qt::WindowMinimized);
                break;
            case 2:
                setWindowState(Qt::WindowMaximized);
                break;
            default:
                setWindowState(Qt::WindowNoState);
                break;
        }
    }
}

void frmMain::fitUnstoredGeometry(const settings::StoredWindowSettings& stored) {
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn || (stored.widthStored && stored.heightStored && stored.splitterStored)) return;
    const QRect room = shownOn->availableGeometry();
    const double resolution = dpi();
    if (!stored.splitterStored)
        m_splitterTwips =
            std::max(m_splitterTwips, std::min(pixelsToTwips(m_tr->labelsWidth(), resolution),
                                               pixelsToTwips(room.width() / 3, resolution)));
    if (stored.widthStored && stored.heightStored) return;
    const QSize frame = frameGeometry().size() - size();
    const QSize needed = neededSize();
    QSize fitted = size();
    if (!stored.widthStored) fitted.setWidth(std::max(fitted.width(), needed.width()));
    if (!stored.heightStored) fitted.setHeight(std::max(fitted.height(), needed.height()));
    fitted = fitted.boundedTo(room.size() - frame);
    // Moved only as far as it takes to lie on the screen whole.
    QPoint at = pos();
    at.setX(
        std::max(room.left(), std::min(at.x(), room.right() + 1 - fitted.width() - frame.width())));
    at.setY(std::max(room.top(),
                     std::min(at.y(), room.bottom() + 1 - fitted.height() - frame.height())));
    resize(fitted);
    move(at);
}

QSize frmMain::neededSize() const {
    const double resolution = dpi();
    auto px = [resolution](int twips) { return twipsToPixels(twips, resolution); };
    auto tw = [resolution](int pixels) { return pixelsToTwips(pixels, resolution); };

    // The toolbars of the one row, and how much wider the mask boxes are in the other language.
    int toolbars = 0;
    int toolbarHeight = 0;
    for (QToolBar* toolbar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (toolbar->isHidden() || toolBarArea(toolbar) != Qt::TopToolBarArea) continue;
        toolbars +=
            toolbar->sizeHint().width() + style()->pixelMetric(QStyle::PM_ToolBarItemSpacing);
        toolbarHeight = std::max(toolbarHeight, toolbar->sizeHint().height());
    }
    const std::string other = language() == "English" ? "Russian" : "English";
    const rename::MaskBar otherMask = rename::FillMaskBar(m_state.settingsFile, other);
    for (int box = 1; box <= 4; ++box) {
        const QComboBox* shown = m_bar->maskBox(box);
        if (!shown) continue;
        QComboBox scratch;
        scratch.setSizeAdjustPolicy(shown->sizeAdjustPolicy());
        scratch.setFont(shown->font());
        for (const std::string& field : otherMask.fieldLists[static_cast<std::size_t>(box - 1)])
            scratch.addItem(QString::fromStdString(field));
        toolbars += std::max(0, scratch.sizeHint().width() - shown->sizeHint().width());
    }
    const int top = menuBar()->sizeHint().height() + toolbarHeight;
    const int status = statusBar()->sizeHint().height();

    // The panes as the layout rules place them, in twips.
    const int tree = m_treeShown ? m_splitterTwips : 0;
    const QSize list = pixelsToTwips(m_lv->activeView()->sizeHint(), resolution);
    const int banner = BannerWebSize.width() + 100;
    int width = 0;
    int height = 0;
    if (m_editorShown) {
        int left = (m_treeShown ? tree + 90 : 0) + list.width();
        if (m_bannerShown) left = std::max(left, banner);
        width = left + EditorWidth;
        // Both captions of the batch box, so that a language switch finds room for either.
        QStringList forAll;
        for (const ControlCaption& c : controlCaptions())
            if (c.control == "chkForAll")
                forAll << qText(c.text, "Russian") << qText(c.text, "English");
        const int editor = m_editor->neededHeight(px(EditorWidth), resolution, forAll);
        height = std::max(tw(editor), (m_bannerShown ? BannerHeight + 50 : 0) + list.height());
    } else {
        width = (m_treeShown ? tree + 190 : 0) + list.width();
        height = list.height();
        if (m_bannerShown) {
            width = std::max(width, banner);
            height += BannerHeight + 100;
        }
    }
    return {std::max({px(width), toolbars, menuBar()->sizeHint().width()}),
            top + px(height) + status};
}

void frmMain::buildTree() {
    const fs::path home = m_state.homeFolder.empty() ? fs::path("/") : m_state.homeFolder;
    m_volumes = m_fixedVolumes ? *m_fixedVolumes : browser::systemVolumes(home);
    const fs::path desktop = m_state.DesktopPath.empty() ? home : m_state.DesktopPath;
    m_keys = browser::FolderKeys(desktop, m_volumes);
    for (const auto& [key, source] : browser::Ico::LoadDriveIcons(m_volumes))
        m_icons.add(key, source);
    setCursor(Qt::BusyCursor);
    m_treeModel.FillTree(m_volumes);
    m_treeModel.setExpanded(m_treeModel.root(), true);
    unsetCursor();
}

double frmMain::dpi() const {
    // The window's own screen decides, so the result can change when the window moves to another
    // one; the primary screen and then 96 stand in when there is none. Callers ask anew for each
    // layout instead of storing the value.
    if (const QScreen* s = screen()) return s->logicalDotsPerInch();
    if (const QScreen* s = QGuiApplication::primaryScreen()) return s->logicalDotsPerInch();
    return 96.0;
}

// ---- Shutdown -------------------------------------------------------------------------------

settings::WindowSettings frmMain::windowSettings() const {
    // Collects what load() and placeWindow() read at the next start, with lengths in twips so that
    // they hold at another screen resolution.
    settings::WindowSettings w;
    const double resolution = dpi();
    // For a maximised or minimised window its normal geometry, placed as its frame is.
    QRect frame(pos(), size());
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        const QRect normal = normalGeometry();
        // normalGeometry() leaves the frame out while pos() includes it, so the frame's offset is
        // taken off. With a client area at (8, 30) in a window at (0, 0), a normal geometry at
        // (108, 130) is stored as (100, 100), which is what move() expects.
        const QPoint frameOffset = geometry().topLeft() - pos();
        frame = QRect(normal.topLeft() - frameOffset, normal.size());
    }
    w.top = pixelsToTwips(frame.top(), resolution);
    w.left = pixelsToTwips(frame.left(), resolution);
    w.width = pixelsToTwips(frame.width(), resolution);
    w.height = pixelsToTwips(frame.height(), resolution);
    w.splitter = m_splitterTwips;
    // Minimised is tested first, so a window that is both minimised and maximised is stored as 1.
    w.windowState = windowState() & Qt::WindowMinimized   ? 1
                    : windowState() & Qt::WindowMaximized ? 2
                                                          : 0;
    w.view = m_lv->view();
    w.banner = m_bannerShown;
    w.tree = m_treeShown;
    w.editor = m_editorShown;
    w.grid = m_lv->gridLines();
    w.language = m_state.language;
    const QToolBar* player = m_bar->toolbar("Winamp");
    // isHidden() tells whether the bar itself was hidden; isVisible() would also be false whenever
    // the window around it is not shown.
    w.playerBarVisible = player && !player->isHidden();
    w.playerBarStatus = m_playerBarStatus;
    // Boxes 1 to 4 are stored by the index of their entry, which is -1 when none is chosen. Box 5
    // is editable and is stored by its text, because that text need not be in its list.
    for (int box = 1; box <= 4; ++box)
        if (const QComboBox* combo = m_bar->maskBox(box))
            w.maskParts[static_cast<std::size_t>(box - 1)] = combo->currentIndex();
    if (const QComboBox* separator = m_bar->maskBox(5))
        w.separator = separator->currentText().toStdString();
    return w;
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    settings::SaveSet(m_state, windowSettings());
    m_bannerTimer.stop();
    extras::deleteBannerFiles(m_state.temporaryFolder);
    // The other windows of the program close with this one, the newest first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (*it != this && (*it)->isVisible()) (*it)->close();
    event->accept();
}

// ---- Layout ---------------------------------------------------------------------------------

LayoutInput frmMain::layoutInput() const {
    // Takes the snapshot that the layout rules work on. editorMetrics keeps its defaults, as
    // applyLayout() uses none of the values derived from it.
    const double resolution = dpi();
    LayoutInput in;
    in.state = windowState() & Qt::WindowMinimized   ? WindowState::Minimised
               : windowState() & Qt::WindowMaximized ? WindowState::Maximised
                                                     : WindowState::Normal;
    // The outer size, frame included: the splitter's limits and the smallest banner window are
    // measured on it.
    in.window = pixelsToTwips(frameGeometry().size(), resolution);
    const int status = statusBar()->isVisible() ? statusBar()->height() : 0;
    // The rules count the status bar as part of the client area, while the central widget ends
    // above it, so its height is added. A central widget of 800 by 500 pixels and a status bar of
    // 20 give, at 96 dpi, a client of 12000 by 7800 and a status bar of 300.
    in.client = pixelsToTwips(QSize(centralWidget()->width(), centralWidget()->height() + status),
                              resolution);
    in.statusBar = pixelsToTwips(status, resolution);
    in.treeShown = m_treeShown;
    in.editorShown = m_editorShown;
    in.bannerShown = m_bannerShown;
    return in;
}

void frmMain::SizeControls(int x) {
    // Maximising from inside a layout resizes the window, which lays it out again; the inner
    // call does the work for the new size and the outer one repeats it.
    // A window not shown yet has no sizes to lay out with; showing it lays it out.
    if (m_layoutDepth > 4 || !isVisible()) return;
    // Counts the nested calls: five layouts may run inside each other, and a sixth finds the depth
    // at 5 and returns. This ends a chain in which each layout causes another resize.
    ++m_layoutDepth;
    // The namespace is needed: inside the class the plain name means this method and not the free
    // function with the rules.
    if (const std::optional<Layout> layout = mainwindow::SizeControls(layoutInput(), x))
        applyLayout(*layout);
    --m_layoutDepth;
}

void frmMain::applyLayout(const Layout& layout) {
    const double resolution = dpi();
    auto place = [resolution](QWidget* widget, const std::optional<QRect>& twips) {
        widget->setVisible(twips.has_value());
        if (twips) widget->setGeometry(twipsToPixels(*twips, resolution));
    };
    m_splitterTwips = layout.splitter;
    if (layout.maximise && !(windowState() & Qt::WindowMaximized) && isVisible())
        setWindowState(windowState() | Qt::WindowMaximized);
    if (layout.growWindowTo) {
        const QSize outer(twipsToPixels(layout.growWindowTo->width(), resolution),
                          twipsToPixels(layout.growWindowTo->height(), resolution));
        resize(outer - (frameGeometry().size() - size()));
    }
    place(m_editor, layout.editor);
    if (layout.pages)
        m_editor->place({layout.pages->pageHeight, layout.pages->pictureHeight,
                         layout.pages->chkForAllTop, layout.pages->cmdSaveTop},
                        resolution);
    place(m_tr, layout.tree);
    place(m_lv, std::optional<QRect>(layout.list));
    place(m_banner, layout.banner);
    if (layout.banner) m_web->setGeometry(twipsToPixels(layout.web, resolution));
    place(m_splitter, layout.splitterBar);
    switch (layout.bannerTimer) {
        // Started anew only when it was off: every layout must not put off the next banner.
        case BannerTimer::On:
            if (!m_bannerTimer.isActive()) m_bannerTimer.start();
            break;
        case BannerTimer::Off:
            m_bannerTimer.stop();
            break;
        case BannerTimer::Keep:
            break;
    }
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Resizes during construction are skipped; load() and the first show event lay the window out
    // when its contents are ready.
    if (m_loaded) SizeControls(m_splitterTwips);
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_loaded) SizeControls(m_splitterTwips);
    // The command line's arguments that could not be shown, named once the window stands.
    if (m_loaded && !m_state.startRequest.unusable.empty())
        QTimer::singleShot(0, this,
                           [this, unusable = std::exchange(m_state.startRequest.unusable, {})] {
                               reportUnusable(unusable);
                           });
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_loaded &&
        !(windowState() & Qt::WindowMinimized))
        SizeControls(m_splitterTwips);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        updateCommandState();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_splitter) return QMainWindow::eventFilter(watched, event);
    const double resolution = dpi();
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QMainWindow::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
        case QEvent::MouseButtonPress: {
            if (mouse->button() != Qt::LeftButton) break;
            const QRect bar(pixelsToTwips(m_splitter->x(), resolution),
                            pixelsToTwips(m_splitter->y(), resolution),
                            pixelsToTwips(m_splitter->width(), resolution),
                            pixelsToTwips(m_splitter->height(), resolution));
            m_movingBar->setGeometry(twipsToPixels(m_drag.press(bar), resolution));
            m_movingBar->show();
            m_movingBar->raise();
            return true;
        }
        case QEvent::MouseMove: {
            const std::optional<int> left =
                m_drag.move(pixelsToTwips(m_splitter->x(), resolution),
                            pixelsToTwips(static_cast<int>(mouse->position().x()), resolution),
                            pixelsToTwips(frameGeometry().width(), resolution));
            if (left) m_movingBar->move(twipsToPixels(*left, resolution), m_movingBar->y());
            return left.has_value();
        }
        case QEvent::MouseButtonRelease: {
            if (mouse->button() != Qt::LeftButton) break;
            m_movingBar->hide();
            if (const std::optional<int> x = m_drag.release()) SizeControls(*x);
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::togglePane(bool& shown) {
    shown = !shown;
}

// ---- Captions -------------------------------------------------------------------------------

void frmMain::ApplyLanguage() {
    const std::string_view lang = language();
    setWindowTitle(qText(texts::ProductName, lang));
    FillMaskBar();
    std::array<QString, 3> columns;
    for (const ControlCaption& c : controlCaptions()) {
        const QString text = qText(c.text, lang);
        const QString name = fromUtf8(c.control);
        if (c.slot == Slot::AccessibleName || c.slot == Slot::AccessibleDescription) {
            continue;  // applyAccessibleTexts
        } else if (c.control == "frmMain" && c.slot == Slot::WindowTitle) {
            setWindowTitle(text);
        } else if (c.control == "tr" && c.slot == Slot::RootItem) {
            m_tr->setRootText(text);
        } else if (c.control == "lv" && c.slot == Slot::Column && c.index >= 0 && c.index < 3) {
            columns[static_cast<std::size_t>(c.index)] = text;
        } else if (c.control == "TagsPanels12" && c.slot == Slot::Tab) {
            m_editor->tabs().setTabText(c.index, text);
        } else if (QAction* tool = m_editor->findChild<QAction*>(name)) {
            tool->setText(text);
            tool->setToolTip(text);
        } else if (QWidget* widget = findChild<QWidget*>(name)) {
            if (c.slot == Slot::ToolTip) {
                widget->setToolTip(text);
            } else if (c.slot == Slot::Text) {
                if (auto* label = qobject_cast<QLabel*>(widget))
                    label->setText(text);
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    button->setText(text);
                else
                    widget->setWindowTitle(text);
            }
        }
    }
    m_lv->model().setColumnTexts(columns);
    m_editor->ShowPicture(lang);
    m_bar->applyLanguage(lang);
    applyPlayerTexts();
    applyAccessibleTexts(lang);
    platform::setQtLanguage(lang);
    m_statusPanel->setText(statusText());
    // The editor shows the selected item again, its texts in the new language.
    if (m_loaded)
        if (const std::vector<int> rows = m_lv->selectedRows(); !rows.empty())
            ItemClick(rows.front());
    // The texts of the other language take other room.
    if (m_loaded) SizeControls(m_splitterTwips);
}

void frmMain::maskBoxChanged(const QString& id) {
    // The box number is the ID's last digit, so ID_Part5 gives 5. An empty ID gives 0 and a last
    // character that is no digit gives -1; maskBox() returns null for both.
    const int box = id.isEmpty() ? 0 : id.back().digitValue();
    QComboBox* combo = m_bar->maskBox(box);
    if (!combo) return;
    // Stored at once with every change, the separator by its text and the other boxes by index, so
    // that FillMaskBar() finds the present choice in the settings file.
    if (box == 5)
        rename::storeSeparator(m_state.settingsFile, combo->currentText().toStdString());
    else
        rename::storeFieldSelection(m_state.settingsFile, box, combo->currentIndex());
}

void frmMain::FillMaskBar() {
    const rename::MaskBar mask = rename::FillMaskBar(m_state.settingsFile, language());
    for (int box = 1; box <= 4; ++box) {
        QComboBox* combo = m_bar->maskBox(box);
        if (!combo) continue;
        // Refilling is no choice of the user's, so the box stays silent until it is complete.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const std::string& field : mask.fieldLists[static_cast<std::size_t>(box - 1)])
            combo->addItem(QString::fromStdString(field));
        const std::optional<int> selected = mask.selected[static_cast<std::size_t>(box - 1)];
        // An index of -1 leaves the box without a choice.
        combo->setCurrentIndex(selected ? *selected : -1);
        combo->setToolTip(QString::fromStdString(mask.fieldToolTip));
    }
    if (QComboBox* combo = m_bar->maskBox(5)) {
        // Matters most for this box: clearing and filling it change its edit text, which would
        // otherwise reach maskBoxChanged() and overwrite the stored separator halfway through.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const std::string& separator : mask.separators)
            combo->addItem(QString::fromStdString(separator));
        if (mask.separatorSelected) combo->setCurrentIndex(*mask.separatorSelected);
        // Set after the index, because choosing an entry replaces the edit text, and the stored
        // text may differ from every entry.
        combo->setEditText(QString::fromStdString(mask.separatorText));
        combo->setToolTip(QString::fromStdString(mask.separatorToolTip));
    }
}

void frmMain::setLanguage(std::string_view lang) {
    m_state.language = std::string(interfaceLanguage(lang));
    ApplyLanguage();
    updateTitle();
}

QTabWidget& frmMain::editor() const {
    return m_editor->tabs();
}

QString frmMain::statusText() const {
    // The desktop has a key of its own instead of a path, so it is shown by its translated name.
    if (m_currentFolder == browser::kDesktopKey) return qText(texts::DesktopName, language());
    return fromUtf8(browser::displayText(m_currentFolder));
}

// ---- Command state --------------------------------------------------------------------------

CommandState frmMain::commandState() const {
    // A fresh snapshot of everything that the command rules depend on. Nothing is cached, so a
    // caller that changes one of these values has to call updateCommandState() afterwards.
    CommandState s;
    s.folderShown = true;
    s.atDesktop = m_currentFolder == browser::kDesktopKey;
    s.selectedItems = static_cast<int>(m_lv->selectedRows().size());
    s.clipboardHasFiles = m_clipboard.hasFiles();
    s.playerPathKnown = !m_state.winampPath.empty();
    // Depends on the item last clicked or loaded, not on the selection; ItemClick() keeps the
    // text.
    s.playableItemClicked = isPlayableItem(m_clickedItemText);
    s.view = static_cast<ListView>(m_lv->view());
    s.gridLines = m_lv->gridLines();
    s.sortColumn = m_sortColumn;
    s.bannerShown = m_bannerShown;
    s.treeShown = m_treeShown;
    s.editorShown = m_editorShown;
    s.english = language() == "English";
    return s;
}

void frmMain::updateCommandState() {
    m_bar->applyState(commandState());
}

// ---- Tree and list --------------------------------------------------------------------------

void frmMain::selectFolderInTree(const std::string& key) {
    // A failure is reported but not returned, so callers go on and fill the list in any case.
    if (auto selected = m_treeModel.SetSelectedFolder(key); !selected.ok())
        reportCannotSelect(selected.error());
}

void frmMain::reportCannotSelect(const Error& error) {
    platform::dialogs().message(fromUtf8(browser::kCannotSelectFolder), fromUtf8(error.description),
                                Icon::Critical, Buttons::Ok);
}

void frmMain::warn(const QString& text) {
    platform::dialogs().message(text, qText(texts::MessageTitle, language()), Icon::Warning,
                                Buttons::Ok);
}

void frmMain::ScanFolder(const std::string& folder) {
    setCursor(Qt::BusyCursor);
    QElapsedTimer took;
    took.start();
    for (;;) {
        const Result<void> scanned = m_files.ScanFolder(folder);
        if (const journal::Recovery& recovered = m_files.lastRecovery(); !recovered.empty())
            warn(fromUtf8(recoveryText(recovered, language())));
        if (scanned.ok()) break;
        const QString title = qText(texts::MessageTitle, language());
        if (browser::isDeviceNotReady(scanned.error())) {
            if (platform::dialogs().message(fromUtf8(browser::kDeviceNotReady), title,
                                            Icon::Warning, Buttons::RetryCancel) == Answer::Retry)
                continue;
        } else {
            platform::dialogs().message(fromUtf8(scanned.error().description), title,
                                        Icon::Critical, Buttons::Ok);
        }
        break;
    }
    // Changes of other programs in this folder come when they have settled, less often where a
    // read of the folder takes long.
    m_watch.watch(m_files.folder());
    m_watch.setDelay(std::clamp(3 * static_cast<int>(took.elapsed()), 250, 2000));
    unsetCursor();
}

void frmMain::FillLV() {
    m_lv->fill(m_files.FillLV());
    m_lv->model().setColumnMarks(m_files.columnMarks());
    for (const std::string& key : m_files.takeNewIconKeys())
        if (const browser::Ico::IconSource* source = m_files.iconSource(key))
            m_icons.add(key, *source);
    m_statusPanel->setText(statusText());
    updateTitle();
    updateCommandState();
}

void frmMain::showFolder(const std::string& folder) {
    // Set before the list is filled, because the status text and the command state read it.
    m_currentFolder = folder;
    ScanFolder(folder);
    // A newly opened folder starts with fresh column marks and the name column as the sorted one;
    // RefreshFolder() leaves both alone.
    m_files.resetColumnMarks();
    m_sortColumn = SortColumn::Name;
    FillLV();
}

void frmMain::loadFirstItem() {
    // Edits not saved stay in the editor, its file selected where the list shows it.
    if (m_editorShown && m_editor->modified()) {
        selectEditorRow();
        return;
    }
    if (m_lv->count() > 0) ItemClick(0);
}

void frmMain::treeNodeClicked(NodeId node) {
    if (node == browser::kNoNode) return;
    if (m_treeModel.node(node).key != m_currentFolder && !maybeSave()) {
        // Once the tree has done with the click that made the other folder current.
        QTimer::singleShot(0, this, [this] { selectFolderInTree(m_currentFolder); });
        return;
    }
    setCursor(Qt::BusyCursor);
    const std::string folder = m_treeModel.click(node);
    unsetCursor();
    // A volume that is read only on demand counts as opened while it is the one clicked.
    const browser::TreeNode& clicked = m_treeModel.node(node);
    m_state.FloppySelected = clicked.isVolume && clicked.readOnOpen;
    showFolder(folder);
    loadFirstItem();
}

void frmMain::RefreshFolder() {
    // Reads the same folder again without touching the tree. The first item is loaded afterwards,
    // so a caller that wants another one in the editor has to choose it again, as saveTag() does.
    ScanFolder(m_currentFolder);
    FillLV();
    loadFirstItem();
}

void frmMain::RefreshAll() {
    // Rebuilds volumes, keys and tree and then returns to the folder shown before. Creating and
    // deleting use this instead of RefreshFolder(), since either can change the folders in the
    // tree.
    const std::string current = m_currentFolder;
    buildTree();
    selectFolderInTree(current);
    ScanFolder(current);
    FillLV();
    loadFirstItem();
    SizeControls(m_splitterTwips);
}

void frmMain::listItemClicked(int row) {
    if (row < 0 || row >= m_lv->count() || m_jobs->running()) return;
    const browser::ListRow& item = m_lv->row(row);
    if (m_editorShown && !item.isFolder && item.path != m_editor->file() && !maybeSave()) {
        selectEditorRow();
        return;
    }
    ItemClick(row);
}

void frmMain::ItemClick(int row) {
    if (row < 0 || row >= m_lv->count()) return;
    // While a job's work runs, the tag classes are its own.
    if (m_jobs->running()) return;
    const browser::ListRow item = m_lv->row(row);
    m_clickedItemText = item.text;
    updateCommandState();
    if (!m_editorShown) return;
    if (!item.isFolder && m_editor->modified()) {
        m_editor->relabel(language());
        return;
    }
    if (!isPlayableItem(item.text)) {
        if (!m_editor->showAsPicture(item.path, language())) return;
    } else if (selectedMp3Files().size() > 1) {
        showSelectedFiles();
    } else {
        m_editor->enableTagPages();
        FillTag(item.path);
    }
    emit itemLoaded(item.path);
}

bool frmMain::showSelectedFiles() {
    const std::vector<fs::path> files = selectedMp3Files();
    if (files.size() < 2) return false;
    // Shown already, in this language.
    if (const editor::SelectedFiles* shown = m_editor->selection();
        shown && shown->files == files && shown->language == language())
        return true;
    m_editor->enableTagPages();
    m_editor->showSelection(editor::loadSelection(files, language()), language());
    return true;
}

std::vector<fs::path> frmMain::selectedMp3Files() const {
    std::vector<fs::path> files;
    for (int row : m_lv->selectedRows())
        if (const browser::ListRow& item = m_lv->row(row);
            !item.isFolder && isPlayableItem(item.text))
            files.push_back(item.path);
    return files;
}

void frmMain::FillTag(const fs::path& file) {
    // A file that cannot be read raises no message box: the editor shows the reason in place of
    // the tags.
    Result<editor::LoadedFile> loaded = editor::loadFile(file);
    if (loaded.ok())
        m_editor->showFile(*loaded, language());
    else
        m_editor->showUnreadable(loaded.error().description, language());
}

void frmMain::saveTag() {
    if (m_jobs->busy()) return;
    if (m_editor->hasSelection()) return saveSelection();
    if (!m_editor->hasFile()) return;
    if (!saveShownFile() || !m_editor->forAll()) return;
    const fs::path file = m_editor->file();
    // The batch takes the values the editor shows of the saved file. Where the list shows its
    // folder, the list is read anew and the file shown again from the disk.
    if (sameFolder(file.parent_path(), m_files.folder())) {
        RefreshFolder();
        const std::vector<browser::ListRow>& rows = m_lv->model().rows();
        const auto saved = std::find_if(rows.begin(), rows.end(),
                                        [&](const browser::ListRow& r) { return r.path == file; });
        if (saved != rows.end()) {
            const int row = static_cast<int>(saved - rows.begin());
            m_lv->selectRow(row);
            ItemClick(row);
        } else {
            FillTag(file);
        }
    }
    m_jobs->StartJob(kSaveTagJob, file.string());
}

bool frmMain::saveShownFile() {
    // The editor's own file, also when it was saved a moment ago: a save empties the current
    // tag file.
    setCurrentTagFile(m_editor->file());
    const editor::SaveOutcome saved =
        editor::saveFile(m_editor->controls(), m_editor->pictureFile());
    if (saved.pictureError) {
        warn(qText(texts::PictureNotSaved, language())
                 .arg(shown(saved.file), fromUtf8(saved.pictureError->description)));
        return false;
    }
    const bool written = !saved.file.empty() && (!saved.id3v2 || saved.id3v2->ok()) &&
                         (!saved.id3v1 || saved.id3v1->ok());
    // The picture file stays the editor's, for the next save.
    if (written) m_editor->markSaved();
    return written;
}

void frmMain::saveSelection() {
    const editor::SelectedFiles* selection = m_editor->selection();
    if (!selection || m_jobs->busy()) return;
    m_selectionWrite =
        SelectionWrite{editor::selectionItems(*selection), m_editor->selectionEdit()};
    if (!m_jobs->StartJob(kSaveSelectionJob)) {
        m_selectionWrite.reset();
        return;
    }
    m_editor->selectionSaved();
}

JobWork frmMain::saveSelectionWork() {
    SelectionWrite write = m_selectionWrite ? std::move(*m_selectionWrite) : SelectionWrite{};
    m_selectionWrite.reset();
    const std::string lang(language());
    return
        [write = std::move(write), lang](JobObserver& progress, const std::atomic<bool>& cancel) {
            const editor::BatchSummary summary =
                editor::WriteFieldValues(write.items, {write.edit}, progress, &cancel);
            JobResult result;
            result.message = editor::completionText(summary, lang);
            result.problems = !summary.failed.empty();
            return result;
        };
}

bool frmMain::maybeSave() {
    if (!m_editor->modified()) return true;
    const std::string_view lang = language();
    if (const editor::SelectedFiles* selection = m_editor->selection()) {
        // The write of several files is a job of its own: on Yes it starts, and the window stays
        // where it is until it ends.
        const QString files = QString::number(static_cast<qlonglong>(selection->files.size()));
        switch (platform::dialogs().message(qText(texts::SaveSelectionQuestion, lang).arg(files),
                                            qText(texts::MessageTitle, lang), Icon::Question,
                                            Buttons::YesNoCancel)) {
            case Answer::Yes:
                saveSelection();
                return false;
            case Answer::No:
                m_editor->showSelection(editor::loadSelection(selection->files, lang), lang);
                return true;
            default:
                return false;
        }
    }
    switch (platform::dialogs().message(
        qText(texts::SaveChangesQuestion, lang).arg(shown(m_editor->file().filename())),
        qText(texts::MessageTitle, lang), Icon::Question, Buttons::YesNoCancel)) {
        case Answer::Yes:
            return saveShownFile();
        case Answer::No:
            FillTag(m_editor->file());
            return true;
        default:
            return false;
    }
}

void frmMain::selectEditorRow() {
    const std::vector<browser::ListRow>& rows = m_lv->model().rows();
    if (const editor::SelectedFiles* selection = m_editor->selection()) {
        // The rows of the files the editor shows, all of them.
        QItemSelectionModel* model = m_lv->listView()->selectionModel();
        model->clearSelection();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (std::find(selection->files.begin(), selection->files.end(), rows[i].path) !=
                selection->files.end())
                model->select(m_lv->model().index(static_cast<int>(i), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (m_editor->hasFile() && rows[i].path == m_editor->file()) {
            m_lv->selectRow(static_cast<int>(i));
            return;
        }
    }
    m_lv->clearSelection();
}

void frmMain::updateTitle() {
    const QString product = qText(texts::ProductName, language());
    if (!m_editor->hasFile()) {
        setWindowTitle(product);
        setWindowModified(false);
        return;
    }
    // The file's folder too, where the list shows another: Save writes there.
    const fs::path& file = m_editor->file();
    const QString folder = sameFolder(file.parent_path(), m_files.folder())
                               ? QString()
                               : QStringLiteral(" (%1)").arg(shown(file.parent_path()));
    setWindowTitle(shown(file.filename()) + QStringLiteral("[*]") + folder + QStringLiteral(" - ") +
                   product);
    setWindowModified(m_editor->modified());
}

JobWork frmMain::saveTagWork(const std::string& source) {
    const fs::path file(source);
    // The marked fields go into the saved file's folder, whatever folder the list shows now.
    std::vector<browser::ListRow> rows;
    std::optional<Error> unread;
    if (sameFolder(file.parent_path(), m_files.folder())) {
        rows = m_lv->model().rows();
    } else {
        browser::FileList folder(m_keys, m_state.settingsFile);
        const Result<void> scanned = folder.ScanFolder(file.parent_path().string());
        if (const journal::Recovery& recovered = folder.lastRecovery(); !recovered.empty())
            warn(fromUtf8(recoveryText(recovered, language())));
        if (scanned.ok())
            rows = folder.FillLV();
        else
            unread = scanned.error();
    }
    std::vector<editor::BatchItem> items;
    for (const browser::ListRow& row : rows) items.push_back({row.path, row.text});
    const editor::EditorControls controls = m_editor->controls();
    const editor::Marks marks = m_editor->marks();
    const std::string lang(language());
    return [items = std::move(items), controls, marks, lang, file, unread](
               JobObserver& progress, const std::atomic<bool>& cancel) {
        JobResult result;
        if (unread) {
            result.message = shown(file.parent_path()).toStdString() + "\n" + unread->description;
            result.problems = true;
            return result;
        }
        const editor::BatchSummary summary =
            editor::WriteMarkedFields(items, file, controls, marks, progress, &cancel);
        result.message = editor::completionText(summary, lang);
        result.problems = !summary.failed.empty();
        return result;
    };
}

std::vector<editor::BatchItem> frmMain::chosenFiles() const {
    std::vector<editor::BatchItem> items;
    for (int row : m_lv->selectedRows())
        if (const browser::ListRow item = m_lv->row(row); !item.isFolder)
            items.push_back({item.path, item.text});
    if (items.empty())
        for (const browser::ListRow& row : m_lv->model().rows())
            if (!row.isFolder) items.push_back({row.path, row.text});
    return items;
}

void frmMain::tagsFromNames() {
    if (m_jobs->busy()) return;
    const std::string_view lang = language();
    const fs::path& settingsFile = m_state.settingsFile;
    const editor::NameTags tags = editor::NameTags::fromSettings(settingsFile);
    if (!tags.any()) return warn(qText(texts::NoTagsForNames, lang));
    const rename::MaskModel mask =
        rename::MaskModel::fromBar(rename::FillMaskBar(settingsFile, lang));
    const rename::SettingsMask source(settingsFile);
    editor::NamesPlan plan =
        editor::planTagsFromNames(chosenFiles(), rename::NameMask::of(mask, source), tags);
    if (plan.files.empty()) return warn(qText(texts::NoFilesForNames, lang));
    QStringList heads;
    for (const std::string& head : plan.heads(lang)) heads << fromUtf8(head);
    std::vector<QStringList> rows;
    rows.reserve(plan.files.size());
    for (const editor::NamedFile& file : plan.files) {
        QStringList cells;
        for (const std::string& cell : plan.row(file, lang)) cells << fromUtf8(cell);
        rows.push_back(std::move(cells));
    }
    if (platform::dialogs().reviewTable(qText(texts::TagsFromNamesPlan, lang),
                                        fromUtf8(editor::planText(plan, lang)), heads,
                                        rows) != Answer::Ok)
        return;
    m_namesPlan = std::move(plan);
    if (!m_jobs->StartJob(kTagsFromNamesJob)) m_namesPlan.reset();
}

JobWork frmMain::tagsFromNamesWork() {
    editor::NamesPlan plan = m_namesPlan ? std::move(*m_namesPlan) : editor::NamesPlan{};
    m_namesPlan.reset();
    const std::string lang(language());
    return [plan = std::move(plan), lang](JobObserver& progress, const std::atomic<bool>& cancel) {
        const editor::BatchSummary summary =
            editor::WriteFieldValues(plan.items(), plan.edits(), progress, &cancel);
        JobResult result;
        result.message = editor::namesCompletionText(summary, plan, lang);
        result.problems = !summary.failed.empty();
        return result;
    };
}

JobWork frmMain::fixEncodingWork() {
    std::vector<editor::BatchItem> items = chosenFiles();
    const std::string lang(language());
    return
        [items = std::move(items), lang](JobObserver& progress, const std::atomic<bool>& cancel) {
            const editor::BatchSummary summary = editor::FixTextEncoding(items, progress, &cancel);
            JobResult result;
            result.message = editor::completionText(summary, lang, true);
            result.problems = !summary.failed.empty();
            return result;
        };
}

void frmMain::pictureTool(const QString& id, const fs::path& file) {
    const fs::path before = m_editor->pictureFile();
    if (id == "ID_AddPicture" && file.empty())
        m_editor->AddPicture(language());
    else if (id == "ID_AddPicture")
        m_editor->addPictureFile(file, language());
    else if (id == "ID_SavePicture")
        m_editor->SavePictureAs();
    else if (id == "ID_DeletePicture")
        m_editor->DeletePicture(language());
    // A picture goes only into an ID3v2 tag: one added switches that tag on, as typing into its
    // boxes does, rather than being left out of the save unsaid.
    if (!m_editor->pictureFile().empty() && m_editor->pictureFile() != before)
        m_editor->switchTagOn(0);
    m_editor->refreshEdits();
}

void frmMain::listDoubleClicked(int row) {
    if (row < 0 || row >= m_lv->count()) return;
    const browser::ListRow item = m_lv->row(row);
    if (!item.isFolder) {
        if (auto opened = platform::shell().open(item.path); !opened.ok())
            warn(qText(texts::OpenFailed, language()).arg(shown(item.path)));
        return;
    }
    if (!maybeSave()) return;
    showFolder(item.key);
    selectFolderInTree(item.key);
    loadFirstItem();
}

void frmMain::listColumnClicked(int column) {
    if (column < 0 || column > 2) return;
    const QString header =
        m_lv->model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The model is given the header text as shown, so this works on the caption in the present
    // language.
    m_files.columnClick(static_cast<std::size_t>(column), header.toStdString());
    // Columns count from 0 and the matching SortColumn values from 1: column 2 gives the value 3.
    m_sortColumn = static_cast<SortColumn>(column + 1);
    FillLV();
}

void frmMain::listMouseReleased(Qt::MouseButton button, const QPoint& globalPosition, int row) {
    // A row of -1 means that the button was released over empty space. The rule decides from that
    // and from the button whether to clear the selection and which menu to open.
    const ListMouseUp what = listMouseUp(button == Qt::RightButton, row >= 0);
    if (what.clearSelection) m_lv->clearSelection();
    if (what.popup.empty()) return;
    // The pop-up of an item acts on the selection; an item outside it becomes the selection.
    const std::vector<int> selected = m_lv->selectedRows();
    if (row >= 0 && std::find(selected.begin(), selected.end(), row) == selected.end())
        m_lv->selectRow(row);
    // Comes after the selection is settled and before the menu opens, so that its entries fit the
    // item under the mouse.
    updateCommandState();
    m_bar->popup(what.popup, globalPosition);
}

void frmMain::listRenameRequested(int row, const QString& newText) {
    if (row < 0 || row >= m_lv->count()) return;
    const fs::path oldPath = m_lv->row(row).path;
    auto renamed = browser::renameInPlace(oldPath, newText.toStdString(), language());
    if (!renamed.ok()) warn(fromUtf8(renamed.error().description));
    // Refreshed either way, after the edit has closed.
    QTimer::singleShot(0, this, [this] { RefreshFolder(); });
}

void frmMain::setView(int view) {
    m_lv->setView(view);
    updateCommandState();
}

void frmMain::FolderUp() {
    if (m_currentFolder != browser::kDesktopKey && !maybeSave()) return;
    auto up = m_treeModel.FolderUp();
    if (!up.ok()) {
        reportCannotSelect(up.error());
        return;
    }
    if (up->empty()) return;
    m_currentFolder = *up;
    ScanFolder(m_currentFolder);
    FillLV();
}

void frmMain::openItem() {
    const int row = m_lv->currentRow() >= 0        ? m_lv->currentRow()
                    : m_lv->selectedRows().empty() ? -1
                                                   : m_lv->selectedRows().front();
    listDoubleClicked(row);
}

void frmMain::showOptions() {
    frmOptions::Context context;
    context.settingsFile = m_state.settingsFile;
    context.language = m_state.language;
    context.playerName = playerName();
    context.playerPath = m_state.winampPath;
    // Takes effect as soon as the dialog calls it, not when the dialog closes, so the play
    // commands and their captions follow at once.
    context.setPlayerPath = [this](const fs::path& program) {
        m_state.winampPath = program;
        updateCommandState();
        applyPlayerTexts();
    };
    context.fallbackStartFolder = settings::musicFolder(m_env);
    // Lets the dialog turn a folder into a key with the window's own m_keys, without holding them
    // itself.
    context.folderKey = [this](const fs::path& folder) { return m_keys.key(folder); };
    frmOptions options(std::move(context), this);
    options.exec();
    // Saved or not, the mask bar offers what the settings say and the folders are read anew.
    FillMaskBar();
    RefreshAll();
}

std::string frmMain::playerName() const {
    return platform::playerName(m_state.winampPath);
}

void frmMain::openAddress(const QString& address) {
    if (auto opened = platform::shell().openAddress(address); !opened.ok())
        warn(qText(texts::OpenFailed, language()).arg(address));
}

// ---- File commands --------------------------------------------------------------------------

std::vector<fs::path> frmMain::selectedPaths() const {
    std::vector<fs::path> paths;
    // One path for each selected row, in the order that the list reports them; without a selection
    // the result is empty.
    for (int row : m_lv->selectedRows()) paths.push_back(m_lv->row(row).path);
    return paths;
}

fs::path frmMain::shownFolderPath() const {
    return m_keys.toPath(m_currentFolder);
}

void frmMain::newFolder() {
    const std::string_view lang = language();
    std::vector<std::string> itemTexts;
    for (int i = 0; i < m_lv->count(); ++i) itemTexts.push_back(m_lv->row(i).text);
    const browser::NewFolderOutcome outcome = browser::newFolder(
        shownFolderPath(), itemTexts,
        [&]() -> std::optional<std::string> {
            const std::optional<QString> answer = platform::dialogs().inputText(
                qText(texts::NewFolderPrompt, lang), qText(texts::NewFolderTitle, lang),
                qText(texts::NewFolderDefault, lang));
            if (!answer) return std::nullopt;
            return answer->toStdString();
        },
        [&](const std::string&) {
            platform::dialogs().message(qText(texts::FolderNameTaken, lang),
                                        qText(texts::FolderNameTakenTitle, lang), Icon::Warning,
                                        Buttons::Ok);
        },
        lang);
    switch (outcome.status) {
        case browser::NewFolderStatus::Cancelled:
            return;
        case browser::NewFolderStatus::Failed:
            warn(qText(texts::NewFolderFailed, lang)
                     .arg(fromUtf8(outcome.name), fromUtf8(outcome.error.description)));
            return;
        case browser::NewFolderStatus::Created:
            RefreshAll();
            return;
    }
}

void frmMain::cutOrCopy(bool cut) {
    const std::vector<fs::path> items = selectedPaths();
    if (cut)
        m_clipboard.Cut(items);
    else
        m_clipboard.Copy(items);
    // Stays empty for a copy, so copying also removes the ghosting that an earlier cut left on the
    // rows.
    std::set<int> ghosted;
    if (cut)
        for (int row : m_lv->selectedRows()) ghosted.insert(row);
    m_lv->model().setGhosted(ghosted);
    updateCommandState();
}

void frmMain::paste() {
    if (!m_clipboard.hasFiles()) return;
    pasteItems(m_clipboard, shownFolderPath());
    RefreshFolder();
}

browser::PasteOutcome frmMain::pasteItems(const browser::Clipboard& clipboard,
                                          const fs::path& folder) {
    ++m_fileWork;
    const std::string_view lang = language();
    const QString title = qText(texts::MessageTitle, lang);
    // Long work shows its progress and can be cancelled; short work shows nothing, and no
    // progress window stands over a question.
    PasteProgress progress(this, title, qText(texts::CancelJob, lang));
    browser::PasteCallbacks callbacks;
    callbacks.askReplace = [&](const browser::Conflict& conflict) {
        const Answer answer = progress.ask([&] {
            return platform::dialogs().message(
                qText(texts::ReplaceQuestion, lang).arg(shown(conflict.target.filename())), title,
                Icon::Question, Buttons::YesNoCancel);
        });
        switch (answer) {
            case Answer::Yes:
                return browser::ReplaceAnswer::Yes;
            case Answer::No:
                return browser::ReplaceAnswer::No;
            default:
                return browser::ReplaceAnswer::Cancel;
        }
    };
    callbacks.progress = [&](const browser::PasteProgress& p) {
        auto share = [](std::uint64_t done, std::uint64_t total) {
            return static_cast<double>(done) / static_cast<double>(total);
        };
        const double done = p.bytesTotal   ? share(p.bytesDone, p.bytesTotal)
                            : p.itemsTotal ? share(p.itemsDone, p.itemsTotal)
                                           : 0.0;
        progress.step(done, shown(p.current.filename()));
    };
    callbacks.cancelled = [&] { return progress.cancelled(); };
    setCursor(Qt::BusyCursor);
    const browser::PasteOutcome outcome = browser::paste(clipboard, folder, callbacks, lang);
    unsetCursor();
    progress.close();
    reportPasteFailures(outcome, clipboard.action());
    --m_fileWork;
    return outcome;
}

void frmMain::reportPasteFailures(const browser::PasteOutcome& outcome,
                                  browser::ClipAction action) {
    if (outcome.failures.empty()) return;
    const std::string_view lang = language();
    constexpr std::size_t kShown = 5;
    QStringList lines;
    for (std::size_t i = 0; i < outcome.failures.size() && i < kShown; ++i) {
        const browser::PasteFailure& f = outcome.failures[i];
        switch (f.problem) {
            case browser::PasteProblem::SourceMissing:
                lines << qText(texts::PasteSourceMissing, lang).arg(shown(f.source));
                break;
            case browser::PasteProblem::IntoItself:
                lines << qText(texts::PasteIntoItself, lang).arg(shown(f.source.filename()));
                break;
            case browser::PasteProblem::KindDiffers:
            case browser::PasteProblem::Failed:
                lines << qText(action == browser::ClipAction::Move ? texts::MoveFailed
                                                                   : texts::CopyFailed,
                               lang)
                             .arg(shown(f.source.filename()), fromUtf8(f.error.description));
                break;
        }
    }
    if (outcome.failures.size() > kShown) lines << QStringLiteral("…");
    warn(lines.join("\n\n"));
}

void frmMain::deleteItems() {
    const std::string_view lang = language();
    const QString title = qText(texts::MessageTitle, lang);
    // The question and the move to the trash are passed in as functions: the first decides whether
    // anything happens, the second handles one item at a time.
    const browser::DeleteOutcome outcome = browser::deleteItems(
        selectedPaths(),
        [&](std::size_t count, const std::string& firstName) {
            const QString question =
                count == 1 ? qText(texts::DeleteOneQuestion, lang).arg(fromUtf8(firstName))
                           : qText(texts::DeleteManyQuestion, lang).arg(count);
            return platform::dialogs().message(question, title, Icon::Question, Buttons::YesNo) ==
                   Answer::Yes;
        },
        [](const fs::path& item) { return platform::shell().moveToTrash(item); });
    // When the user declined nothing has changed, so no refresh follows. After a confirmed
    // deletion the refresh comes even if some items failed.
    if (!outcome.confirmed) return;
    if (!outcome.failures.empty()) {
        QStringList lines;
        for (const browser::DeleteFailure& f : outcome.failures)
            lines << qText(texts::DeleteFailed, lang)
                         .arg(shown(f.item.filename()), fromUtf8(f.error.description));
        warn(lines.join("\n\n"));
    }
    RefreshAll();
}

// ---- The player ---------------------------------------------------------------------------

void frmMain::registerPlayerCommands() {
    // Must exist before m_winamp, which is given a reference to it.
    m_player = std::make_unique<platform::MprisPlayer>(m_env);
    winamp::WinAMP_Control::Options options;
    // Called when a player has to be found. The dialog may change the stored path, so the captions
    // with the player's name are set again afterwards.
    options.findWinamp = [this] {
        winamp::frmFindWinamp find(m_state, this);
        find.exec();
        applyPlayerTexts();
    };
    m_winamp = std::make_unique<winamp::WinAMP_Control>(m_state, *m_player, std::move(options));
    auto on = [this](std::string_view id, CommandDispatcher::Handler handler) {
        m_dispatcher.setHandler(id, std::move(handler));
    };
    on("ID_Play", [this] { PlaySelected(); });
    on("ID_Pause", [this] { PausePlayback(); });
    on("ID_Stop", [this] { StopPlayback(); });
    on("ID_AddAll", [this] { PlayFolder(); });
    on("ID_AddList", [this] { EnqueueFolder(); });
}

void frmMain::applyPlayerTexts() {
    const std::string_view lang = language();
    // The player found; while none is, the one the options name (the desktop's usual player).
    const std::string name = playerName();
    for (std::string_view id : {"ID_AddAll", "ID_AddList"}) {
        const Command* command = findCommand(id);
        QAction* action = m_bar->tool(id);
        if (!command || !action) continue;
        const QString caption = playerText(command->caption, lang, name);
        action->setText(caption);
        action->setToolTip(caption);
    }
    if (const Toolbar* table = findToolbar("Winamp"))
        if (QToolBar* toolbar = m_bar->toolbar(table->name))
            toolbar->setWindowTitle(playerText(table->title, lang, name));
}

void frmMain::PlaySelected() {
    // Only the first selected row counts; with nothing selected an empty path is passed on.
    const std::vector<int> rows = m_lv->selectedRows();
    const fs::path selected = rows.empty() ? fs::path() : m_lv->row(rows.front()).path;
    setCursor(Qt::BusyCursor);
    winamp::PlaySelected(*m_winamp, selected);
    unsetCursor();
    // Starting playback may have led through the search for a player, so the captions and the
    // enabled states are brought up to date.
    applyPlayerTexts();
    updateCommandState();
}

void frmMain::PausePlayback() {
    winamp::PausePlayback(*m_winamp);
}

void frmMain::StopPlayback() {
    winamp::StopPlayback(*m_winamp);
}

void frmMain::PlayFolder() {
    winamp::PlayFolder(*m_winamp, shownFolderPath());
}

void frmMain::EnqueueFolder() {
    winamp::EnqueueFolder(*m_winamp, shownFolderPath());
}

}  // namespace tsm::mainwindow
