/*
 * Builds the tabbed pane that shows the ID3v1 and ID3v2 fields, stream details, picture and lyrics
 * of an MP3 file, and carries values between its Qt widgets and the plain EditorControls
 * structure. A load fills the widgets while m_filling is set, then reads them back and gives that
 * reading to m_session as the state later edits are compared with. After that, widget signals lead
 * to refreshEdits, which sets the Save button and emits editsChanged. When m_selection is set the
 * pane stands for several files at once, and Save, the captions and the comparison follow the
 * selection instead of the session. The picture runs beside this: loadPicture decodes a file,
 * ShowPicture places it in its frame, and temporary files the pane owns are deleted when they are
 * no longer shown. The outer parts have no layout, so place must position them.
 */
#include "TagEditor.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/TempFolder.h"
#include "editor/PictureView.h"
#include "editor/SelectionEdit.h"
#include "editor/StreamLines.h"
#include "metadata/GenreList.h"
#include "platform/Dialogs.h"
#include "platform/FileUrls.h"
#include "settings/Geometry.h"

namespace tsm::editor {

namespace fs = std::filesystem;
using settings::pixelsToTwips;
using settings::twipsToPixels;

namespace {

// The length comes from the view, so the text needs no terminating zero. Bytes that are not valid
// UTF-8 turn into replacement characters and do not survive the way back through toUtf8.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string toUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// Builds the object name of one of a pair of widgets: element("txtArtist", 1) gives
// "txtArtist(1)". Index 0 is the ID3v2 page and index 1 the ID3v1 page.
QString element(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Returns the widget in its own type, so that it can be created, named and stored in one
// expression. The names are more than labels: showSelection and leaveSelection find the copy
// buttons by them.
template <typename Widget>
Widget* named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

QCheckBox* markBox(QWidget* parent, const QString& name) {
    auto* box = named(new QCheckBox(parent), name);
    // With Tab focus alone, a click on a mark box leaves the keyboard focus in the field being
    // typed in.
    box->setFocusPolicy(Qt::TabFocus);
    return box;
}

// Shows a genre position: an entry of the list, or a genre number beyond it, which has an entry
// of its own after the list while it is shown, as has the marker of genres that differ.
void showGenre(QComboBox* box, int position, std::string_view marker = {}) {
    while (box->count() > kGenreCount) box->removeItem(kGenreCount);
    // The marker entry sits at index kGenreCount but carries kGenresDiffer as its item data, which
    // is what genreShown reads back, so an untouched box still says that the genres differ.
    if (position == kGenresDiffer) {
        box->addItem(fromUtf8(marker), kGenresDiffer);
        box->setCurrentIndex(kGenreCount);
        return;
    }
    // The extra entry is at index kGenreCount whatever its number is, so the index alone would
    // lose the genre; the real position travels in the item data.
    if (position >= kGenreCount && position <= kMaxGenrePosition) {
        box->addItem(fromUtf8(genreLabel(position)), position);
        box->setCurrentIndex(kGenreCount);
        return;
    }
    // A negative position shows the blank entry 0, and one above kMaxGenrePosition shows the last
    // entry of the list. The box then reads back a different position from the one it was given.
    box->setCurrentIndex(std::clamp(position, 0, kGenreCount - 1));
}

// The reverse of showGenre: below kGenreCount the index is the position, beyond it the item data
// holds the position. A box with no current entry has index -1 and reads as 0, the blank genre.
int genreShown(const QComboBox* box) {
    const int i = box->currentIndex();
    return i >= kGenreCount ? box->itemData(i).toInt() : std::max(0, i);
}

QComboBox* genreBox(QWidget* parent, int index) {
    auto* box = named(new QComboBox(parent), element("cboGenre", index));
    // Entry p is position p: the list's own order, genre number p - 1, entry 0 blank.
    for (const std::string& name : genreList()) box->addItem(fromUtf8(name).trimmed());
    box->setMaxVisibleItems(20);
    // The width follows the minimum contents length of 8 characters set below, not the longest
    // genre name, which would otherwise widen the whole page.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

// The window's colour for a field that can be edited, the buttons' face for one that cannot.
void colourField(QWidget* field, bool enabled) {
    QPalette palette = field->palette();
    const QPalette system = QApplication::palette();
    const QColor colour =
        enabled ? system.color(QPalette::Active, QPalette::Base) : system.color(QPalette::Button);
    // The same colour goes into all three groups, so the field does not change its look when the
    // window loses focus or when Qt switches a disabled field to the Disabled group.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    field->setPalette(palette);
}

// A file opened by its bytes, so that a name that is not UTF-8 opens too.
std::unique_ptr<QFile> openFile(const fs::path& file) {
    // The path's bytes go to the system call unchanged, whereas opening by a QString name would
    // pass them through a text conversion. O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto device = std::make_unique<QFile>();
    // From a successful open on, the QFile owns the descriptor and closes it when destroyed.
    // Before that it belongs to this function, hence the close on the failure path.
    if (!device->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return device;
}

bool english(std::string_view language) {
    return language == "English";
}

// For messages only: bytes that are not UTF-8 are shown as replacement characters, so the result
// may not name the file any more and must not be used to open it.
QString shownPath(const fs::path& path) {
    return QString::fromUtf8(path.native().data(), static_cast<qsizetype>(path.native().size()));
}

// Turns the "\n" breaks of a text box into the given break: "a\nb" with "\r\n" gives "a\r\nb".
// Empty text splits into one empty line and stays empty, and a break at the very end is kept.
std::string joinedLines(const QString& text, const std::string& lineBreak) {
    std::string out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i) out += lineBreak;
        out += toUtf8(lines[i]);
    }
    return out;
}

// The style of the tab set's bar with less room beside each caption.
class NarrowTabs final : public QProxyStyle {
public:
    // The base style is named, not passed as a pointer, because QProxyStyle takes ownership of a
    // style pointer given to it and the widget's current style belongs to the application.
    explicit NarrowTabs(QStyle* base) : QProxyStyle(base->name()) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 10;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A check box whose caption wraps onto further lines when the pane is too narrow for it, and
// which a click anywhere on it toggles.
class WrappingCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightForText(text(), width); }
    // The height the box would need at that width with that caption.
    int heightForText(const QString& caption, int width) const {
        // The height of 10000 is only a roomy area to measure in; the width is what decides where
        // the caption wraps.
        const QRect text = textRect(QRect(0, 0, width, 10000));
        const int wrapped =
            fontMetrics().boundingRect(text, Qt::TextWordWrap | Qt::AlignLeft, caption).height();
        // A one-line caption keeps the ordinary check box height. A wrapped one gets its text
        // height and two pixels more, so the result is never below the size hint, which partsFor
        // relies on when it subtracts that hint.
        return std::max(QCheckBox::sizeHint().height(), wrapped + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        // The style draws the indicator with an empty caption, since it would put the text on a
        // single line. The caption is then drawn with the same rectangle and word wrap as
        // heightForText measures with, so the painted lines fit the measured height.
        option.text.clear();
        painter.drawControl(QStyle::CE_CheckBox, option);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(textRect(rect()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                         caption);
    }
    // The default hit area is the one the style reports for the indicator and its label, which
    // need not cover the further lines of a wrapped caption.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    // Leaves out the indicator and its gap at the left: in an area 200 pixels wide, with an
    // indicator of 16 and a spacing of 4, the caption starts at 20 and has 180 pixels to wrap in.
    QRect textRect(const QRect& area) const {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = area;
        const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
                              style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
        return area.adjusted(indicator, 0, 0, 0);
    }
};

}  // namespace

// Everything is built before applyTagSwitch and watchEdits run, because both use the field members
// and watchEdits finds the line edits among the children that exist at that moment. A field
// created later would not be watched.
TagEditor::TagEditor(QWidget* parent) : QWidget(parent) {
    setObjectName("frEditor");
    m_tabs = named(new QTabWidget(this), "TagsPanels12");
    // Five captions in a pane 4575 twips wide: the tabs are kept narrow so that all of them show.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideRight);
    auto* tabStyle = new NarrowTabs(style());
    // QWidget::setStyle does not take ownership of the style, so the tab set is made its parent
    // and deletes it.
    tabStyle->setParent(m_tabs);
    m_tabs->tabBar()->setStyle(tabStyle);
    QFont tabFont = m_tabs->tabBar()->font();
    tabFont.setPointSizeF(tabFont.pointSizeF() * 0.9);
    m_tabs->tabBar()->setFont(tabFont);
    static constexpr const char* kPages[] = {"frID1", "frID2", "frMPEG", "tabPicture", "frText"};
    std::array<QWidget*, 5> pages{};
    // A page's tab index is its place in kPages, and the build calls below pick pages by the Tab
    // constants. The two orders must agree, or a page is filled with the fields of another.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i] = named(new QWidget(m_tabs), QLatin1String(kPages[i]));
        m_tabs->addTab(pages[i], QString());
    }
    buildId3v1Page(pages[TabId3v1]);
    buildId3v2Page(pages[TabId3v2]);
    buildStreamPage(pages[TabMpeg]);
    buildPicturePage(pages[TabPicture]);
    buildTextPage(pages[TabText]);

    m_forAll = named(new WrappingCheckBox(this), "chkForAll");
    m_save = named(new QPushButton(this), "cmdSave");
    connect(m_save, &QPushButton::clicked, this, &TagEditor::saveClicked);
    // The tag-present boxes start clear, so these calls start the fields of both tags disabled, in
    // step with their boxes.
    applyTagSwitch(0);
    applyTagSwitch(1);
    watchEdits();
}

// Connects each kind of input to refreshEdits. One user action may arrive there several times, for
// instance through both toggled and stateChanged, so refreshEdits has to bear repeated calls.
void TagEditor::watchEdits() {
    for (QLineEdit* box : findChildren<QLineEdit*>())
        connect(box, &QLineEdit::textChanged, this, &TagEditor::refreshEdits);
    for (QPlainTextEdit* box : {m_comment2, m_text})
        connect(box, &QPlainTextEdit::textChanged, this, &TagEditor::refreshEdits);
    for (QComboBox* box : m_genre)
        connect(box, &QComboBox::currentIndexChanged, this, &TagEditor::refreshEdits);
    for (QCheckBox* box : {m_tagPresent[0], m_tagPresent[1], m_forAll})
        connect(box, &QCheckBox::toggled, this, &TagEditor::refreshEdits);
    // Lyrics go only into an ID3v2 tag.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Without the m_filling test, putting a file's lyrics into the box would tick its ID3v2
        // tag during loading. With neither a file nor a selection shown there is no tag to switch
        // on.
        if (!m_filling && (m_session.hasFile() || m_selection)) switchTagOn(0);
    });
    // A tag-present box of several files goes from partly ticked to clear without a toggle.
    for (QCheckBox* box : m_tagPresent)
        connect(box, &QCheckBox::stateChanged, this, &TagEditor::refreshEdits);
    auto* save = new QAction(this);
    save->setObjectName("actSave");
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WindowShortcut);
    addAction(save);
    connect(save, &QAction::triggered, this, [this] {
        // The shortcut goes through the button's own click, so both ways of saving end in the same
        // signal, and nothing happens while the button is disabled or hidden.
        if (m_save->isEnabled() && m_save->isVisible()) m_save->click();
    });
}

