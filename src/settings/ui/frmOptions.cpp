/*
 * Builds a four-tab options dialog, fills it from the settings file and writes the choices back.
 * The constructor creates every control without text, only with an object name; setTexts then
 * finds the controls by those names and captions them from one bilingual table, and load puts the
 * stored values in. After that the controls themselves are the only copy of the user's edits: no
 * field mirrors them, and save reads them back. The table of replacements is checked before the
 * first write, so a refused table leaves the file untouched.
 */
#include "frmOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <set>
#include <system_error>
#include <utility>

#include "base/CodePage.h"
#include "base/Unicode.h"
#include "platform/Dialogs.h"
#include "rename/NameStyle.h"
#include "settings/Geometry.h"
#include "settings/SettingsKeys.h"

namespace tsm {

namespace {

namespace fs = std::filesystem;

// At 1440 twips to the inch and 96 dots per inch a pixel is 15 twips, so this design comes to 433
// by 232 pixels.
constexpr int kWidthTwips = 6495;
constexpr int kHeightTwips = 3480;

// The first column is the link to the controls: setTexts looks for a widget with exactly that
// object name, so renaming a control without its row leaves it blank. Rows with a dot in the name
// match no widget and are fetched through caption where they are needed.
constexpr frmOptions::Text kTexts[] = {
    {"frmOptions", "Настройки", "Options"},
    {"tabFiles", "Файлы", "Files"},
    {"Label1", "Стартовать из папки :", "Start folder :"},
    {"cmdBrowse", "Обзор...", "Browse..."},
    {"cmdBrowse.title", "Выберите папку,которая будет открываться при запуске программы",
     "Select start folder"},
    {"Label4", "Путь к %1 :", "%1 path :"},
    {"cmdForWinamp", "Обзор...", "Browse..."},
    {"cmdForWinamp.title", "Укажите программу %1", "Select %1 program"},
    {"cmdForWinamp.filter", "Программы", "Programs"},
    {"chkOnlyMP3", "Отображать только MP3 файлы", "Display MP3 files only"},
    {"lblCodePage", "Кодовая страница тегов :", "Tag code page :"},
    {"cboCodePage.automatic", "Автоматически (кириллица или Latin-1)",
     "Automatic (Cyrillic or Latin-1)"},
    {"cboCodePage.windows-1251", "Windows-1251 (кириллица)", "Windows-1251 (Cyrillic)"},
    {"cboCodePage.windows-1252", "Windows-1252 (западноевропейская)",
     "Windows-1252 (Western European)"},
    {"cboCodePage.iso-8859-1", "ISO-8859-1 (Latin-1)", "ISO-8859-1 (Latin-1)"},
    {"tabAddFields", "Дополнительные поля", "Add fields"},
    {"Label2", "Добавить в маску имени файлов дополнительные поля :",
     "Add in mask of filename next fields :"},
    {"chkAddId3v2", "из тега ID3v2", "from ID3v2 tag"},
    {"chkComposer", "Композитор", "Composer"},
    {"chkOriginal", "Первый исполнитель", "Original"},
    {"chkCopyright", "Авторские права", "Copyright"},
    {"chkEncoded", "Оцифровано", "Encoded by"},
    {"chkAlbumArtist", "Исполнитель альбома", "Album artist"},
    {"chkDisc", "№ диска", "Disc"},
    {"chkMpeg", "из заголовка MPEG", "from MPEG header"},
    {"chkDuration", "Длительность", "Duration"},
    {"chkBitrate", "Битрейт", "Bitrate"},
    {"chkFreq", "Частота", "Frequency"},
    {"chkMode", "Режим", "Mode"},
    {"tabRename", "Переименование", "Rename"},
    {"Label3", "При нажатии кнопки \"Переименовать по маске :\"",
     "On click button \"Rename with mask :\""},
    {"optRename0", "Переименовывать все файлы в папке", "Rename all files in folder"},
    {"chkSubDir", "Включая файлы во вложенных папках", "Include files in subfolders"},
    {"optRename1", "Переименовывать только выделенные файлы", "Rename selected files only"},
    {"lblFromName", "Теги из имён файлов записывать в :", "Write tags from file names into :"},
    {"chkFromNameV2", "тег ID3v2", "the ID3v2 tag"},
    {"chkFromNameV1", "тег ID3v1", "the ID3v1 tag"},
    {"tabNames", "Имена", "Names"},
    {"lblNameCase", "Регистр букв :", "Letter case :"},
    {"cboNameCase.tags", "Как в тегах", "As in the tags"},
    {"cboNameCase.title", "Каждое Слово С Заглавной", "Title Case"},
    {"cboNameCase.lower", "все строчные", "lower case"},
    {"cboNameCase.upper", "ВСЕ ПРОПИСНЫЕ", "UPPER CASE"},
    {"cboNameCase.sentence", "Первая буква заглавная", "First letter capital"},
    {"lblReplace", "Символы, заменяемые в именах :", "Characters replaced in names :"},
    {"tblReplace.character", "Символ", "Character"},
    {"tblReplace.replacement", "Замена", "Replacement"},
    {"tblReplace.twice", "Символ «%2» стоит в таблице замен дважды.",
     "The character \"%2\" is in the table of replacements twice."},
    {"tblReplace.long", "Таблица замен слишком длинна, чтобы сохранить её.",
     "The table of replacements is too long to be stored."},
    {"cmdAddReplace", "Добавить", "Add"},
    {"cmdRemoveReplace", "Удалить", "Remove"},
    {"cmdDefaultReplace", "По умолчанию", "Default"},
    {"cmdSave", "Сохранить", "Save"},
    {"cmdCancel", "Отмена", "Cancel"},
};

// The order here is the order of the items in cboCodePage. Each entry also needs a "cboCodePage."
// row in kTexts ending in its CodePage name, otherwise its item has no text.
constexpr std::array kCodePages = {CodePageId::Automatic, CodePageId::Windows1251,
                                   CodePageId::Windows1252, CodePageId::Iso8859_1};

#ifdef _WIN32
// The leading space parts the pattern from the translated word before it: "Programs" becomes
// "Programs (*.exe)", the form of a Qt name filter.
constexpr std::string_view kProgramPattern = " (*.exe)";
#else
// Programs have no extension of their own here.
constexpr std::string_view kProgramPattern = " (*)";
#endif

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// An empty path becomes "/", "/music" becomes "/music/", and "/music/" stays as it is.
std::string withFinalSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The view points at a string literal, so it stays valid after the box is gone.
std::string_view flag(const QCheckBox* box) {
    return box->isChecked() ? "1" : "0";
}

// The box gets no text here; its object name is what lets setTexts find and caption it. The Qt
// parent owns it, so nothing in this class deletes it.
QCheckBox* checkBox(QWidget* parent, const char* name) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

// Plain text keeps Qt from guessing at markup, so a player's name with angle brackets in it is
// shown literally.
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    return b;
}

// The rows of tblReplace for a table: each character and its replacement.
std::vector<std::pair<std::string, std::string>> rowsOf(const rename::ReplacementTable& table) {
    // Rows come out in the order of the table's entries. The character is held as one code point
    // and has to be encoded for its cell, while the replacement is text already.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const rename::Replacement& r : table.entries()) {
        std::string from;
        unicode::appendUtf8(from, r.from);
        rows.emplace_back(from, r.to);
    }
    return rows;
}

