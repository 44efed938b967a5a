#pragma once
// frmOptions: the options dialog. The tab control `Tabs` holds four tabs: the files (the start
// folder `txtFolder`, the player's program `txtWinampPath`, `chkOnlyMP3` and the code page of tag
// text `cboCodePage`), the added fields that the mask bar offers (two groups of four under their
// heads `chkAddId3v2` and `chkMpeg`), which files the rename command takes (`optRename`, 0 the
// whole folder with `chkSubDir` for its subfolders, 1 the selected files), and how the names
// are tidied (rename/NameStyle.h): the letter case `cboNameCase` and the table `tblReplace` of
// the characters replaced in names, a row each (the character, its replacement, which may be
// empty), with `cmdAddReplace` (a new empty row), `cmdRemoveReplace` (the current row: its
// character then stays in names) and `cmdDefaultReplace` (the default table). Below the tabs
// `cmdSave` (Enter) and `cmdCancel` (Escape). Every control carries its name as its object
// name; the two option buttons are `optRename0` and `optRename1` of the button group
// `optRename`.
//
// The constructor sets the texts and fills the controls from the settings file. Save writes
// every key, in this order, and ends the dialog with Accepted:
//   [Start] Folder, [Start] OnlyMP3, [AddField] FromID3v2, [Rename] RenameAll ("True"/"False"),
//   [Start] Winamp Path, [Rename] SubDir, [AddField] Composer, Original, Copyright, Encoded,
//   [AddField] FromMPEG, [AddField] Bitrate, Duration, Freq, Mode, [Tags] CodePage,
//   [Rename] NameCase, [Rename] Replace,
// and makes the code page the one of the process at once. A table that cannot be stored (a
// character cell that holds not one character, or a control character, a character twice, a
// replacement with "/" or a control character, more than the settings file keeps of a value)
// writes nothing: a message says why and the dialog stays open on that row. Rows left empty do
// not count. A box that is disabled by its group
// head, or `chkSubDir` with `optRename` 1, is stored as "0" whatever it shows. Cancel (or
// Escape, or closing the window) ends it with Rejected and writes nothing. The one thing that
// acts before Save: a program picked with `cmdForWinamp` becomes the player path at once
// (setPlayerPath), even when the dialog is then cancelled.
//
// The start folder: a stored absolute path is shown as stored; anything else (the default "c:\",
// an empty value, a Windows path) shows the fallback start folder, where the window starts in
// that case. Save stores an absolute path as the folder key that the window uses (which keeps
// the path's letter case, or folds it where the file system ignores case) and any other text as
// typed. No value is checked: a folder or program that does not exist is saved as it stands.
//
// The code page box lists "automatic" first, then the fixed code pages. It shows the stored code
// page, or automatic when the file names none or one it does not know; Save stores the name
// (CodePage::name) of the one chosen.
//
// The pickers go through platform::dialogs(). The folder picker starts at the folder in
// txtFolder while it exists, else at the fallback start folder, and adds a final "/" to its
// answer. The program picker starts at the folder of txtWinampPath while it exists, else at
// /usr/bin, and lists every file, as programs have no extension of their own here.
//
// Texts come in Russian and English; any other language shows the Russian texts.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace tsm {

class frmOptions final : public QDialog {
    Q_OBJECT
public:
    struct Context {
        std::filesystem::path settingsFile;
        // "Russian" or "English".
        std::string language;
        // The player as its users know it ("Audacious"), for the texts about its program; empty
        // names Winamp.
        std::string playerName;
        // The program's player path of the moment (not the stored one), shown in txtWinampPath.
        std::filesystem::path playerPath;
        // Called at once with a program picked with cmdForWinamp.
        std::function<void(const std::filesystem::path&)> setPlayerPath;
        // Shown when [Start] Folder is not an absolute path: the folder the window starts in then.
        std::filesystem::path fallbackStartFolder;
        // The key the window gives a folder, stored as [Start] Folder; without it the path is
        // stored as it stands with a final "/".
        std::function<std::string(const std::filesystem::path&)> folderKey;
    };