TagEditor::~TagEditor() {
    // No file is named to be kept, so the temporary pictures still on the list are deleted with
    // the pane.
    removePictureFiles();
}

// Only a file lying directly in the temporary folder is put on the list of files to delete. A
// picture the user picked from another folder is therefore not removed by removePictureFiles. An
// empty path, a repeated one, or a temporary folder that cannot be had adds nothing.
void TagEditor::ownPictureFile(const fs::path& file) {
    const Result<fs::path> folder = temporaryFolder();
    if (file.empty() || !folder.ok() || file.parent_path() != *folder) return;
    if (std::find(m_ownPictureFiles.begin(), m_ownPictureFiles.end(), file) ==
        m_ownPictureFiles.end())
        m_ownPictureFiles.push_back(file);
}

// Deletes the listed files except the one to keep. An empty path keeps none, as ownPictureFile
// does not list empty paths. A file that cannot be deleted is dropped from the list as well and is
// not tried again.
void TagEditor::removePictureFiles(const fs::path& keep) {
    std::vector<fs::path> kept;
    for (const fs::path& file : m_ownPictureFiles) {
        std::error_code ignored;
        if (file == keep)
            kept.push_back(file);
        else
            fs::remove(file, ignored);
    }
    m_ownPictureFiles = std::move(kept);
}

// A page of rows: a caption, a field and its mark box, in a grid.
struct RowGrid {
    QGridLayout* grid;
    // The next free row. A caller that places a widget in the grid itself must advance it, as the
    // genre caption does, or the next add lands in the same cells.
    int row = 0;

    // The label argument is the caption's object name, not its text, which stays empty here. A
    // null mark leaves the third column free. The caption is returned so that the caller can
    // indent or align it.
    QLabel* add(QWidget* page, const QString& label, QWidget* field, QCheckBox* mark) {
        auto* caption = named(new QLabel(page), label);
        caption->setBuddy(field);
        grid->addWidget(caption, row, 0);
        grid->addWidget(field, row, 1);
        if (mark) grid->addWidget(mark, row, 2);
        ++row;
        return caption;
    }
};