// How far the boxes of a group stand in from their head: to the head's text.
int groupIndent(const QWidget* w) {
    // The sum is taken from the current style instead of a fixed number: with an indicator 16
    // pixels wide and a spacing of 6, the boxes below stand in by 22.
    const QStyle* style = w->style();
    return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
}

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const frmOptions::Text> frmOptions::texts() {
    return kTexts;
}

// A linear search where the first row with the name wins. It needs no dialog, as language and
// player name come in as arguments; caption is the form that takes them from m_context.
QString frmOptions::text(std::string_view name, std::string_view language,
                         std::string_view playerName) {
    for (const Text& t : kTexts) {
        if (t.name != name) continue;
        QString out = qs(language == "English" ? t.english : t.russian);
        // Only "%1" is filled here, so "%1 path :" with no player name gives "Winamp path :". A
        // "%2" passes through untouched for the caller to fill.
        return out.replace("%1", playerName.empty() ? QStringLiteral("Winamp") : qs(playerName));
    }
    return {};
}

QSize frmOptions::designedSize(double dpi) {
    return {settings::twipsToPixels(kWidthTwips, dpi), settings::twipsToPixels(kHeightTwips, dpi)};
}

// With CustomizeWindowHint the window asks for just the decorations named, here a title, instead
// of the usual set of title bar buttons. The context is moved into m_context, so the body must
// read it from there.
frmOptions::frmOptions(Context context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_context(std::move(context)) {
    setObjectName("frmOptions");

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("Tabs");
    // Every tab in view: the dialog is as wide as they need.
    m_tabs->setUsesScrollButtons(false);
    // The order of this list fixes the tab indexes, and the four build calls below pick their
    // pages by index: a new or moved tab has to change in both places.
    for (const char* name : {"tabFiles", "tabAddFields", "tabRename", "tabNames"}) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(name);
        m_tabs->addTab(page, QString());
    }
    buildFilesTab(m_tabs->widget(0));
    buildAddFieldsTab(m_tabs->widget(1));
    buildRenameTab(m_tabs->widget(2));
    buildNamesTab(m_tabs->widget(3));

    m_cmdSave = button(this, "cmdSave");
    m_cmdSave->setDefault(true);
    m_cmdCancel = button(this, "cmdCancel");
    // The button box places the two buttons in the platform's usual order. The accept role leads
    // to save and not straight to accept, so the dialog can stay open when save refuses the table.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cmdSave, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cmdCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmOptions::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmOptions::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // All controls must exist by now, because setTexts finds them by name. It also has to come
    // before the size is worked out below, as the captions decide how much room the layout asks
    // for.
    setTexts();
    load();

    // Connected after load, which sets the enabled state of the boxes itself, so these handlers
    // answer later changes only. Unticking the head greys its boxes but keeps their ticks, and
    // ticking it again brings the earlier choice back.
    connect(m_chkAddId3v2, &QCheckBox::toggled, this, [this](bool on) {
        for (QCheckBox* box : {m_chkComposer, m_chkOriginal, m_chkCopyright, m_chkEncoded,
                               m_chkAlbumArtist, m_chkDisc})
            box->setEnabled(on);
    });
    connect(m_chkMpeg, &QCheckBox::toggled, this, [this](bool on) {
        for (QCheckBox* box : {m_chkDuration, m_chkBitrate, m_chkFreq, m_chkMode})
            box->setEnabled(on);
    });
    // One connection is enough: the two options exclude each other, so choosing optRename1 also
    // toggles optRename0 off and greys the subfolder box.
    connect(m_optRename0, &QRadioButton::toggled, m_chkSubDir, &QCheckBox::setEnabled);
    connect(m_cmdBrowse, &QPushButton::clicked, this, &frmOptions::browseFolder);
    connect(m_cmdForWinamp, &QPushButton::clicked, this, &frmOptions::browsePlayer);

    // The parent's screen gives the resolution, so the dialog is sized for the monitor it opens
    // over. Without a parent it is the primary screen, and without any screen 96 dots per inch.
    const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    // Activating the layout makes it take in the captions just set before sizeHint is asked. Width
    // and height are then raised separately: a design of 433 by 232 with a hint of 500 by 200
    // gives 500 by 232.
    layout->activate();
    setFixedSize(designedSize(dpi).expandedTo(sizeHint()));
}