    explicit frmOptions(Context context, QWidget* parent = nullptr);

    // One text of the dialog in both languages. `name` is the object name of the control that
    // shows it ("frmOptions" for the window title, "tabFiles", "tabAddFields", "tabRename" and
    // "tabNames" for the tabs), or that name with a suffix for texts a control shows elsewhere:
    // ".title" for a picker's title, ".filter" for the program picker's filter name, ".<code page
    // name>" for an item of cboCodePage, ".<keyword>" for one of cboNameCase (".tags", ...),
    // ".character" and
    // ".replacement" for the columns of tblReplace, ".twice" and ".long" for the messages about
    // the table. "%1" stands for the player's name, "%2" for the character named twice.
    struct Text {
        std::string_view name;
        std::string_view russian;
        std::string_view english;
    };
    static std::span<const Text> texts();
    // The text of `name` in `language` with the player's name put in; empty for an unknown name.
    static QString text(std::string_view name, std::string_view language,
                        std::string_view playerName = {});

    // The size of the dialog as designed, 6495 by 3480 twips, at `dpi` dots per inch. The dialog
    // takes it, or what its texts need where that is more.
    static QSize designedSize(double dpi);

private:
    void buildFilesTab(QWidget* page);
    void buildAddFieldsTab(QWidget* page);
    void buildRenameTab(QWidget* page);
    void buildNamesTab(QWidget* page);
    void fillReplacements(const std::vector<std::pair<std::string, std::string>>& rows);
    // The table as the settings store it; nullopt, with the message shown, when it cannot be.
    std::optional<std::string> storedReplacements();
    void setTexts();
    void load();
    void save();
    void browseFolder();
    void browsePlayer();
    QString caption(std::string_view name) const;
    std::string storedFolder() const;

    Context m_context;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_label1 = nullptr;
    QLineEdit* m_txtFolder = nullptr;
    QPushButton* m_cmdBrowse = nullptr;
    QLabel* m_label4 = nullptr;
    QLineEdit* m_txtWinampPath = nullptr;
    QPushButton* m_cmdForWinamp = nullptr;
    QCheckBox* m_chkOnlyMP3 = nullptr;
    QLabel* m_lblCodePage = nullptr;
    QComboBox* m_cboCodePage = nullptr;
    QLabel* m_label2 = nullptr;
    QCheckBox* m_chkAddId3v2 = nullptr;
    QCheckBox* m_chkComposer = nullptr;
    QCheckBox* m_chkOriginal = nullptr;
    QCheckBox* m_chkCopyright = nullptr;
    QCheckBox* m_chkEncoded = nullptr;
    QCheckBox* m_chkAlbumArtist = nullptr;
    QCheckBox* m_chkDisc = nullptr;
    QCheckBox* m_chkMpeg = nullptr;
    QCheckBox* m_chkDuration = nullptr;
    QCheckBox* m_chkBitrate = nullptr;
    QCheckBox* m_chkFreq = nullptr;
    QCheckBox* m_chkMode = nullptr;
    QLabel* m_label3 = nullptr;
    QButtonGroup* m_optRename = nullptr;
    QRadioButton* m_optRename0 = nullptr;
    QRadioButton* m_optRename1 = nullptr;
    QCheckBox* m_chkSubDir = nullptr;
    QLabel* m_lblFromName = nullptr;
    QCheckBox* m_chkFromNameV2 = nullptr;
    QCheckBox* m_chkFromNameV1 = nullptr;
    QLabel* m_lblNameCase = nullptr;
    QComboBox* m_cboNameCase = nullptr;
    QLabel* m_lblReplace = nullptr;
    QTableWidget* m_tblReplace = nullptr;
    QPushButton* m_cmdAddReplace = nullptr;
    QPushButton* m_cmdRemoveReplace = nullptr;
    QPushButton* m_cmdDefaultReplace = nullptr;
    QPushButton* m_cmdSave = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};

}  // namespace tsm