namespace {

QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    // The designed margins: 100 twips at the sides and below, so the copy button sits 100 twips
    // from the page's bottom left corner.
    const int margin = twipsToPixels(100, page->logicalDpiX());
    layout->setContentsMargins(margin, margin, margin, margin);
    return layout;
}

// Only the middle column stretches, so extra width goes to the fields and not to captions or mark
// boxes. The grid belongs to the page's layout; the returned RowGrid merely points to it.
RowGrid rowGrid(QVBoxLayout* layout) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return RowGrid{grid};
}

// The stretch takes the page's spare height and pushes the button to the bottom, so this comes
// after the rows: anything added to the layout later would stand below the button. The stretch in
// the row keeps it at the left.
QPushButton* copyButton(QWidget* page, QVBoxLayout* layout, const char* name) {
    auto* button = named(new QPushButton(page), QLatin1String(name));
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
    return button;
}

}  // namespace

// Fills one element of each paired member, 0 for ID3v2 and 1 for ID3v1. Fields and mark boxes are
// created in row order, and Qt's default Tab order follows the order of creation, so moving a line
// here also moves its stop.
void TagEditor::addCommonRows(QWidget* page, RowGrid& rows, int index) {
    const auto e = static_cast<std::size_t>(index);
    auto line = [page, index](const char* name) {
        return named(new QLineEdit(page), element(name, index));
    };
    m_artist[e] = line("txtArtist");
    m_cArtist[e] = markBox(page, element("cArtist", index));
    rows.add(page, element("lblArtist", index), m_artist[e], m_cArtist[e]);
    m_album[e] = line("txtAlbum");
    m_cAlbum[e] = markBox(page, element("cAlbum", index));
    rows.add(page, element("lblAlbum", index), m_album[e], m_cAlbum[e]);
    m_title[e] = line("txtTitle");
    // Title and track get no mark box, as the batch of the marked fields leaves those to each
    // file.
    rows.add(page, element("lblTitle", index), m_title[e], nullptr);
    m_year[e] = line("txtYear");
    m_cYear[e] = markBox(page, element("cYear", index));
    rows.add(page, element("lblYear", index), m_year[e], m_cYear[e]);
    m_track[e] = line("txtTrack");
    rows.add(page, element("lblTrack", index), m_track[e], nullptr);
}

void TagEditor::buildId3v2Page(QWidget* page) {
    QVBoxLayout* layout = pageLayout(page);
    m_tagPresent[0] = named(new QCheckBox(page), "chkid2");
    layout->addWidget(m_tagPresent[0]);
    RowGrid rows = rowGrid(layout);
    addCommonRows(page, rows, 0);
    auto line = [page](const QString& name) { return named(new QLineEdit(page), name); };

    // "Genre :" at the row's left end, then "standard" before its box; the user genre below.
    auto* genreCaption = named(new QLabel(page), "lblGenre");
    // This caption spans all three columns and uses up a row of its own, which is why the row
    // counter advances here and not in add.
    rows.grid->addWidget(genreCaption, rows.row++, 0, 1, 3);
    m_genre[0] = genreBox(page, 0);
    m_cGenre[0] = markBox(page, element("cGenre", 0));
    rows.add(page, element("lblGenre1", 0), m_genre[0], m_cGenre[0])->setIndent(8);
    m_userGenre = line("txtGenre");
    m_cUserGenre = markBox(page, "cUserGenre");
    rows.add(page, "lblUserGenre", m_userGenre, m_cUserGenre)->setIndent(8);

    m_comment2 = named(new QPlainTextEdit(page), element("txtComment", 0));
    // Tab leaves the comment box for the next field instead of typing a tab character into it.
    m_comment2->setTabChangesFocus(true);
    m_comment2->setFixedHeight(m_comment2->fontMetrics().lineSpacing() * 3 + 12);
    m_cComment[0] = markBox(page, element("cComment", 0));
    QLabel* commentCaption = rows.add(page, element("lblComment", 0), m_comment2, m_cComment[0]);
    rows.grid->setAlignment(commentCaption, Qt::AlignTop);

    // The fields only the ID3v2 tag has, each with its caption and mark box.
    struct OwnField {
        const char* box;
        const char* caption;
        const char* mark;
        QLineEdit* TagEditor::*field;
        QCheckBox* TagEditor::*marked;
    };
    // Pointers to members let one loop create these rows. An entry here only makes the widgets: a
    // new field also has to be added to controls, setControls, marks and the list in
    // applyTagSwitch, or it is shown but neither loaded, saved nor switched with its tag.
    static constexpr OwnField kOwnFields[] = {
        {"txtAlbumArtist", "lblAlbumArtist", "cAlbumArtist", &TagEditor::m_albumArtist,
         &TagEditor::m_cAlbumArtist},
        {"txtDisc", "lblDisc", "cDisc", &TagEditor::m_disc, &TagEditor::m_cDisc},
        {"txtComposer", "lblComposer", "cComposer", &TagEditor::m_composer,
         &TagEditor::m_cComposer},
        {"txtOriginal", "lblOriginal", "cOriginal", &TagEditor::m_original,
         &TagEditor::m_cOriginal},
        {"txtCopyright", "lblCopyright", "cCopyright", &TagEditor::m_copyright,
         &TagEditor::m_cCopyright},
        {"txtUrl", "lblUrl", "cUrl", &TagEditor::m_url, &TagEditor::m_cUrl},
        {"txtEncoded", "lblEncoded", "cEncoded", &TagEditor::m_encoded, &TagEditor::m_cEncoded},
    };
    for (const OwnField& f : kOwnFields) {
        this->*f.field = line(QLatin1String(f.box));
        this->*f.marked = markBox(page, QLatin1String(f.mark));
        rows.add(page, QLatin1String(f.caption), this->*f.field, this->*f.marked);
    }

    QPushButton* copy = copyButton(page, layout, "cmd12");
    // clicked comes from the user, not from setChecked. Code that ticks the box itself therefore
    // has to call applyTagSwitch afterwards, as setControls, copyFields and switchTagOn do.
    connect(m_tagPresent[0], &QCheckBox::clicked, this, [this] { applyTagSwitch(0); });
    connect(copy, &QPushButton::clicked, this, [this] { copyFields(true); });
}

void TagEditor::buildId3v1Page(QWidget* page) {
    QVBoxLayout* layout = pageLayout(page);
    m_tagPresent[1] = named(new QCheckBox(page), "chkid1");
    layout->addWidget(m_tagPresent[1]);
    RowGrid rows = rowGrid(layout);
    addCommonRows(page, rows, 1);
    m_genre[1] = genreBox(page, 1);
    m_cGenre[1] = markBox(page, element("cGenre", 1));
    rows.add(page, element("lblGenre1", 1), m_genre[1], m_cGenre[1]);
    m_comment1 = named(new QLineEdit(page), element("txtComment", 1));
    m_cComment[1] = markBox(page, element("cComment", 1));
    rows.add(page, element("lblComment", 1), m_comment1, m_cComment[1]);

    QPushButton* copy = copyButton(page, layout, "cmd21");
    connect(m_tagPresent[1], &QCheckBox::clicked, this, [this] { applyTagSwitch(1); });
    connect(copy, &QPushButton::clicked, this, [this] { copyFields(false); });
}