void frmOptions::buildFilesTab(QWidget* page) {
    m_label1 = label(page, "Label1");
    m_txtFolder = new QLineEdit(page);
    m_txtFolder->setObjectName("txtFolder");
    m_cmdBrowse = button(page, "cmdBrowse");
    m_label4 = label(page, "Label4");
    m_txtWinampPath = new QLineEdit(page);
    m_txtWinampPath->setObjectName("txtWinampPath");
    m_cmdForWinamp = button(page, "cmdForWinamp");
    m_chkOnlyMP3 = checkBox(page, "chkOnlyMP3");
    m_lblCodePage = label(page, "lblCodePage");
    m_cboCodePage = new QComboBox(page);
    m_cboCodePage->setObjectName("cboCodePage");
    // Items start without text and carry the code page's number as data. load and save go by that
    // number, so neither depends on the position or the language of an item.
    for (const CodePageId id : kCodePages) m_cboCodePage->addItem(QString(), static_cast<int>(id));
    m_label1->setBuddy(m_txtFolder);
    m_label4->setBuddy(m_txtWinampPath);
    m_lblCodePage->setBuddy(m_cboCodePage);

    auto* grid = new QGridLayout(page);
    grid->addWidget(m_label1, 0, 0, 1, 2);
    grid->addWidget(m_txtFolder, 1, 0);
    grid->addWidget(m_cmdBrowse, 1, 1);
    grid->addWidget(m_label4, 2, 0, 1, 2);
    grid->addWidget(m_txtWinampPath, 3, 0);
    grid->addWidget(m_cmdForWinamp, 3, 1);
    grid->addWidget(m_chkOnlyMP3, 4, 0, 1, 2);
    auto* codePage = new QHBoxLayout;
    codePage->addWidget(m_lblCodePage);
    codePage->addWidget(m_cboCodePage);
    codePage->addStretch();
    grid->addLayout(codePage, 5, 0, 1, 2);
    // Row 6 is empty and takes all spare height, which keeps the controls together at the top of
    // the page.
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 1);
}

void frmOptions::buildAddFieldsTab(QWidget* page) {
    m_label2 = label(page, "Label2");
    m_label2->setWordWrap(true);
    m_chkAddId3v2 = checkBox(page, "chkAddId3v2");
    m_chkComposer = checkBox(page, "chkComposer");
    m_chkOriginal = checkBox(page, "chkOriginal");
    m_chkCopyright = checkBox(page, "chkCopyright");
    m_chkEncoded = checkBox(page, "chkEncoded");
    m_chkAlbumArtist = checkBox(page, "chkAlbumArtist");
    m_chkDisc = checkBox(page, "chkDisc");
    m_chkMpeg = checkBox(page, "chkMpeg");
    m_chkDuration = checkBox(page, "chkDuration");
    m_chkBitrate = checkBox(page, "chkBitrate");
    m_chkFreq = checkBox(page, "chkFreq");
    m_chkMode = checkBox(page, "chkMode");

    auto* grid = new QGridLayout(page);
    grid->addWidget(m_label2, 0, 0, 1, 2);
    const int indent = groupIndent(page);
    // Lays out one column: the head, then its boxes in a nested layout with a left margin. The
    // layouts are created without a parent and get their owner when they are added to another. The
    // lambda only places boxes; the dependence on the head comes from the constructor's
    // connections, load and save.
    auto group = [&](int column, QCheckBox* head, std::initializer_list<QCheckBox*> boxes) {
        auto* stack = new QVBoxLayout;
        stack->addWidget(head);
        auto* members = new QVBoxLayout;
        members->setContentsMargins(indent, 0, 0, 0);
        for (QCheckBox* box : boxes) members->addWidget(box);
        stack->addLayout(members);
        grid->addLayout(stack, 1, column, Qt::AlignTop);
    };
    group(
        0, m_chkAddId3v2,
        {m_chkComposer, m_chkOriginal, m_chkCopyright, m_chkEncoded, m_chkAlbumArtist, m_chkDisc});
    group(1, m_chkMpeg, {m_chkDuration, m_chkBitrate, m_chkFreq, m_chkMode});
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

void frmOptions::buildRenameTab(QWidget* page) {
    m_label3 = label(page, "Label3");
    m_label3->setWordWrap(true);
    m_optRename0 = new QRadioButton(page);
    m_optRename0->setObjectName("optRename0");
    m_chkSubDir = checkBox(page, "chkSubDir");
    m_optRename1 = new QRadioButton(page);
    m_optRename1->setObjectName("optRename1");
    // The group is no widget and takes no space; it ties the two buttons together under the ids 0
    // and 1.
    m_optRename = new QButtonGroup(page);
    m_optRename->setObjectName("optRename");
    m_optRename->addButton(m_optRename0, 0);
    m_optRename->addButton(m_optRename1, 1);

    auto* column = new QVBoxLayout(page);
    column->addWidget(m_label3);
    column->addWidget(m_optRename0);
    auto* under = new QVBoxLayout;
    under->setContentsMargins(groupIndent(page), 0, 0, 0);
    under->addWidget(m_chkSubDir);
    column->addLayout(under);
    column->addWidget(m_optRename1);
    // Where the values tags from file names take go.
    m_lblFromName = label(page, "lblFromName");
    m_chkFromNameV2 = checkBox(page, "chkFromNameV2");
    m_chkFromNameV1 = checkBox(page, "chkFromNameV1");
    // The indent width serves here as a vertical gap, setting the tag choice apart from the choice
    // of files above it.
    column->addSpacing(groupIndent(page));
    column->addWidget(m_lblFromName);
    auto* tags = new QHBoxLayout;
    tags->setContentsMargins(groupIndent(page), 0, 0, 0);
    tags->addWidget(m_chkFromNameV2);
    tags->addWidget(m_chkFromNameV1);
    tags->addStretch();
    column->addLayout(tags);
    column->addStretch();
}

void frmOptions::buildNamesTab(QWidget* page) {
    m_lblNameCase = label(page, "lblNameCase");
    m_cboNameCase = new QComboBox(page);
    m_cboNameCase->setObjectName("cboNameCase");
    // The data of each item is the keyword of the letter case. The same keyword ends the item's
    // row name in kTexts, finds the item in load and is what save writes, so the stored value does
    // not change with the interface language.
    for (const rename::NameCase c : rename::everyNameCase())
        m_cboNameCase->addItem(QString(), qs(rename::nameCaseKeyword(c)));
    m_lblNameCase->setBuddy(m_cboNameCase);
    m_lblReplace = label(page, "lblReplace");
    m_tblReplace = new QTableWidget(0, 2, page);
    m_tblReplace->setObjectName("tblReplace");
    m_tblReplace->verticalHeader()->hide();
    m_tblReplace->verticalHeader()->setDefaultSectionSize(m_tblReplace->fontMetrics().height() + 6);
    m_tblReplace->horizontalHeader()->setStretchLastSection(true);
    m_tblReplace->setSelectionMode(QAbstractItemView::SingleSelection);
    // A few rows in view: the rest scroll, and the dialog keeps its designed height.
    m_tblReplace->setMaximumHeight(m_tblReplace->fontMetrics().height() * 7);
    m_lblReplace->setBuddy(m_tblReplace);
    m_cmdAddReplace = button(page, "cmdAddReplace");
    m_cmdRemoveReplace = button(page, "cmdRemoveReplace");
    m_cmdDefaultReplace = button(page, "cmdDefaultReplace");
    // The new row goes to the end and opens for typing at once. Both cells get an item first,
    // because editItem needs one to work on; the table owns them from then on.
    connect(m_cmdAddReplace, &QPushButton::clicked, this, [this] {
        const int row = m_tblReplace->rowCount();
        m_tblReplace->insertRow(row);
        for (int c = 0; c < 2; ++c) m_tblReplace->setItem(row, c, new QTableWidgetItem);
        m_tblReplace->setCurrentCell(row, 0);
        m_tblReplace->editItem(m_tblReplace->item(row, 0));
    });
    connect(m_cmdRemoveReplace, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no cell is current, and the click then does nothing.
        if (const int row = m_tblReplace->currentRow(); row >= 0) m_tblReplace->removeRow(row);
    });
    // Replaces whatever rows are shown with those of a default-constructed table. This touches the
    // control only: the file keeps its old table until Save, and Cancel drops the change.
    connect(m_cmdDefaultReplace, &QPushButton::clicked, this,
            [this] { fillReplacements(rowsOf(rename::ReplacementTable())); });

    auto* grid = new QGridLayout(page);
    auto* nameCase = new QHBoxLayout;
    nameCase->addWidget(m_lblNameCase);
    nameCase->addWidget(m_cboNameCase);
    nameCase->addStretch();
    grid->addLayout(nameCase, 0, 0, 1, 2);
    grid->addWidget(m_lblReplace, 1, 0, 1, 2);
    grid->addWidget(m_tblReplace, 2, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_cmdAddReplace);
    buttons->addWidget(m_cmdRemoveReplace);
    buttons->addWidget(m_cmdDefaultReplace);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
}