void TagEditor::buildStreamPage(QWidget* page) {
    QVBoxLayout* layout = pageLayout(page);
    // Label i shows line i of setStreamLines, so the order of kStreamLabels fixes which value
    // lands under which name.
    for (std::size_t i = 0; i < m_streamLabels.size(); ++i) {
        m_streamLabels[i] = named(new QLabel(page), fromUtf8(kStreamLabels[i]));
        m_streamLabels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_streamLabels[i]);
        // Gaps after the file size and after the mode.
        if (kStreamLabels[i] == "lblSize" || kStreamLabels[i] == "lblStereo")
            layout->addSpacing(twipsToPixels(200, page->logicalDpiX()));
    }
    layout->addStretch(1);
}

void TagEditor::buildPicturePage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barPic = named(new QToolBar(page), "BarPic");
    m_barPic->setIconSize(QSize(16, 16));
    m_barPic->setToolButtonStyle(Qt::ToolButtonIconOnly);
    struct Tool {
        const char* id;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static constexpr Tool kTools[] = {
        {"ID_AddPicture", "insert-image", QStyle::SP_FileDialogNewFolder},
        {"ID_SavePicture", "document-save-as", QStyle::SP_DialogSaveButton},
        {"ID_DeletePicture", "edit-delete", QStyle::SP_TrashIcon},
    };
    for (const Tool& tool : kTools) {
        QAction* action = m_barPic->addAction(
            QIcon::fromTheme(QLatin1String(tool.theme), style()->standardIcon(tool.fallback)),
            QString());
        action->setObjectName(QLatin1String(tool.id));
        // The closure holds its own copy of the name, because the signal comes long after this
        // loop has ended. The pane does not act on the click itself; whoever receives
        // pictureToolClicked decides.
        const QString id = QLatin1String(tool.id);
        connect(action, &QAction::triggered, this, [this, id] { emit pictureToolClicked(id); });
    }
    layout->addWidget(m_barPic);
    m_frame = named(new QGroupBox(page), "frPicture");
    layout->addWidget(m_frame, 1);
    // Two filters lead to eventFilter: the frame's, for resizes that call for a new picture
    // placement, and the page's, for pictures dragged onto it.
    m_frame->installEventFilter(this);
    page->setAcceptDrops(true);
    page->installEventFilter(this);
    // A drag that lingers over a tab opens its page, so that a picture reaches this one.
    m_tabs->tabBar()->setChangeCurrentOnDrag(true);
    // The label is a child of the frame without a layout, since ShowPicture computes its geometry.
    // Scaled contents let it stretch a pixmap that was made smaller than the label.
    m_image = named(new QLabel(m_frame), "I");
    m_image->setScaledContents(true);
    m_image->hide();
}

void TagEditor::buildTextPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    // The box is 400 twips lower than its page.
    const int margin = twipsToPixels(200, page->logicalDpiX());
    layout->setContentsMargins(0, margin, 0, margin);
    m_text = named(new QPlainTextEdit(page), "txtText");
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_text);
}

// ---- Values ---------------------------------------------------------------------------------

EditorControls TagEditor::controls() const {
    EditorControls c;
    // isChecked is true for a partly ticked box too, so these two flags cannot tell "some files
    // have the tag" from "all have it". tagStates reads checkState for that.
    c.chkid2 = m_tagPresent[0]->isChecked();
    c.chkid1 = m_tagPresent[1]->isChecked();
    for (std::size_t i = 0; i < 2; ++i) {
        c.txtArtist[i] = toUtf8(m_artist[i]->text());
        c.txtAlbum[i] = toUtf8(m_album[i]->text());
        c.txtTitle[i] = toUtf8(m_title[i]->text());
        c.txtYear[i] = toUtf8(m_year[i]->text());
        c.txtTrack[i] = toUtf8(m_track[i]->text());
        c.cboGenre[i] = genreShown(m_genre[i]);
    }
    // The multi-line boxes hold "\n" breaks; m_lineBreak, set by inBoxes for the values last
    // loaded, restores the file's own. An untouched text with "\r\n" breaks thus reads back with
    // them.
    c.txtComment[0] = joinedLines(m_comment2->toPlainText(), m_lineBreak);
    c.txtComment[1] = toUtf8(m_comment1->text());
    c.txtGenre = toUtf8(m_userGenre->text());
    c.txtComposer = toUtf8(m_composer->text());
    c.txtOriginal = toUtf8(m_original->text());
    c.txtCopyright = toUtf8(m_copyright->text());
    c.txtUrl = toUtf8(m_url->text());
    c.txtEncoded = toUtf8(m_encoded->text());
    c.txtAlbumArtist = toUtf8(m_albumArtist->text());
    c.txtDisc = toUtf8(m_disc->text());
    c.txtText = joinedLines(m_text->toPlainText(), m_lineBreak);
    return c;
}

// Callers set m_filling first. Otherwise each setText would run refreshEdits on half-filled fields
// and the lyrics would tick the ID3v2 box.
void TagEditor::setControls(const EditorControls& c) {
    for (std::size_t i = 0; i < 2; ++i) {
        m_artist[i]->setText(fromUtf8(c.txtArtist[i]));
        m_album[i]->setText(fromUtf8(c.txtAlbum[i]));
        m_title[i]->setText(fromUtf8(c.txtTitle[i]));
        m_year[i]->setText(fromUtf8(c.txtYear[i]));
        m_track[i]->setText(fromUtf8(c.txtTrack[i]));
        // The marker text comes from m_selection, so showSelection must store the selection before
        // it calls this; without one, a differing genre would get an empty entry.
        showGenre(m_genre[i], c.cboGenre[i],
                  m_selection ? differentMarker(m_selection->language) : std::string_view());
    }
    m_comment2->setPlainText(fromUtf8(c.txtComment[0]));
    m_comment1->setText(fromUtf8(c.txtComment[1]));
    m_userGenre->setText(fromUtf8(c.txtGenre));
    m_composer->setText(fromUtf8(c.txtComposer));
    m_original->setText(fromUtf8(c.txtOriginal));
    m_copyright->setText(fromUtf8(c.txtCopyright));
    m_url->setText(fromUtf8(c.txtUrl));
    m_encoded->setText(fromUtf8(c.txtEncoded));
    m_albumArtist->setText(fromUtf8(c.txtAlbumArtist));
    m_disc->setText(fromUtf8(c.txtDisc));
    m_text->setPlainText(fromUtf8(c.txtText));
    m_tagPresent[0]->setChecked(c.chkid2);
    m_tagPresent[1]->setChecked(c.chkid1);
    applyTagSwitch(0);
    applyTagSwitch(1);
    // A long value shows from its beginning.
    for (QLineEdit* box : findChildren<QLineEdit*>()) box->setCursorPosition(0);
}