void frmOptions::fillReplacements(const std::vector<std::pair<std::string, std::string>>& rows) {
    // Dropping all rows first also deletes their items, so a second call replaces the table
    // instead of adding to it.
    m_tblReplace->setRowCount(0);
    for (const auto& [from, to] : rows) {
        const int row = m_tblReplace->rowCount();
        m_tblReplace->insertRow(row);
        m_tblReplace->setItem(row, 0, new QTableWidgetItem(qs(from)));
        m_tblReplace->setItem(row, 1, new QTableWidgetItem(qs(to)));
    }
}

// Turns the rows into the single string kept under the Replace key. It stops at the first row with
// a problem, brings that row into view and shows one message, so several bad rows are reported one
// at a time, on successive saves.
std::optional<std::string> frmOptions::storedReplacements() {
    const bool russian = m_context.language != "English";
    std::vector<rename::Replacement> entries;
    std::set<char32_t> seen;
    for (int row = 0; row < m_tblReplace->rowCount(); ++row) {
        const auto cell = [&](int column) {
            // A table cell can be without an item, and it then counts as empty text.
            const QTableWidgetItem* item = m_tblReplace->item(row, column);
            return item ? utf8(item->text()) : std::string();
        };
        // The cells are deliberately not trimmed: a blank is a character that can be replaced or
        // put in, and trimming would turn such a row into an empty one.
        const std::string from = cell(0), to = cell(1);
        if (from.empty() && to.empty()) continue;
        std::string problem = rename::replacementProblem(from, to, russian);
        // The order of the two tests matters. Only a row that passed the first check is sure to
        // hold a character, so front is not called on an empty string, and only such a row is
        // entered in seen. With "?" in rows 1 and 4, insert fails at row 4 and that row is
        // reported.
        if (problem.empty() && !seen.insert(unicode::decodeUtf8(from).front()).second)
            problem = utf8(caption("tblReplace.twice").arg(qs(from)));
        if (!problem.empty()) {
            // The table's parent is its tab page, so this brings the right tab forward before the
            // cell is selected, even when Save was pressed from another tab.
            m_tabs->setCurrentWidget(m_tblReplace->parentWidget());
            m_tblReplace->setCurrentCell(row, problem.find('/') != std::string::npos ? 1 : 0);
            platform::dialogs().message(qs(problem), caption("frmOptions"), platform::Icon::Warning,
                                        platform::Buttons::Ok);
            return std::nullopt;
        }
        entries.push_back({unicode::decodeUtf8(from).front(), to});
    }
    const std::string stored = rename::ReplacementTable(std::move(entries)).stored();
    // What the settings file reads back of a value, in characters.
    constexpr std::size_t kKeptCharacters = 254;
    // The limit counts code points, not bytes: a Cyrillic letter takes two bytes in UTF-8 but
    // counts once. A string of 254 characters is accepted and one of 255 is refused.
    if (unicode::decodeUtf8(stored).size() > kKeptCharacters) {
        m_tabs->setCurrentWidget(m_tblReplace->parentWidget());
        platform::dialogs().message(caption("tblReplace.long"), caption("frmOptions"),
                                    platform::Icon::Warning, platform::Buttons::Ok);
        return std::nullopt;
    }
    return stored;
}

QString frmOptions::caption(std::string_view name) const {
    return text(name, m_context.language, m_context.playerName);
}

void frmOptions::setTexts() {
    setWindowTitle(caption("frmOptions"));
    // The widget's type decides how its text is set; check boxes, option buttons and push buttons
    // all pass as QAbstractButton. findChild searches below the dialog and not the dialog itself,
    // so the "frmOptions" row finds nothing here and the title is set separately above. The test
    // of w skips rows that have no widget.
    for (const Text& t : kTexts) {
        QWidget* w = findChild<QWidget*>(qs(t.name));
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(caption(t.name));
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(caption(t.name));
        else if (const int tab = m_tabs->indexOf(w); w && tab >= 0)
            m_tabs->setTabText(tab, caption(t.name));
    }
    // The items of a combo box are not widgets, so the loop above cannot reach them. Their row
    // names are put together from the item data, for example "cboCodePage." and "windows-1251".
    for (int i = 0; i < m_cboCodePage->count(); ++i) {
        const CodePage page(static_cast<CodePageId>(m_cboCodePage->itemData(i).toInt()));
        m_cboCodePage->setItemText(i, caption("cboCodePage." + std::string(page.name())));
    }
    for (int i = 0; i < m_cboNameCase->count(); ++i)
        m_cboNameCase->setItemText(
            i, caption("cboNameCase." + utf8(m_cboNameCase->itemData(i).toString())));
    m_tblReplace->setHorizontalHeaderLabels(
        {caption("tblReplace.character"), caption("tblReplace.replacement")});
}