Marks TagEditor::marks() const {
    // The mark boxes are read as they stand. setControls does not touch them, so marks ticked for
    // one file stay ticked when the next is loaded.
    Marks m;
    for (std::size_t i = 0; i < 2; ++i) {
        m.cYear[i] = m_cYear[i]->isChecked();
        m.cArtist[i] = m_cArtist[i]->isChecked();
        m.cAlbum[i] = m_cAlbum[i]->isChecked();
        m.cGenre[i] = m_cGenre[i]->isChecked();
        m.cComment[i] = m_cComment[i]->isChecked();
    }
    m.cUserGenre = m_cUserGenre->isChecked();
    m.cComposer = m_cComposer->isChecked();
    m.cOriginal = m_cOriginal->isChecked();
    m.cCopyright = m_cCopyright->isChecked();
    m.cUrl = m_cUrl->isChecked();
    m.cEncoded = m_cEncoded->isChecked();
    m.cAlbumArtist = m_cAlbumArtist->isChecked();
    m.cDisc = m_cDisc->isChecked();
    return m;
}

bool TagEditor::forAll() const {
    return m_forAll->isChecked();
}

// Enables or greys the fields of one tag after its box. The mark boxes stay usable, and the lyrics
// box is left out on purpose of order: typing there is what turns a clear ID3v2 box on, through
// switchTagOn.
void TagEditor::applyTagSwitch(int element) {
    const auto e = static_cast<std::size_t>(element);
    // Partly ticked, for files of which some have the tag, the fields can be typed in too.
    const bool on = m_tagPresent[e]->checkState() != Qt::Unchecked;
    std::vector<QWidget*> fields = {m_artist[e], m_album[e], m_title[e],
                                    m_year[e],   m_track[e], m_genre[e]};
    if (element == 0) {
        fields.insert(fields.end(), {m_userGenre, m_comment2, m_albumArtist, m_disc, m_composer,
                                     m_original, m_copyright, m_url, m_encoded});
    } else {
        fields.push_back(m_comment1);
    }
    for (QWidget* field : fields) {
        field->setEnabled(on);
        colourField(field, on);
    }
}

void TagEditor::copyFields(bool toId3v2) {
    // The copy rules work on a snapshot of the fields, and only the target tag's fields are
    // written back below. The source page, the lyrics and the fields that ID3v2 alone has keep
    // their widgets untouched.
    EditorControls c = controls();
    if (toId3v2)
        copyId3v1ToId3v2(c);
    else
        copyId3v2ToId3v1(c);
    const std::size_t to = toId3v2 ? 0 : 1;
    m_album[to]->setText(fromUtf8(c.txtAlbum[to]));
    m_artist[to]->setText(fromUtf8(c.txtArtist[to]));
    if (toId3v2)
        m_comment2->setPlainText(fromUtf8(c.txtComment[0]));
    else
        m_comment1->setText(fromUtf8(c.txtComment[1]));
    m_title[to]->setText(fromUtf8(c.txtTitle[to]));
    m_track[to]->setText(fromUtf8(c.txtTrack[to]));
    m_year[to]->setText(fromUtf8(c.txtYear[to]));
    // No marker is passed, because the copy buttons are disabled while several files are shown, so
    // no differing genre can come this way.
    showGenre(m_genre[to], c.cboGenre[to]);
    // Values copied into a tag that is switched off would sit in disabled fields, so the tag is
    // ticked along with the copy.
    if (!m_tagPresent[to]->isChecked()) {
        m_tagPresent[to]->setChecked(true);
        applyTagSwitch(static_cast<int>(to));
    }
}

// ---- Loading --------------------------------------------------------------------------------

EditorControls TagEditor::inBoxes(const EditorControls& values) {
    // One "\r\n" in either the lyrics or the comment makes it the break for both. This member is
    // set as a side effect and controls uses it, so inBoxes has to run before the fields are read
    // back.
    m_lineBreak = values.txtText.find("\r\n") != std::string::npos ||
                          values.txtComment[0].find("\r\n") != std::string::npos
                      ? "\r\n"
                      : "\n";
    EditorControls shown = values;
    // The boxes hold "\n" breaks; the file's own convention comes back when saving.
    for (std::string* text : {&shown.txtText, &shown.txtComment[0]}) {
        std::string out;
        for (std::size_t i = 0; i < text->size(); ++i) {
            // Drops the "\r" of a pair only: "a\r\nb" becomes "a\nb", while a lone "\r", also one
            // at the very end, is passed on to the box.
            if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') continue;
            out += (*text)[i];
        }
        *text = std::move(out);
    }
    return shown;
}

void TagEditor::showFile(const LoadedFile& file, std::string_view language) {
    // Comes first, because setControls, ShowPicture and refreshEdits all behave differently while
    // a selection is set.
    leaveSelection();
    const EditorControls shown = inBoxes(file.controls);
    m_filling = true;
    setControls(shown);
    if (!file.file.empty()) m_dialogFolder = file.file.parent_path();
    // The earlier file's temporary pictures go, but the new picture may already be on the list,
    // for example when the same file is shown again. It is spared here and put on the list by the
    // next call if it is not there yet.
    removePictureFiles(file.pictureFile);
    ownPictureFile(file.pictureFile);
    loadPicture(file.pictureFile);
    m_pictureFile = file.pictureFile;
    ShowPicture(language);
    m_stream = file.stream;
    setStreamLines(streamLines(file.stream, language));
    // The baseline is what the widgets read back, not file.controls: a widget may change a value,
    // as showGenre does with a position out of range, and the file would then count as edited
    // before anyone typed.
    m_session.loaded(file.file, controls(), m_pictureFile);
    m_filling = false;
    refreshEdits();
}

void TagEditor::showUnreadable(const std::string& reason, std::string_view language) {
    leaveSelection();
    m_filling = true;
    setControls(EditorControls{});
    loadPicture({});
    m_pictureFile.clear();
    removePictureFiles();
    ShowPicture(language);
    std::array<std::string, 12> lines;
    // The reason takes the place of the first stream line; the other eleven are empty and clear
    // what the previous file showed.
    lines[0] = reason;
    setStreamLines(lines);
    m_session.cleared();
    m_filling = false;
    refreshEdits();
}