// Runs once, from the constructor, on controls that are all enabled and unticked. It therefore
// only has to tick what is stored and disable what its head or option rules out.
void frmOptions::load() {
    const fs::path& file = m_context.settingsFile;
    m_txtWinampPath->setText(QString::fromStdString(m_context.playerPath.string()));

    // A relative or empty value is never shown. When the fallback is empty as well, the field
    // stays blank.
    const std::string folder = settings::read(file, settings::keys::StartFolder);
    if (fs::path(folder).is_absolute())
        m_txtFolder->setText(QString::fromStdString(folder));
    else if (!m_context.fallbackStartFolder.empty())
        m_txtFolder->setText(
            QString::fromStdString(withFinalSlash(m_context.fallbackStartFolder.string())));

    m_chkOnlyMP3->setChecked(settings::readFlag(file, settings::keys::OnlyMP3));

    // Rename scope: RenameAll is read as the renamer reads it.
    if (settings::readBoolean(file, settings::keys::RenameAll).value_or(true)) {
        // Also the branch for a RenameAll that yields no boolean. In the other branch SubDir is
        // not read at all, so the greyed box is unticked.
        m_optRename0->setChecked(true);
        m_chkSubDir->setChecked(settings::readFlag(file, settings::keys::SubDir));
    } else {
        m_chkSubDir->setEnabled(false);
        m_optRename1->setChecked(true);
    }

    // A group's boxes show their keys only under a ticked head.
    const auto loadGroup = [&](QCheckBox* head, const settings::Key& headKey,
                               std::initializer_list<std::pair<QCheckBox*, settings::Key>> boxes) {
        // The head is set first because the loop asks it. Under an unticked head the keys are not
        // read: the boxes stay unticked and disabled until the head is ticked.
        head->setChecked(settings::readFlag(file, headKey));
        for (const auto& [box, key] : boxes) {
            if (head->isChecked())
                box->setChecked(settings::readFlag(file, key));
            else
                box->setEnabled(false);
        }
    };
    namespace k = settings::keys;
    loadGroup(m_chkAddId3v2, k::FromID3v2,
              {{m_chkCopyright, k::Copyright},
               {m_chkComposer, k::Composer},
               {m_chkEncoded, k::Encoded},
               {m_chkAlbumArtist, k::AlbumArtist},
               {m_chkDisc, k::Disc},
               {m_chkOriginal, k::Original}});
    loadGroup(m_chkMpeg, k::FromMPEG,
              {{m_chkBitrate, k::Bitrate},
               {m_chkDuration, k::Duration},
               {m_chkFreq, k::Freq},
               {m_chkMode, k::Mode}});

    m_chkFromNameV2->setChecked(settings::readFlag(file, k::FromNameV2));
    m_chkFromNameV1->setChecked(settings::readFlag(file, k::FromNameV1));

    const CodePageId codePage =
        CodePage::fromName(settings::read(file, k::TagCodePage)).value_or(CodePageId::Automatic);
    // findData turns the code page's number into an index. It finds one only for the pages in
    // kCodePages, so a page that fromName can return belongs in that list too.
    m_cboCodePage->setCurrentIndex(m_cboCodePage->findData(static_cast<int>(codePage)));

    // The style as the rename reads it: a value it does not take shows its default.
    const rename::NameStyle style = rename::NameStyle::fromSettings(file);
    m_cboNameCase->setCurrentIndex(
        m_cboNameCase->findData(qs(rename::nameCaseKeyword(style.nameCase))));
    fillReplacements(rowsOf(style.replacements));
}

// Blanks around the typed path are removed. "/music" is stored as the folder key, or as "/music/"
// when no folderKey was given, while a relative "music" is returned without a slash added.
std::string frmOptions::storedFolder() const {
    const std::string typed = utf8(m_txtFolder->text().trimmed());
    const fs::path path(typed);
    if (!path.is_absolute()) return typed;
    return m_context.folderKey ? m_context.folderKey(path) : withFinalSlash(typed);
}

void frmOptions::save() {
    const fs::path& file = m_context.settingsFile;
    namespace k = settings::keys;
    // This must stay ahead of every write: returning here leaves both the file and the process's
    // code page as they were, with the dialog still open.
    const std::optional<std::string> replacements = storedReplacements();
    if (!replacements) return;
    const bool all = m_optRename0->isChecked();
    const auto saveGroup =
        [&](const QCheckBox* head,
            std::initializer_list<std::pair<const QCheckBox*, settings::Key>> boxes) {
            // The head is asked for each box, so a tick left on a greyed box is not stored. With
            // chkMpeg off and chkBitrate still ticked, Bitrate becomes "0".
            for (const auto& [box, key] : boxes)
                settings::write(file, key, head->isChecked() ? flag(box) : "0");
        };

    settings::write(file, k::StartFolder, storedFolder());
    settings::write(file, k::OnlyMP3, flag(m_chkOnlyMP3));
    settings::write(file, k::FromID3v2, flag(m_chkAddId3v2));
    // This key is written as a word, unlike the "1" and "0" of the check boxes; load reads it with
    // readBoolean and not with readFlag.
    settings::write(file, k::RenameAll, all ? "True" : "False");
    settings::write(file, k::WinampPath, utf8(m_txtWinampPath->text()));
    // Follows the same rule as the groups: the subfolder box counts only while the whole folder is
    // to be renamed.
    settings::write(file, k::SubDir, all ? flag(m_chkSubDir) : "0");
    saveGroup(m_chkAddId3v2, {{m_chkComposer, k::Composer},
                              {m_chkOriginal, k::Original},
                              {m_chkCopyright, k::Copyright},
                              {m_chkEncoded, k::Encoded},
                              {m_chkAlbumArtist, k::AlbumArtist},
                              {m_chkDisc, k::Disc}});
    settings::write(file, k::FromMPEG, flag(m_chkMpeg));
    saveGroup(m_chkMpeg, {{m_chkBitrate, k::Bitrate},
                          {m_chkDuration, k::Duration},
                          {m_chkFreq, k::Freq},
                          {m_chkMode, k::Mode}});

    settings::write(file, k::FromNameV2, flag(m_chkFromNameV2));
    settings::write(file, k::FromNameV1, flag(m_chkFromNameV1));

    const auto codePage = static_cast<CodePageId>(m_cboCodePage->currentData().toInt());
    settings::write(file, k::TagCodePage, CodePage(codePage).name());
    setTagCodePage(codePage);
    settings::write(file, k::NameCase, utf8(m_cboNameCase->currentData().toString()));
    settings::write(file, k::Replace, *replacements);
    // Comes last, so whoever waits for the dialog's Accepted result finds all keys already passed
    // to settings::write.
    accept();
}

void frmOptions::browseFolder() {
    fs::path start(utf8(m_txtFolder->text().trimmed()));
    std::error_code ec;
    // The error_code form of is_directory reports a missing or unreadable folder as false instead
    // of throwing. A relative path is turned down first, since it would be looked up from the
    // process's working directory.
    if (!start.is_absolute() || !fs::is_directory(start, ec)) start = m_context.fallbackStartFolder;
    const auto folder = platform::dialogs().pickFolder(caption("cmdBrowse.title"), start);
    if (!folder) return;
    // Only the text field changes; the folder reaches the settings file through save.
    m_txtFolder->setText(QString::fromStdString(withFinalSlash(folder->string())));
}

void frmOptions::browsePlayer() {
    // The picker needs a folder, so the program's name is cut off: "/opt/player/bin/play" starts
    // in "/opt/player/bin". An empty field has an empty parent, which is not absolute and so leads
    // to the fallback.
    fs::path start = fs::path(utf8(m_txtWinampPath->text().trimmed())).parent_path();
    std::error_code ec;
    if (!start.is_absolute() || !fs::is_directory(start, ec)) start = "/usr/bin";
    const QString filter = caption("cmdForWinamp.filter") + qs(kProgramPattern);
    const auto program =
        platform::dialogs().pickOpenFile(caption("cmdForWinamp.title"), start, QStringList{filter});
    if (!program) return;
    m_txtWinampPath->setText(QString::fromStdString(program->string()));
    // The callback is optional; without it the picked program only fills the field. A path typed
    // by hand does not pass through here and is just stored by save.
    if (m_context.setPlayerPath) m_context.setPlayerPath(*program);
}

}  // namespace tsm