bool TagEditor::showAsPicture(const fs::path& file, std::string_view language) {
    std::error_code error;
    // On POSIX systems a directory can be opened for reading, so the open below would not refuse
    // it. Both tests come before any change, so a false result leaves the pane as it was.
    if (fs::is_directory(file, error)) return false;
    std::unique_ptr<QFile> device = openFile(file);
    if (!device) return false;
    // Must precede the disabling of the picture tools below, since leaving a selection enables
    // them. From here on the result is true, even if the file turns out not to be a picture; the
    // frame is then empty.
    leaveSelection();
    for (int tab : {TabId3v1, TabId3v2, TabMpeg, TabText}) m_tabs->setTabEnabled(tab, false);
    m_tabs->setCurrentIndex(TabPicture);
    m_barPic->setEnabled(false);
    // Showing an MP3 file again reads its picture anew.
    removePictureFiles();
    loadPicture(file);
    ShowPicture(language);
    m_session.cleared();
    refreshEdits();
    return true;
}

void TagEditor::enableTagPages() {
    // Undoes what showAsPicture disabled; showFile does not do so itself. It belongs before
    // showSelection, which turns the picture tools off again, while Save is settled by the next
    // refreshEdits.
    for (int tab : {TabId3v1, TabId3v2, TabMpeg, TabText}) m_tabs->setTabEnabled(tab, true);
    m_barPic->setEnabled(true);
    m_save->setEnabled(true);
}

void TagEditor::setStreamLines(const std::array<std::string, 12>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) m_streamLabels[i]->setText(fromUtf8(lines[i]));
}

void TagEditor::showSelection(const SelectedFiles& selection, std::string_view language) {
    leaveSelection();
    m_filling = true;
    // Stored before setControls so that genres that differ get their marker, and before relabel so
    // that the selection's captions are chosen.
    m_selection = selection;
    const EditorControls shown = inBoxes(selection.shown);
    setControls(shown);
    for (std::size_t i = 0; i < 2; ++i) {
        m_tagPresent[i]->setTristate(true);
        // A missing value means that the files differ in having this tag, shown as partly ticked;
        // true and false become ticked and clear. The third state has to be allowed first, and the
        // fields are switched after the final state is set.
        m_tagPresent[i]->setCheckState(!selection.tags[i]   ? Qt::PartiallyChecked
                                       : *selection.tags[i] ? Qt::Checked
                                                            : Qt::Unchecked);
        applyTagSwitch(static_cast<int>(i));
    }
    // What the boxes read back is what Save compares with: the line breaks as the boxes give them.
    m_selection->shown = controls();
    // The picture, the copy buttons and the batch of the marked fields are each file's own.
    loadPicture({});
    m_pictureFile.clear();
    removePictureFiles();
    for (const char* name : {"cmd12", "cmd21"})
        if (auto* button = findChild<QPushButton*>(QLatin1String(name))) button->setEnabled(false);
    m_barPic->setEnabled(false);
    m_forAll->setEnabled(false);
    m_session.cleared();
    m_stream = {};
    relabel(language);
    m_filling = false;
    refreshEdits();
}

// Returns at once without a selection, so calling it before every load is harmless: it enables the
// copy buttons, the picture tools and the batch box only where showSelection had disabled them.
void TagEditor::leaveSelection() {
    if (!m_selection) return;
    m_selection.reset();
    for (QCheckBox* box : m_tagPresent) box->setTristate(false);
    for (const char* name : {"cmd12", "cmd21"})
        if (auto* button = findChild<QPushButton*>(QLatin1String(name))) button->setEnabled(true);
    m_barPic->setEnabled(true);
    m_forAll->setEnabled(true);
}

// A partly ticked box leaves its element without a value, meaning that no decision was made for
// that tag; a full tick gives true and a clear box false.
TagStates TagEditor::tagStates() const {
    TagStates states;
    for (std::size_t i = 0; i < 2; ++i)
        if (m_tagPresent[i]->checkState() != Qt::PartiallyChecked)
            states[i] = m_tagPresent[i]->checkState() == Qt::Checked;
    return states;
}

FileEdit TagEditor::selectionEdit() const {
    // Without a selection the result is a default FileEdit: no values, and both tags set to Keep.
    return m_selection ? editor::selectionEdit(*m_selection, controls(), tagStates()) : FileEdit{};
}

void TagEditor::selectionSaved() {
    if (!m_selection) return;
    // What was just saved becomes the new basis of comparison, fields and tag states together.
    // Updating one alone would leave the other counting as an edit.
    m_selection->shown = controls();
    m_selection->tags = tagStates();
    refreshEdits();
}

// ---- Edits ----------------------------------------------------------------------------------

bool TagEditor::modified() const {
    if (m_selection) return selectionChanged(*m_selection, controls(), tagStates());
    return m_session.modified(controls(), m_pictureFile);
}

void TagEditor::markSaved() {
    m_session.saved(controls(), m_pictureFile);
    refreshEdits();
}

void TagEditor::refreshEdits() {
    // While a load fills the widgets their signals end here; each load clears the flag and then
    // calls this once itself.
    if (m_filling) return;
    // The batch box has a say for a single file only, where the session is told of it; a selection
    // depends on its own changes alone. The button is set before the signal goes out, so a
    // receiver already finds it in its new state.
    m_save->setEnabled(m_selection ? modified()
                                   : m_session.saveEnabled(controls(), m_pictureFile, forAll()));
    emit editsChanged();
}

void TagEditor::switchTagOn(int element) {
    QCheckBox* box = m_tagPresent[static_cast<std::size_t>(element)];
    // A partly ticked box is left alone: its fields can already be edited, and a full tick would
    // ask for the tag in every selected file.
    if (box->checkState() != Qt::Unchecked) return;
    box->setChecked(true);
    applyTagSwitch(element);
}

void TagEditor::relabel(std::string_view language) {
    if (m_selection) {
        std::array<std::string, 12> lines;
        lines[0] = (language == "Russian" ? "Выбрано файлов: " : "Files selected: ") +
                   std::to_string(m_selection->files.size());
        setStreamLines(lines);
        ShowPicture(language);
        return;
    }
    // With no file the lines stay as they are, so the reason that showUnreadable put there is not
    // wiped by a change of language.
    if (!hasFile()) return;
    setStreamLines(streamLines(m_stream, language));
    ShowPicture(language);
}

// ---- Picture --------------------------------------------------------------------------------

void TagEditor::loadPicture(const fs::path& file) {
    // Everything is cleared first, so a missing, unreadable or undecodable file leaves a null
    // m_picture, which callers test as the sign of failure. m_pictureFile, the picture meant for
    // the tag, is not touched; callers set it.
    m_picture = QImage();
    m_pictureSource.clear();
    m_pictureFormat.clear();
    if (file.empty()) return;
    std::unique_ptr<QFile> device = openFile(file);
    if (!device) return;
    QImageReader reader(device.get());
    // Applies the orientation stored in the picture, so that a photo taken sideways shows upright.
    reader.setAutoTransform(true);
    // Asked before the read, which lets the reader forget it.
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull()) return;
    m_picture = std::move(image);
    m_pictureSource = file;
    m_pictureFormat = format;
}

void TagEditor::ShowPicture(std::string_view language) {
    // Remembered because a resize of the frame calls this again from eventFilter, where no
    // language is at hand.
    m_language = std::string(language);
    const double dpi = logicalDpiX();
    const QSize frame = m_frame->size();
    std::optional<PicturePlacement> placement;
    // Placement is worked out in twips, 1440 to the inch, and turned back into pixels below: at 96
    // dpi a pixel is 15 twips, so a picture 200 pixels wide enters as 3000.
    if (!m_picture.isNull())
        placement = placePicture(
            pixelsToTwips(m_picture.width(), dpi), pixelsToTwips(m_picture.height(), dpi),
            pixelsToTwips(frame.width(), dpi), pixelsToTwips(frame.height(), dpi));
    m_frame->setTitle(m_selection ? QString::fromUtf8(language == "Russian"
                                                          ? "Рисунок каждого файла остаётся его"
                                                            " собственным"
                                                          : "Each file keeps its own picture")
                                  : fromUtf8(pictureCaption(placement, language)));
    if (!placement) {
        m_image->clear();
        m_image->hide();
        return;
    }
    const QRect geometry(twipsToPixels(placement->left, dpi), twipsToPixels(placement->top, dpi),
                         twipsToPixels(placement->width, dpi),
                         twipsToPixels(placement->height, dpi));
    // The label gets its full size, while the pixmap made next is capped at 4096 pixels a side:
    // for a label of 6000 by 3000 it is 4096 by 3000, and the label's scaled contents stretch it
    // to fit.
    m_image->setGeometry(geometry);
    // Scaled once here rather than at every paint.
    m_image->setPixmap(
        QPixmap::fromImage(m_picture.scaled(geometry.size().boundedTo(QSize(4096, 4096)),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    m_image->show();
}

bool TagEditor::eventFilter(QObject* watched, QEvent* event) {
    // The resize is not consumed, so the group box still handles it as usual.
    if (watched == m_frame && event->type() == QEvent::Resize) ShowPicture(m_language);
    if (watched == m_frame->parentWidget() && pictureDrag(event)) return true;
    return QWidget::eventFilter(watched, event);
}

bool TagEditor::pictureDrag(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    // Drag-enter and drag-move events derive from QDropEvent, so one cast serves all three types
    // that pass the test above.
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    const std::vector<fs::path> files =
        mime ? platform::localPaths(*mime) : std::vector<fs::path>{};
    // A drop needs a shown file, picture tools that are switched on, something usable in the data
    // and a source that allows copying. A refused event also returns true, since it has been dealt
    // with here.
    const bool taken = hasFile() && m_barPic->isEnabled() && mime &&
                       (!files.empty() || mime->hasImage()) &&
                       (drop->possibleActions() & Qt::CopyAction);
    if (!taken) {
        drop->ignore();
        return true;
    }
    // Copy is forced, because a source told that the drop was a move might delete its original.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type != QEvent::Drop) return true;
    // Files win over bare image data when a drag offers both, and only the first of several files
    // is used.
    if (!files.empty()) {
        emit pictureDropped(files.front());
        return true;
    }
    // A picture's data alone becomes a PNG file of the pane's own, as a file would come.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull() || !QImageWriter(&buffer, "png").write(image)) return true;
    const auto bytes = reinterpret_cast<const std::uint8_t*>(png.constData());
    if (auto file = writeTemporaryFile("dropped.png",
                                       ByteView(bytes, static_cast<std::size_t>(png.size())));
        file.ok()) {
        // Listed before the signal goes out, so the file is cleaned up later even if the receiver
        // does not take the picture.
        ownPictureFile(*file);
        emit pictureDropped(*file);
    }
    return true;
}

QStringList TagEditor::pictureFilters() {
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
        // Each suffix is listed in both cases for file dialogs that match names by case: "png"
        // gives "*.png" and "*.PNG". Suffixes that read the same in both cases would appear twice,
        // hence the removal of duplicates below.
        const QString lower = QStringLiteral("*.") + QString::fromLatin1(suffix).toLower();
        patterns << lower << lower.toUpper();
    }
    patterns.removeDuplicates();
    return {QStringLiteral("Файлы рисунков (%1)").arg(patterns.join(QLatin1Char(' '))),
            QStringLiteral("Все файлы (*.*)")};
}

void TagEditor::AddPicture(std::string_view language) {
    const std::optional<fs::path> chosen = platform::dialogs().pickOpenFile(
        QStringLiteral("Выбор рисунка - Tunesmith"), m_dialogFolder, pictureFilters());
    if (!chosen) return;
    addPictureFile(*chosen, language);
}

void TagEditor::addPictureFile(const fs::path& file, std::string_view language) {
    // Decoding is the test of whether the file is a picture. m_pictureFile still names the old one
    // at this point, which is what lets the failure branch load it again.
    loadPicture(file);
    if (m_picture.isNull()) {
        // A file that is no picture would go into the tag as one: the picture stays as it was.
        loadPicture(m_pictureFile);
        const QString text = english(language)
                                 ? QStringLiteral("%1 is not a picture that can be shown.")
                                 : QStringLiteral("Файл %1 не является рисунком.");
        platform::dialogs().message(text.arg(shownPath(file)), QStringLiteral("Tunesmith"),
                                    platform::Icon::Warning, platform::Buttons::Ok);
        return;
    }
    m_pictureFile = file;
    // The tag names JPEG and PNG pictures by their type; any other kind goes in as a JPEG copy,
    // which every reader can show.
    if (m_pictureFormat != "jpeg" && m_pictureFormat != "png") {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        const std::string name = file.stem().string() + ".jpg";
        // If encoding or writing the copy fails, m_pictureFile keeps the chosen file set above. On
        // success a "cover.webp" goes into the tag as a "cover.jpg" in the temporary folder, while
        // m_picture and m_pictureFormat still describe the original.
        if (writer.write(m_picture)) {
            const auto bytes = reinterpret_cast<const std::uint8_t*>(jpeg.constData());
            if (auto copy = writeTemporaryFile(
                    name, ByteView(bytes, static_cast<std::size_t>(jpeg.size())));
                copy.ok()) {
                m_pictureFile = *copy;
                ownPictureFile(*copy);
            }
        }
    }
    ShowPicture(language);
}

void TagEditor::SavePictureAs() {
    if (m_pictureFile.empty()) return;
    const QStringList filters = {QStringLiteral("Файлы JPEG (*.jpg)"),
                                 QStringLiteral("Все файлы (*.*)")};
    std::optional<fs::path> chosen = platform::dialogs().pickSaveFile(
        QStringLiteral("Сохранить рисунок - Tunesmith"), m_dialogFolder, filters);
    if (!chosen) return;
    const std::string& name = chosen->native();
    // The output is JPEG whatever was typed, so other names get the suffix added: "cover" becomes
    // "cover.jpg" and "cover.png" becomes "cover.png.jpg".
    if (name.size() < 3 || name.compare(name.size() - 3, 3, "jpg") != 0)
        *chosen = fs::path(name + ".jpg");
    if (m_picture.isNull()) return;

    // QSaveFile writes beside the target and replaces it only at commit, so a failure halfway
    // leaves an existing file as it was.
    QSaveFile out(QFile::decodeName(QByteArray::fromStdString(chosen->native())));
    bool written = out.open(QIODevice::WriteOnly);
    // A JPEG file goes out as it is, without a second compression.
    std::unique_ptr<QFile> source;
    // If the JPEG source can no longer be opened, source stays null and the decoded picture is
    // encoded instead.
    if (m_pictureFormat == "jpeg") source = openFile(m_pictureSource);
    if (written && source) {
        const QByteArray bytes = source->readAll();
        // A read shorter than the file counts as a failure, so that a cut-off picture is not
        // committed.
        written = bytes.size() == source->size() && out.write(bytes) == bytes.size();
    } else if (written) {
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(90);
        written = writer.write(m_picture);
    }
    if (written) written = out.commit();
    if (!written) {
        out.cancelWriting();
        const QString text =
            QStringLiteral("Не удалось сохранить рисунок в файл %1.\n%2")
                .arg(QFile::decodeName(QByteArray::fromStdString(chosen->native())),
                     out.errorString());
        platform::dialogs().message(text, QStringLiteral("Tunesmith"), platform::Icon::Critical,
                                    platform::Buttons::Ok);
    }
}

void TagEditor::DeletePicture(std::string_view language) {
    // Affects the pane's picture only. The picture file stays on disk until removePictureFiles
    // runs.
    loadPicture({});
    ShowPicture(language);
    m_pictureFile.clear();
}

// ---- Layout ---------------------------------------------------------------------------------

TagEditor::Parts TagEditor::partsFor(const EditorPlacement& p, int width, double dpi,
                                     const QString& forAllCaption) const {
    // Computes the three rectangles without moving anything, so neededHeight can try other widths
    // and captions with the very rules place uses.
    Parts parts;
    const int tabBar = m_tabs->tabBar()->sizeHint().height();
    const int forAllTop = twipsToPixels(p.chkForAllTop, dpi);
    // The tab set gets its page height, the tab bar and 4 pixels, but ends at least 4 pixels above
    // the check box. With a page of 300, a bar of 25 and the box at 320 that is min(329, 316) =
    // 316; the inner max stops it from going negative.
    const int tabsHeight =
        std::min(twipsToPixels(p.pageHeight, dpi) + tabBar + 4, std::max(0, forAllTop - 4));
    parts.tabs = QRect(0, 0, width, tabsHeight);
    const int margin = twipsToPixels(100, dpi);
    const int forAllWidth = width - 2 * margin;
    // Holds because the constructor creates m_forAll as a WrappingCheckBox; another kind of check
    // box there would make this cast invalid.
    const auto* forAll = static_cast<const WrappingCheckBox*>(m_forAll);
    const int forAllHeight = forAll->heightForText(forAllCaption, forAllWidth);
    parts.forAll = QRect(margin, forAllTop, forAllWidth, forAllHeight);
    // Where the caption wraps, the button moves down by as much.
    const QSize save = m_save->sizeHint();
    // A caption 40 pixels high against a one-line height of 20 moves the button down by 20. The
    // second value keeps it at least 2 pixels below the box when the designed position is too
    // close.
    const int saveTop = std::max(twipsToPixels(p.cmdSaveTop, dpi) +
                                     (forAllHeight - m_forAll->QCheckBox::sizeHint().height()),
                                 forAllTop + forAllHeight + 2);
    parts.save =
        QRect(margin, saveTop, std::max(save.width(), twipsToPixels(1500, dpi)), save.height());
    return parts;
}

void TagEditor::place(const EditorPlacement& p, double dpi) {
    // Works from the pane's current width and caption, so it has to be called again after either
    // changes.
    const Parts parts = partsFor(p, width(), dpi, m_forAll->text());
    m_tabs->setGeometry(parts.tabs);
    m_forAll->setGeometry(parts.forAll);
    m_save->setGeometry(parts.save);
}

int TagEditor::neededHeight(int width, double dpi, const QStringList& forAllCaptions) const {
    // The tab set's own wish: its tallest page's content at its size hint, the bar, the frame.
    const int tabs = m_tabs->sizeHint().height();
    // The result is the largest need among the captions given, so a pane of that height does not
    // have to grow when the caption switches between them. An empty list means the caption now
    // shown.
    const QStringList captions =
        forAllCaptions.isEmpty() ? QStringList{m_forAll->text()} : forAllCaptions;
    const int margin = twipsToPixels(100, dpi);
    int needed = 0;
    for (const QString& caption : captions) {
        // The pages are the pane's height less 1450 twips, the parts below them follow the
        // pages' height: the smallest page height at which the tab set gets its wish.
        const int tabBar = m_tabs->tabBar()->sizeHint().height();
        // Solves partsFor's height formula backwards and starts 45 twips lower to absorb rounding.
        // At 96 dpi, a wish of 429 with a bar of 25 leaves 400 pixels or 6000 twips, so the search
        // starts at 5955.
        const int first = std::max(0, pixelsToTwips(tabs - tabBar - 4, dpi) - 45);
        EditorPlacement p;
        int parts = 0;
        // A step of 15 twips is one pixel at 96 dpi. The upper limit ends the search even if the
        // wish is never met; the last placement tried is then used.
        for (int page = first; page <= first + 30000; page += 15) {
            p = {page, page - 410, page + 500, page + 850};
            const Parts placed = partsFor(p, width, dpi, caption);
            // QRect::bottom is the last row inside the rectangle, so 1 is added to get the height
            // down to the button's lower edge, and the margin goes below it.
            parts = placed.save.bottom() + 1 + margin;
            if (placed.tabs.height() >= tabs) break;
        }
        // The button's lower edge counts beside the designed height because a wrapped caption
        // pushes the button further down than the page height alone accounts for.
        needed = std::max({needed, twipsToPixels(p.pageHeight + 1450, dpi), parts});
    }
    return needed;
}

}  // namespace tsm::editor
