// The options dialog on the offscreen platform, over a settings file in a temporary folder: what
// it shows from the settings, the enabling rules, what Save stores and in which order, that
// Cancel stores nothing, the pickers, the code page, the texts of both languages and the size.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "base/CodePage.h"
#include "browser/FolderKeys.h"
#include "platform/Dialogs.h"
#include "rename/NameStyle.h"
#include "settings/SettingsKeys.h"
#include "settings/ui/frmOptions.h"
#include "support/TestSupport.h"

// Failures show the texts, not the bytes of the object.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tsm {
namespace {

namespace fs = std::filesystem;
namespace k = settings::keys;

// The code page of the process as it was before the test.
class CodePageGuard {
public:
    // The tag code page belongs to the whole process, so a choice saved in one test would
    // otherwise carry over into the next.
    ~CodePageGuard() { setTagCodePage(m_saved); }

private:
    // Read when the guard is built, which in the fixture is before the body of a test can change
    // the code page.
    CodePageId m_saved = tagCodePage().id();
};

// Each test gets a new fixture with its own temporary folder. The usual path is set() to prepare
// the file, open() to build the dialog from it, click() and type() to act as the user, then
// stored() or fileText() to see what reached the disk.
class OptionsTest : public ::testing::Test {
protected:
    // Only the music folder is made. The settings file is left out, so a test that calls no set()
    // starts as a fresh install.
    OptionsTest() { fs::create_directories(music); }

    frmOptions::Context context(std::string language = "English") {
        return {.settingsFile = ini,
                .language = std::move(language),
                .playerName = "Audacious",
                .playerPath = "/usr/bin/audacious",
                .setPlayerPath = [this](const fs::path& p) { playerSet.push_back(p); },
                .fallbackStartFolder = music,
                .folderKey = {}};
    }

    // The dialog, shown, so that clicks land as a user's do.
    frmOptions& open(frmOptions::Context c) {
        // The new dialog is built before the old one is destroyed. After a second open(),
        // references got from control() or from the first open() dangle and have to be fetched
        // again.
        dialog = std::make_unique<frmOptions>(std::move(c));
        // show() returns at once, unlike exec(), so the test goes on and drives the dialog itself.
        dialog->show();
        return *dialog;
    }
    frmOptions& open(std::string language = "English") {
        return open(context(std::move(language)));
    }

    template <class T = QWidget>
    T& control(const std::string& name) const {
        // The search goes through all levels of children and needs both the object name and the
        // type to match. A miss throws, because ASSERT_ macros cannot be used in a function that
        // returns a value; GoogleTest reports the exception as a failure of the test.
        T* w = dialog->findChild<T*>(QString::fromStdString(name));
        if (!w) throw std::runtime_error("no control " + name);
        return *w;
    }
    bool checked(const std::string& name) const {
        // QAbstractButton covers check boxes and radio buttons alike, so one helper serves both.
        return control<QAbstractButton>(name).isChecked();
    }
    bool enabled(const std::string& name) const { return control(name).isEnabled(); }
    QString text(const std::string& name) const { return control<QLineEdit>(name).text(); }

    // Brings the control's tab to the front and clicks it.
    void click(const std::string& name) const {
        QWidget& w = control(name);
        auto& tabs = control<QTabWidget>("Tabs");
        // A control on a page that is not in front is hidden and has no valid place yet. Buttons
        // outside the pages, such as cmdSave, match no page and leave the current tab as it is.
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.widget(i)->isAncestorOf(&w)) tabs.setCurrentIndex(i);
        QCoreApplication::processEvents();  // the tab's layout places it
        // On its text: a check box takes clicks only there, and the layout makes it wider.
        const QPoint on(std::min(w.width(), w.sizeHint().width()) / 2, w.height() / 2);
        QTest::mouseClick(&w, Qt::LeftButton, {}, on);
    }
    // Puts `typed` over the box's text as typing does (QTest types ASCII only).
    void type(const std::string& name, const QString& typed) const {
        auto& box = control<QLineEdit>(name);
        // insert() replaces what is selected, so selecting everything first makes it overwrite,
        // and an empty text clears the box.
        box.selectAll();
        box.insert(typed);
    }
    void chooseCodePage(CodePageId id) const {
        auto& box = control<QComboBox>("cboCodePage");
        // The entry is found by its id and not by position, so the order of the list does not
        // matter. An id that is not in the list gives -1, which leaves the box with no choice at
        // all.
        box.setCurrentIndex(box.findData(static_cast<int>(id)));
    }

    // Writes straight to the file. The tests call it before open(), since a dialog already open
    // has loaded its values.
    void set(const settings::Key& key, const std::string& value) const {
        settings::write(ini, key, value);
    }
    std::string stored(const settings::Key& key) const { return settings::read(ini, key); }
    std::string fileText() const {
        const Bytes bytes = test::readFile(ini);
        return std::string(bytes.begin(), bytes.end());
    }

    test::TempDir dir;
    // This and the next member are built from dir, so dir has to be declared before them.
    fs::path ini = dir / "tsm.ini";
    fs::path music = dir / "Music";
    std::vector<fs::path> playerSet;
    CodePageGuard codePageGuard;
    // Declared last and so destroyed first: the dialog goes while the list its callback writes to,
    // the code page guard and the temporary folder still exist.
    std::unique_ptr<frmOptions> dialog;
};

const std::vector<std::string> kId3v2Boxes = {"chkComposer", "chkOriginal",    "chkCopyright",
                                              "chkEncoded",  "chkAlbumArtist", "chkDisc"};
const std::vector<std::string> kMpegBoxes = {"chkDuration", "chkBitrate", "chkFreq", "chkMode"};
// The twelve keys of both groups, the heads FromID3v2 and FromMPEG included. Tests set all of them
// to 1 so that a key wrongly cleared stands out.
const std::vector<settings::Key> kFieldKeys = {
    k::FromID3v2, k::Composer, k::Original, k::Copyright, k::Encoded, k::AlbumArtist,
    k::Disc,      k::FromMPEG, k::Bitrate,  k::Duration,  k::Freq,    k::Mode};

// ---- Loading --------------------------------------------------------------------------------

TEST_F(OptionsTest, AFreshInstallShowsTheDefaultsAndWritesNothing) {
    open();
    // The fallback folder is shown with a final slash, although the context gives it without one.
    EXPECT_EQ(text("txtFolder").toStdString(), music.string() + "/");
    EXPECT_EQ(text("txtWinampPath"), "/usr/bin/audacious");
    EXPECT_FALSE(checked("chkOnlyMP3"));
    EXPECT_TRUE(checked("optRename0"));
    EXPECT_FALSE(checked("optRename1"));
    // SubDir depends on the choice of the whole folder, which is the default, so it can be ticked
    // from the start; the boxes of the two groups wait for their heads.
    EXPECT_TRUE(enabled("chkSubDir"));
    EXPECT_FALSE(checked("chkSubDir"));
    for (const char* head : {"chkAddId3v2", "chkMpeg"}) EXPECT_FALSE(checked(head)) << head;
    for (const auto& boxes : {kId3v2Boxes, kMpegBoxes})
        for (const std::string& box : boxes) {
            EXPECT_FALSE(checked(box)) << box;
            EXPECT_FALSE(enabled(box)) << box;
        }
    const auto& codePages = control<QComboBox>("cboCodePage");
    EXPECT_EQ(codePages.count(), 4);
    // Automatic is the first entry as well as the current one, and the data of an entry is its id
    // as an int.
    EXPECT_EQ(codePages.itemData(0).toInt(), static_cast<int>(CodePageId::Automatic));
    EXPECT_EQ(codePages.currentData().toInt(), static_cast<int>(CodePageId::Automatic));
    EXPECT_EQ(control<QTabWidget>("Tabs").count(), 4);
    EXPECT_EQ(control<QComboBox>("cboNameCase").currentData().toString(), "tags");
    EXPECT_EQ(control<QTableWidget>("tblReplace").rowCount(), 9);
    // Checked last, after the loading and showing above, so it covers both.
    EXPECT_FALSE(fs::exists(ini));
}

TEST_F(OptionsTest, LoadsTheStoredValues) {
    set(k::StartFolder, "/Data/Mixed Case/");
    set(k::WinampPath, "/stored/player");  // the player of the moment is shown instead
    set(k::OnlyMP3, "1");
    set(k::RenameAll, "False");
    set(k::SubDir, "1");  // not shown: only the whole folder has subfolders
    set(k::FromID3v2, "1");
    set(k::Composer, "1");
    set(k::Copyright, "1");
    set(k::FromMPEG, "0");
    set(k::Bitrate, "1");  // not shown under a clear head
    set(k::Disc, "1");
    set(k::FromNameV1, "0");
    set(k::TagCodePage, "windows-1252");
    open();

    EXPECT_EQ(text("txtFolder"), "/Data/Mixed Case/");
    EXPECT_EQ(text("txtWinampPath"), "/usr/bin/audacious");
    EXPECT_TRUE(checked("chkOnlyMP3"));
    EXPECT_TRUE(checked("optRename1"));
    // The file says 1, but RenameAll=False selects the files only, and loading then shows the box
    // clear. This differs from switching the choice in an open dialog, where the tick stays.
    EXPECT_FALSE(checked("chkSubDir"));
    EXPECT_FALSE(enabled("chkSubDir"));
    EXPECT_TRUE(checked("chkAddId3v2"));
    const std::map<std::string, bool> id3v2 = {{"chkComposer", true},     {"chkOriginal", false},
                                               {"chkCopyright", true},    {"chkEncoded", false},
                                               {"chkAlbumArtist", false}, {"chkDisc", true}};
    for (const auto& [box, on] : id3v2) {
        EXPECT_EQ(checked(box), on) << box;
        EXPECT_TRUE(enabled(box)) << box;
    }
    // Bitrate is stored as 1 under a head that is 0. Loading drops it, so ticking the head later
    // would not bring that value back.
    EXPECT_FALSE(checked("chkMpeg"));
    for (const std::string& box : kMpegBoxes) {
        EXPECT_FALSE(checked(box)) << box;
        EXPECT_FALSE(enabled(box)) << box;
    }
    EXPECT_EQ(control<QComboBox>("cboCodePage").currentData().toInt(),
              static_cast<int>(CodePageId::Windows1252));
    // Tags from file names go into the ID3v2 tag only.
    EXPECT_TRUE(checked("chkFromNameV2"));
    EXPECT_FALSE(checked("chkFromNameV1"));
}

TEST_F(OptionsTest, AStartFolderThatIsNoAbsolutePathShowsTheFallback) {
    const std::string fallback = music.string() + "/";
    struct Row {
        const char* name;
        // std::nullopt leaves the settings file missing, while an empty string stores the key with
        // no value; both must end at the fallback.
        std::optional<std::string> value;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"missing", std::nullopt, fallback},
        {"the default", "c:\\", fallback},
        {"empty", "", fallback},
        {"a Windows path", "d:\\Музыка\\", fallback},
        {"relative", "Music", fallback},
        {"absolute", "/Data/Музыка/", "/Data/Музыка/"},
        {"absolute, gone, without a final slash", "/No/Such", "/No/Such"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file goes before each row, or the row without a value would read the folder of the
        // row before it.
        fs::remove(ini);
        if (row.value) set(k::StartFolder, *row.value);
        open();
        // An absolute path is shown just as stored: it need not exist, and no slash is added to it
        // on loading.
        EXPECT_EQ(text("txtFolder").toStdString(), row.shown);
    }
}

TEST_F(OptionsTest, FlagsAndTheRenameScopeReadAsTheirOtherReadersReadThem) {
    // A flag is set by exactly 1; RenameAll is a boolean whose unreadable values mean True, as
    // the renamer takes them.
    struct Row {
        // The two kinds of value treat bad text in opposite ways: "yes" leaves a flag clear, while
        // "maybe" leaves RenameAll true. Even 2 does not set a flag, and blanks around the 1 do
        // not matter.
        settings::Key key;
        std::string value;
        const char* box;
        bool on;
    };
    const std::vector<Row> rows = {
        {k::OnlyMP3, "1", "chkOnlyMP3", true},       {k::OnlyMP3, " 1 ", "chkOnlyMP3", true},
        {k::OnlyMP3, "0", "chkOnlyMP3", false},      {k::OnlyMP3, "2", "chkOnlyMP3", false},
        {k::OnlyMP3, "yes", "chkOnlyMP3", false},    {k::OnlyMP3, "", "chkOnlyMP3", false},
        {k::FromMPEG, "2", "chkMpeg", false},        {k::RenameAll, "True", "optRename0", true},
        {k::RenameAll, "true", "optRename0", true},  {k::RenameAll, "FALSE", "optRename0", false},
        {k::RenameAll, "0", "optRename0", false},    {k::RenameAll, "1", "optRename0", true},
        {k::RenameAll, "maybe", "optRename0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key.name) + "=" + row.value);
        fs::remove(ini);
        set(row.key, row.value);
        open();
        // optRename0 is the choice of the whole folder, so it is on exactly where RenameAll reads
        // as True.
        EXPECT_EQ(checked(row.box), row.on);
    }
}

TEST_F(OptionsTest, TheCodePageShownIsTheStoredOneOrAutomatic) {
    // Other names of a code page lead to the same entry, CP1252 to Windows-1252 and latin1 to
    // ISO-8859-1. A name outside the list, such as koi8-r, is shown as Automatic and not as an
    // empty choice.
    const std::vector<std::pair<std::optional<std::string>, CodePageId>> rows = {
        {std::nullopt, CodePageId::Automatic},     {"windows-1251", CodePageId::Windows1251},
        {"windows-1252", CodePageId::Windows1252}, {"CP1252", CodePageId::Windows1252},
        {"ISO-8859-1", CodePageId::Iso8859_1},     {"latin1", CodePageId::Iso8859_1},
        {"automatic", CodePageId::Automatic},      {"Auto", CodePageId::Automatic},
        {"koi8-r", CodePageId::Automatic}};
    for (const auto& [value, id] : rows) {
        SCOPED_TRACE(value.value_or("missing"));
        fs::remove(ini);
        if (value) set(k::TagCodePage, *value);
        open();
        EXPECT_EQ(control<QComboBox>("cboCodePage").currentData().toInt(), static_cast<int>(id));
    }
}

// ---- While the dialog is open ---------------------------------------------------------------

TEST_F(OptionsTest, AGroupHeadEnablesItsBoxesWhichKeepTheirValues) {
    // With all twelve keys at 1 both heads start ticked, so the first click on a head turns it off
    // and the second on again, in the order of the loop below.
    for (const settings::Key& key : kFieldKeys) set(key, "1");
    const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
        {"chkAddId3v2", kId3v2Boxes}, {"chkMpeg", kMpegBoxes}};
    for (const auto& [head, boxes] : groups) {
        SCOPED_TRACE(head);
        open();
        const auto& other = head == "chkMpeg" ? kId3v2Boxes : kMpegBoxes;
        for (const bool on : {false, true}) {
            click(head);
            EXPECT_EQ(checked(head), on);
            for (const std::string& box : boxes) {
                EXPECT_EQ(enabled(box), on) << box;
                // The tick stays while the box is disabled. Only enabling follows the head, so a
                // head cleared by mistake loses nothing until Save.
                EXPECT_TRUE(checked(box)) << box;
            }
            // The other group must stay enabled throughout, which shows that a head reaches only
            // its own boxes.
            for (const std::string& box : other) EXPECT_TRUE(enabled(box)) << box;
        }
    }
}

TEST_F(OptionsTest, TheRenameChoiceEnablesSubDirWhichKeepsItsValue) {
    set(k::SubDir, "1");
    open();
    click("optRename1");
    EXPECT_FALSE(checked("optRename0"));
    EXPECT_FALSE(enabled("chkSubDir"));
    // Disabled but still ticked: the value is dropped at Save, not at the click, so going back to
    // the whole folder finds it again.
    EXPECT_TRUE(checked("chkSubDir"));
    click("optRename0");
    EXPECT_FALSE(checked("optRename1"));
    EXPECT_TRUE(enabled("chkSubDir"));
    EXPECT_TRUE(checked("chkSubDir"));
}

TEST_F(OptionsTest, TheNamesTabShowsTheStoredStyleInTheInterfaceLanguage) {
    set(k::NameCase, "upper");
    set(k::Replace, "/-/: -/?/ё" + std::string("е"));
    for (const char* language : {"Russian", "English"}) {
        SCOPED_TRACE(language);
        open(language);
        const auto& cases = control<QComboBox>("cboNameCase");
        ASSERT_EQ(cases.count(), 5);
        EXPECT_EQ(cases.currentData().toString(), "upper");
        // The names of the cases come from the table of texts under the key of the entry: the
        // entry with the data "upper" must show the text of cboNameCase.upper.
        for (int i = 0; i < cases.count(); ++i)
            EXPECT_EQ(cases.itemText(i),
                      frmOptions::text("cboNameCase." + cases.itemData(i).toString().toStdString(),
                                       language));
        const auto& table = control<QTableWidget>("tblReplace");
        EXPECT_EQ(table.horizontalHeaderItem(1)->text(),
                  frmOptions::text("tblReplace.replacement", language));
        std::vector<std::pair<QString, QString>> rows;
        for (int r = 0; r < table.rowCount(); ++r)
            rows.emplace_back(table.item(r, 0)->text(), table.item(r, 1)->text());
        // The stored text is cut at slashes into entries whose first character is the one replaced
        // and whose rest is the replacement. "/-/: -/?/ёе" gives "/-", ": -", "?" and "ёе": the
        // slash at the very start is itself the first character replaced, and "?" alone means that
        // the character is removed.
        EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{
                            {"/", "-"}, {":", " -"}, {"?", ""}, {"ё", "е"}}));
    }
    // Compared with literal texts, because the loop above takes both sides from frmOptions and
    // would not notice a wrong text in the table.
    EXPECT_EQ(frmOptions::text("cboNameCase.sentence", "Russian"), "Первая буква заглавная");
    EXPECT_EQ(frmOptions::text("cboNameCase.title", "English"), "Title Case");
}

// ---- Save -----------------------------------------------------------------------------------

TEST_F(OptionsTest, SaveOnAFreshInstallWritesEveryKeyInItsOrder) {
    // Each key is added at the end of its section and each section at the end of the file, so
    // the file shows the order of the writes.
    open();
    click("cmdSave");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    // The folder was never typed in: Save stores the fallback that the box showed, and the player
    // path in the same way. A fresh install therefore has all its values in the file after one
    // Save.
    std::string expected = "[Start]\nFolder=" + music.string() + "/\n";
    expected +=
        "OnlyMP3=0\n"
        "Winamp Path=/usr/bin/audacious\n"
        "[AddField]\n"
        "FromID3v2=0\n"
        "Composer=0\n"
        "Original=0\n"
        "Copyright=0\n"
        "Encoded=0\n"
        "AlbumArtist=0\n"
        "Disc=0\n"
        "FromMPEG=0\n"
        "Bitrate=0\n"
        "Duration=0\n"
        "Freq=0\n"
        "Mode=0\n"
        "[Rename]\n"
        "RenameAll=True\n"
        "SubDir=0\n"
        "NameCase=tags\n"
        "Replace=/-/\\-/:-/*-/?-/<-/>-/|-/\"-\n"
        "[FromName]\n"
        "ID3v2=1\n"
        "ID3v1=1\n"
        "[Tags]\n"
        "CodePage=automatic\n";
    EXPECT_EQ(fileText(), expected);
}

TEST_F(OptionsTest, SavingWithoutChangesKeepsTheFileAsItWas) {
    // The sections and keys stand in another order than Save writes them, with a comment, a blank
    // line and keys the dialog does not show. The values it does show are already in the form Save
    // gives them: heads on, a final slash on the folder, the player path of the context. Anything
    // moved, dropped or respelled would change the bytes.
    const std::string text =
        "; written by hand\n"
        "[Start]\n"
        "Language=English\n"
        "Folder=/Data/Mixed Case/\n"
        "OnlyMP3=1\n"
        "Winamp Path=/usr/bin/audacious\n"
        "\n"
        "[Rename]\n"
        "SubDir=1\n"
        "Replace=/_/: -/?\n"
        "RenameAll=True\n"
        "NameCase=title\n"
        "[AddField]\n"
        "FromMPEG=1\n"
        "Mode=1\n"
        "Freq=0\n"
        "Duration=1\n"
        "Bitrate=0\n"
        "FromID3v2=1\n"
        "Encoded=0\n"
        "Copyright=1\n"
        "Original=1\n"
        "Composer=0\n"
        "Disc=1\n"
        "AlbumArtist=0\n"
        "[FromName]\n"
        "ID3v1=0\n"
        "ID3v2=1\n"
        "[Tags]\n"
        "CodePage=iso-8859-1\n"
        "[Mask]\n"
        "Part5=Пробел\n";
    // Written as one text and not through set(), so that the test decides the order, the comment
    // and the blank line.
    test::writeFile(ini, text);
    open();
    click("cmdSave");
    EXPECT_TRUE(test::bytesEqual(test::bytesOf(text), test::readFile(ini)));
}

TEST_F(OptionsTest, TheStartFolderIsStoredAsTheWindowKeysIt) {
    // This volume is only described, not mounted. Below dir/usb the keys ignore case, and
    // elsewhere in dir they keep it.
    browser::Volume usb;
    usb.path = usb.mountPoint = dir / "usb";
    usb.ignoresCase = true;
    const browser::FolderKeys keepCase;
    const browser::FolderKeys foldCase(dir.path(), {usb});
    const auto keyOf = [](const browser::FolderKeys& keys) {
        // The lambda holds a reference to the FolderKeys passed in, so keepCase and foldCase must
        // live as long as the rows and the dialogs that use them.
        return [&keys](const fs::path& p) { return keys.key(p); };
    };
    const std::string d = dir.path().string();
    struct Row {
        const char* name;
        std::function<std::string(const fs::path&)> folderKey;
        std::string typed;
        std::string stored;
    };
    // Only the part below the mount is folded: "/usb/Mixed Case/ÄÖ" becomes "/usb/mixed case/äö/",
    // while the path of the temporary folder before it keeps its case. An absolute path gains a
    // final slash, but a relative or an empty one is stored without it, since it names no folder
    // to key.
    const std::vector<Row> rows = {
        {"case kept", keyOf(keepCase), d + "/Mixed Case/Sub", d + "/Mixed Case/Sub/"},
        {"case kept on a volume that keeps it", keyOf(foldCase), d + "/Mixed Case/",
         d + "/Mixed Case/"},
        {"folded below a mount that ignores case", keyOf(foldCase), d + "/usb/Mixed Case/ÄÖ",
         d + "/usb/mixed case/äö/"},
        {"Cyrillic folded", keyOf(foldCase), d + "/usb/Музыка", d + "/usb/музыка/"},
        {"blanks around", keyOf(keepCase), "  /Data/Music  ", "/Data/Music/"},
        {"relative: as typed", keyOf(foldCase), "Music/Rock", "Music/Rock"},
        {"empty", keyOf(keepCase), "", ""},
        {"no key function: the path with a final slash", {}, "/Data/Mixed", "/Data/Mixed/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frmOptions::Context c = context();
        c.folderKey = row.folderKey;
        open(std::move(c));
        type("txtFolder", QString::fromStdString(row.typed));
        click("cmdSave");
        EXPECT_EQ(stored(k::StartFolder), row.stored);
    }
}

TEST_F(OptionsTest, TheStyleOfNamesIsStoredAsTheRenameReadsIt) {
    frmOptions& d = open();
    auto& table = control<QTableWidget>("tblReplace");
    control<QComboBox>("cboNameCase").setCurrentIndex(1);  // Title Case
    // ":" becomes " -", "?" goes, "*" stays (its row removed), "&" becomes "and".
    auto rowOf = [&](const QString& character) {
        for (int r = 0; r < table.rowCount(); ++r)
            if (table.item(r, 0)->text() == character) return r;
        // -1 is no row, and item() gives a null pointer for it, so the callers below may ask only
        // for characters that are in the table.
        return -1;
    };
    table.item(rowOf(":"), 1)->setText(" -");
    table.item(rowOf("?"), 1)->setText("");
    // The remove button works on the current row, so the row of "*" has to be made current before
    // the click.
    table.setCurrentCell(rowOf("*"), 0);
    click("cmdRemoveReplace");
    click("cmdAddReplace");
    // A new row is added at the end, hence rowCount() - 1, and its two cells already have items to
    // put text in.
    table.item(table.rowCount() - 1, 0)->setText("&");
    table.item(table.rowCount() - 1, 1)->setText(" and ");
    click("cmdAddReplace");  // left empty: does not count
    click("cmdSave");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored(k::NameCase), "title");
    // The rows are stored in table order: "*" is gone, "?" stands alone because its replacement is
    // empty, "& and " keeps both blanks, and the empty row leaves no trace.
    EXPECT_EQ(stored(k::Replace), "/-/\\-/: -/?/<-/>-/|-/\"-/& and ");
    const rename::NameStyle style = rename::NameStyle::fromSettings(ini);
    EXPECT_EQ(style.nameCase, rename::NameCase::Title);
    // Read back from the file by the renamer's own code: & becomes " and ", * stays, : becomes "
    // -" and ? disappears, so "a&b*c:d?" ends as "a and b*c -d".
    EXPECT_EQ(style.replacements.apply("a&b*c:d?"), "a and b*c -d");

    // Default puts back the table as it was first.
    open();
    // The dialog opened here loads the changed table from the file. The button only refills the
    // table; the file follows with Save.
    click("cmdDefaultReplace");
    click("cmdSave");
    EXPECT_EQ(stored(k::Replace), std::string(k::Replace.defaultValue));
}

TEST_F(OptionsTest, ATableOfReplacementsThatCannotBeStoredWritesNothingAndSaysWhy) {
    struct Row {
        const char* name;
        QString character, replacement;
        QString message;  // a part of the message
    };
    // One added row is enough to make the table invalid. The row for ":" is invalid only because
    // the default table already holds that character.
    const std::vector<Row> rows = {
        {"two characters", "ab", "-", "one character is replaced, not \"ab\""},
        {"a slash in the replacement", "+", "a/b", "cannot hold \"/\""},
        {"a character twice", ":", "_",
         "The character \":\" is in the table of replacements twice."},
        {"too long for the settings file", "x", QString(300, 'y'), "too long to be stored"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new one for each row, so that the count of messages below starts from zero.
        platform::ScriptedDialogs dialogs;
        frmOptions& d = open();
        click("cmdAddReplace");
        auto& table = control<QTableWidget>("tblReplace");
        table.item(table.rowCount() - 1, 0)->setText(row.character);
        table.item(table.rowCount() - 1, 1)->setText(row.replacement);
        // The first tab is put in front, and the click on cmdSave does not change it. Index 3
        // afterwards can thus only come from the dialog, which turns to the page with the bad
        // table.
        control<QTabWidget>("Tabs").setCurrentIndex(0);
        click("cmdSave");
        // An ASSERT and not an EXPECT, since the lines below read the first message and there must
        // be one.
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_TRUE(dialogs.shown()[0].text.contains(row.message))
            << dialogs.shown()[0].text.toStdString();
        EXPECT_EQ(dialogs.shown()[0].icon, platform::Icon::Warning);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(control<QTabWidget>("Tabs").currentIndex(), 3);
        // The whole save is refused, not just the table: even the values that are in order do not
        // reach the disk.
        EXPECT_FALSE(fs::exists(ini));
        // The refused Save leaves the dialog open, so it is closed here before the next row builds
        // its own.
        d.reject();
    }
}

TEST_F(OptionsTest, TheFieldsOfAGroupThatIsOffAreStoredAsZero) {
    struct Row {
        const char* name;
        std::vector<std::string> clicks;
        std::set<std::string> clear;  // the keys stored as "0"; the others are "1"
    };
    const std::set<std::string> id3v2 = {"FromID3v2", "Composer",    "Original", "Copyright",
                                         "Encoded",   "AlbumArtist", "Disc"};
    const std::set<std::string> mpeg = {"FromMPEG", "Bitrate", "Duration", "Freq", "Mode"};
    // With both heads cleared, all twelve keys are expected as 0.
    std::set<std::string> both = id3v2;
    both.insert(mpeg.begin(), mpeg.end());
    const std::vector<Row> rows = {
        {"both heads cleared", {"chkAddId3v2", "chkMpeg"}, both},
        {"the ID3v2 head cleared", {"chkAddId3v2"}, id3v2},
        {"the MPEG head cleared", {"chkMpeg"}, mpeg},
        {"boxes cleared under ticked heads", {"chkComposer", "chkFreq"}, {"Composer", "Freq"}},
        {"a head cleared and ticked again", {"chkAddId3v2", "chkAddId3v2"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before may have stored zeros, so the keys are put back to 1 before the dialog
        // loads them.
        for (const settings::Key& key : kFieldKeys) set(key, "1");
        open();
        for (const std::string& name : row.clicks) click(name);
        click("cmdSave");
        // All the keys are looked at, not only the cleared ones, so a head that also zeroed the
        // other group would be seen.
        for (const settings::Key& key : kFieldKeys)
            EXPECT_EQ(stored(key), row.clear.count(std::string(key.name)) ? "0" : "1") << key.name;
    }
}

TEST_F(OptionsTest, TheTagsForTagsFromNamesAreStoredAsTicked) {
    open();
    click("chkFromNameV2");
    // Both boxes start ticked on a fresh install, so this one click clears V2 and leaves V1.
    click("cmdSave");
    EXPECT_EQ(stored(k::FromNameV2), "0");
    EXPECT_EQ(stored(k::FromNameV1), "1");
    open();
    EXPECT_FALSE(checked("chkFromNameV2"));
    // The second dialog loaded V2 clear and V1 ticked, so these two clicks swap them. Each box
    // must be stored from its own state and under its own key.
    click("chkFromNameV1");
    click("chkFromNameV2");
    click("cmdSave");
    EXPECT_EQ(stored(k::FromNameV2), "1");
    EXPECT_EQ(stored(k::FromNameV1), "0");
}

TEST_F(OptionsTest, SubDirIsStoredAsZeroWhenOnlyTheSelectedFilesAreRenamed) {
    struct Row {
        const char* name;
        std::string renameAll, subDir;
        std::vector<std::string> clicks;
        std::string storedAll, storedSubDir;
    };
    // Read with the loading rule, which shows SubDir clear when RenameAll is False. In the fourth
    // row the stored 1 is therefore already lost on screen, and choosing the folder enables an
    // empty box that is saved as 0. In the last row nothing is clicked and the 1 still becomes 0.
    const std::vector<Row> rows = {
        {"selected files chosen", "True", "1", {"optRename1"}, "False", "0"},
        {"unchanged", "True", "1", {}, "True", "1"},
        {"subfolders ticked", "True", "0", {"chkSubDir"}, "True", "1"},
        {"the folder chosen, the box as it shows", "False", "1", {"optRename0"}, "True", "0"},
        {"selected files kept", "False", "1", {}, "False", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set(k::RenameAll, row.renameAll);
        set(k::SubDir, row.subDir);
        open();
        for (const std::string& name : row.clicks) click(name);
        click("cmdSave");
        EXPECT_EQ(stored(k::RenameAll), row.storedAll);
        EXPECT_EQ(stored(k::SubDir), row.storedSubDir);
    }
}

TEST_F(OptionsTest, ThePlayerPathIsStoredAsTyped) {
    open();
    // The capitals and the blank show that this path is neither folded nor given a final slash, as
    // the start folder can be.
    type("txtWinampPath", "/Opt/My Player/Bin/Player");
    click("cmdSave");
    EXPECT_EQ(stored(k::WinampPath), "/Opt/My Player/Bin/Player");
    EXPECT_TRUE(playerSet.empty());  // a typed path waits for the next start
}

// ---- Cancel ---------------------------------------------------------------------------------

TEST_F(OptionsTest, CancelWritesNothing) {
    // Three ways out that must behave alike. Each lambda uses the dialog at the moment it is
    // called, so the list can be built before open().
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"cmdCancel", [this] { click("cmdCancel"); }},
        {"Escape", [this] { QTest::keyClick(&control("txtFolder"), Qt::Key_Escape); }},
        {"closing the window", [this] { dialog->close(); }},
    };
    for (const bool withFile : {true, false}) {
        for (const auto& [name, cancel] : ways) {
            SCOPED_TRACE(std::string(name) + (withFile ? ", with a settings file" : ", without"));
            fs::remove(ini);
            if (withFile) test::writeFile(ini, std::string("[Start]\nFolder=/Data/\n"));
            // The bytes are kept from before the dialog opens, so a write during loading would be
            // noticed as well.
            const auto before = withFile ? test::readFile(ini) : Bytes{};
            // A code page other than the one chosen below, or the last check could not tell a
            // cancelled choice from one that took effect.
            setTagCodePage(CodePageId::Windows1251);
            open();
            type("txtFolder", "/Elsewhere/");
            type("txtWinampPath", "/usr/bin/other");
            // Something is changed on several pages first, because cancelling an untouched dialog
            // would prove little.
            for (const char* c : {"chkOnlyMP3", "chkAddId3v2", "chkMpeg", "optRename1"}) click(c);
            chooseCodePage(CodePageId::Iso8859_1);
            cancel();
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_FALSE(dialog->isVisible());
            // Without a file there must be none afterwards either: an empty one would count as a
            // write.
            EXPECT_EQ(fs::exists(ini), withFile);
            if (withFile) {
                EXPECT_TRUE(test::bytesEqual(before, test::readFile(ini)));
            }
            EXPECT_EQ(tagCodePage().id(), CodePageId::Windows1251);
        }
    }
}

TEST_F(OptionsTest, ExecGivesAcceptedForEnterAndRejectedForEscape) {
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, QDialog::Accepted},
                                      std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
        SCOPED_TRACE(result == QDialog::Accepted ? "Enter" : "Escape");
        fs::remove(ini);
        // A dialog of its own and not open(), which would already have shown it without a loop;
        // exec() has to do the showing here.
        frmOptions modal(context());
        QLineEdit* box = modal.findChild<QLineEdit*>("txtFolder");
        ASSERT_NE(box, nullptr);
        // exec() blocks until the dialog closes, so the key press is queued beforehand and runs
        // once the dialog's event loop turns. With box as the context, the call is dropped if the
        // box is gone by then. The key is copied by name because lambdas could not capture a
        // structured binding directly before C++20.
        QTimer::singleShot(0, box, [box, key = key] { QTest::keyClick(box, key); });
        EXPECT_EQ(modal.exec(), result);
        // Enter in the text box is a full Save that creates the file, and Escape leaves the disk
        // without one.
        EXPECT_EQ(fs::exists(ini), result == QDialog::Accepted);
    }
}

// ---- Pickers --------------------------------------------------------------------------------

TEST_F(OptionsTest, TheFolderPickerFillsTheStartFolder) {
    struct Row {
        const char* name;
        std::optional<fs::path> answer;
        QString shown;
    };
    const std::vector<Row> rows = {
        {"picked", fs::path("/Data/Музыка"), "/Data/Музыка/"},
        {"picked with a final slash", fs::path("/Data/Music/"), "/Data/Music/"},
        {"the root", fs::path("/"), "/"},
        {"cancelled", std::nullopt, "/Before/"},
    };
    for (const char* language : {"Russian", "English"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(language) + ", " + row.name);
            platform::ScriptedDialogs dialogs;
            // The answer must be in place before the click that asks for it; std::nullopt plays a
            // user who cancels.
            dialogs.answerPath(row.answer);
            open(language);
            // A known text in the box, so that the cancelled row can show that it was left alone.
            type("txtFolder", "/Before/");
            click("cmdBrowse");
            EXPECT_EQ(text("txtFolder"), row.shown);
            ASSERT_EQ(dialogs.shown().size(), 1u);
            EXPECT_EQ(dialogs.shown()[0].kind, "folder");
            EXPECT_EQ(dialogs.shown()[0].title, frmOptions::text("cmdBrowse.title", language));
        }
    }
    // The titles in the loop are compared with the table of texts itself, so the wording is pinned
    // here once for each language.
    EXPECT_EQ(frmOptions::text("cmdBrowse.title", "Russian"),
              "Выберите папку,которая будет открываться при запуске программы");
    EXPECT_EQ(frmOptions::text("cmdBrowse.title", "English"), "Select start folder");
}

TEST_F(OptionsTest, AProgramPickedForThePlayerTakesEffectAtOnce) {
    {
        platform::ScriptedDialogs dialogs;
        dialogs.answerPath(fs::path("/Opt/Player/bin/player"));
        open();
        click("cmdForWinamp");
        EXPECT_EQ(text("txtWinampPath"), "/Opt/Player/bin/player");
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].kind, "open");
        EXPECT_EQ(dialogs.shown()[0].title, "Select Audacious program");
        // The callback runs at the pick, before any Save, and exactly once.
        ASSERT_EQ(playerSet.size(), 1u);
        EXPECT_EQ(playerSet[0].string(), "/Opt/Player/bin/player");
        click("cmdCancel");  // the player stays picked; the settings stay as they were
        EXPECT_FALSE(fs::exists(ini));
        EXPECT_EQ(playerSet.size(), 1u);
    }
    {
        // The block above has ended, and its scripted dialogs with it, so this one counts its
        // messages from zero.
        platform::ScriptedDialogs dialogs;
        dialogs.answerPath(std::nullopt);
        // The list belongs to the fixture and would still hold the path picked in the first block.
        playerSet.clear();
        open("Russian");
        click("cmdForWinamp");
        EXPECT_EQ(text("txtWinampPath"), "/usr/bin/audacious");
        EXPECT_TRUE(playerSet.empty());
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].title, "Укажите программу Audacious");
    }
}

// Records where the pickers start and what they filter; every picker is cancelled.
class PickerSpy final : public platform::Dialogs {
public:
    // The dialogs in use are remembered before the spy puts itself in their place; the initializer
    // runs before the body, so the order is kept.
    PickerSpy() : m_previous(&platform::dialogs()) { platform::setDialogs(this); }
    // Puts back the dialogs found at the start. The spy is a local of the test, so this happens
    // before the fixture destroys its dialog.
    ~PickerSpy() override { platform::setDialogs(m_previous); }

    platform::Answer message(const QString&, const QString&, platform::Icon,
                             platform::Buttons) override {
        // Answers at once, so that an unexpected message cannot hold up the test.
        return platform::Answer::Ok;
    }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<fs::path> pickFolder(const QString&, const fs::path& start) override {
        // Both kinds of picker add to the same list, so its order is the order of the clicks.
        starts.push_back(start);
        return std::nullopt;
    }
    std::optional<fs::path> pickOpenFile(const QString&, const fs::path& start,
                                         const QStringList& f) override {
        starts.push_back(start);
        // Only the picker for opening files sets the filters; the folder picker has none to give.
        filters = f;
        return std::nullopt;
    }
    std::optional<fs::path> pickSaveFile(const QString&, const fs::path&,
                                         const QStringList&) override {
        return std::nullopt;
    }

    std::vector<fs::path> starts;
    QStringList filters;

private:
    // Not owned: it has to outlive the spy, which hands it back at the end.
    platform::Dialogs* m_previous;
};

TEST_F(OptionsTest, ThePickersStartAtTheFolderInTheirBox) {
    // The folders are made but no file named player, so the third start below has to come from the
    // folder part of the typed path alone.
    fs::create_directories(dir / "Player" / "bin");
    PickerSpy spy;
    open("Russian");
    type("txtFolder", QString::fromStdString((dir / "Player").string()));
    click("cmdBrowse");
    type("txtFolder", "/No/Such/Folder/");
    click("cmdBrowse");
    type("txtWinampPath", QString::fromStdString((dir / "Player" / "bin" / "player").string()));
    click("cmdForWinamp");
    std::vector<std::string> starts;
    for (const fs::path& start : spy.starts) starts.push_back(start.string());
    // Three starts for three clicks: the folder typed, the fallback for the folder that does not
    // exist, and the folder that holds the typed program.
    EXPECT_EQ(starts, (std::vector<std::string>{(dir / "Player").string(), music.string(),
                                                (dir / "Player" / "bin").string()}));
    // Programs here are files without an extension of their own.
    EXPECT_EQ(spy.filters, QStringList{"Программы (*)"});
}

// ---- Code page ------------------------------------------------------------------------------

TEST_F(OptionsTest, TheCodePageChosenIsStoredAndInEffectAtOnce) {
    // "Абв" in Windows-1251 and "Café" in ISO-8859-1.
    const Bytes cyrillic = {0xC0, 0xE1, 0xE2};
    const Bytes latin = {'C', 'a', 'f', 0xE9};
    // Automatic has to read both samples correctly, which no single code page of the list does:
    // Windows-1251 spoils the last letter of "Café", and the two Latin ones turn "Абв" into "Àáâ".
    const std::vector<std::tuple<CodePageId, std::string, std::string, std::string>> rows = {
        {CodePageId::Automatic, "automatic", "Абв", "Café"},
        {CodePageId::Windows1251, "windows-1251", "Абв", "Cafй"},
        {CodePageId::Windows1252, "windows-1252", "Àáâ", "Café"},
        {CodePageId::Iso8859_1, "iso-8859-1", "Àáâ", "Café"},
    };
    for (const auto& [id, name, readCyrillic, readLatin] : rows) {
        SCOPED_TRACE(name);
        // The code page in effect and the stored name both start different from the row's, so the
        // checks after Save cannot pass by chance.
        setTagCodePage(id == CodePageId::Windows1251 ? CodePageId::Iso8859_1
                                                     : CodePageId::Windows1251);
        set(k::TagCodePage, id == CodePageId::Windows1251 ? "iso-8859-1" : "windows-1251");
        open();
        chooseCodePage(id);
        click("cmdSave");
        EXPECT_EQ(stored(k::TagCodePage), name);
        // Save changes the process as well as the file, so tags are decoded with the new code page
        // without a restart.
        EXPECT_EQ(tagCodePage().id(), id);
        EXPECT_EQ(tagCodePage().decode(cyrillic), readCyrillic);
        EXPECT_EQ(tagCodePage().decode(latin), readLatin);
    }
}

// ---- Texts and size -------------------------------------------------------------------------

TEST_F(OptionsTest, TheTextTableGivesEveryNameOnceInBothLanguages) {
    std::set<std::string_view> names;
    for (const frmOptions::Text& t : frmOptions::texts()) {
        // insert() tells through second whether the name was new, so a name listed twice fails
        // here under its own name.
        EXPECT_TRUE(names.insert(t.name).second) << t.name;
        EXPECT_FALSE(t.russian.empty()) << t.name;
        EXPECT_FALSE(t.english.empty()) << t.name;
    }
}

TEST_F(OptionsTest, EveryControlShowsItsTextInTheInterfaceLanguage) {
    // Any language but the two shows the Russian texts.
    for (const char* language : {"Russian", "English", "Deutsch"}) {
        SCOPED_TRACE(language);
        frmOptions& d = open(language);
        auto expected = [&](std::string_view name) {
            // The player's name is given because some texts contain it, as the context gives it to
            // the dialog.
            return frmOptions::text(name, language, "Audacious");
        };
        EXPECT_EQ(d.windowTitle(), expected("frmOptions"));
        const auto& tabs = control<QTabWidget>("Tabs");
        const auto& codePages = control<QComboBox>("cboCodePage");
        for (const frmOptions::Text& t : frmOptions::texts()) {
            const std::string name(t.name);
            SCOPED_TRACE(name);
            // Entries of the list are no widgets and cannot be found by object name. The part
            // after the dot is a code page name: cboCodePage.windows-1251 leads to its id, and the
            // id to the entry.
            if (name.starts_with("cboCodePage.")) {
                const auto id = CodePage::fromName(name.substr(name.find('.') + 1));
                ASSERT_TRUE(id);
                EXPECT_EQ(codePages.itemText(codePages.findData(static_cast<int>(*id))),
                          expected(name));
                continue;
            }
            // Names such as cmdForWinamp.title belong to no widget. The search gives a null
            // pointer for them, and the branches below pass them by.
            QWidget* w = d.findChild<QWidget*>(QString::fromStdString(name));
            if (auto* l = qobject_cast<QLabel*>(w)) {
                EXPECT_EQ(l->text(), expected(name));
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_EQ(b->text(), expected(name));
            } else if (w) {
                // A named widget that is neither a label nor a button is taken for a page, whose
                // text stands on the tab and not on the widget.
                EXPECT_EQ(tabs.tabText(tabs.indexOf(w)), expected(name));
            }
        }
        // No control of the dialog shows a text that the table does not give.
        for (QWidget* w : d.findChildren<QWidget*>()) {
            // The opposite direction, from the widgets to the table. It is limited to these four
            // classes because Qt puts buttons of its own into tab bars and tables, and those have
            // no names in the table.
            if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w) &&
                !qobject_cast<QRadioButton*>(w) && !qobject_cast<QPushButton*>(w))
                continue;
            EXPECT_FALSE(expected(w->objectName().toStdString()).isEmpty())
                << "no text for " << w->objectName().toStdString();
        }
    }
}

TEST_F(OptionsTest, TheTextsNameThePlayerAndQuoteTheRenameButton) {
    struct Row {
        const char* language;
        std::string player;
        const char* name;
        QString shown;
    };
    const std::vector<Row> rows = {
        {"Russian", "Audacious", "Label4", "Путь к Audacious :"},
        {"English", "Audacious", "Label4", "Audacious path :"},
        {"English", "", "Label4", "Winamp path :"},
        {"English", "", "cmdForWinamp.title", "Select Winamp program"},
        {"Russian", "Audacious", "Label3", "При нажатии кнопки \"Переименовать по маске :\""},
        {"English", "Audacious", "Label3", "On click button \"Rename with mask :\""},
        {"Russian", "Audacious", "frmOptions", "Настройки"},
        {"English", "Audacious", "tabAddFields", "Add fields"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + row.name);
        EXPECT_EQ(frmOptions::text(row.name, row.language, row.player), row.shown);
    }
}

TEST_F(OptionsTest, AFixedDialogAsLargeAsDesignedWhereEveryTextFits) {
    EXPECT_EQ(frmOptions::designedSize(96), QSize(433, 232));
    // The size follows the resolution, and 144 is one and a half times 96: the height is 232 * 1.5
    // = 348, and the width, 433 * 1.5 = 649.5, comes out as 650.
    EXPECT_EQ(frmOptions::designedSize(144), QSize(650, 348));
    for (const char* language : {"Russian", "English"}) {
        SCOPED_TRACE(language);
        frmOptions& d = open(language);
        // Equal limits are what keeps the user from resizing the dialog.
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize designed = frmOptions::designedSize(screen->logicalDotsPerInch());
        // At least the designed size, not exactly: the dialog may grow when the fonts of the
        // platform need more room for the texts.
        EXPECT_GE(d.width(), designed.width());
        EXPECT_GE(d.height(), designed.height());
        EXPECT_FALSE(d.windowFlags().testAnyFlags(Qt::WindowMinimizeButtonHint |
                                                  Qt::WindowMaximizeButtonHint));
        auto& tabs = control<QTabWidget>("Tabs");
        for (int i = 0; i < tabs.count(); ++i) {
            // A page gets its layout only once it is shown, so it is brought to the front and the
            // events are handled before anything is measured.
            tabs.setCurrentIndex(i);
            QCoreApplication::processEvents();
            // Only the direct children, since geometry() is relative to the parent; for widgets
            // nested deeper, such as the parts of a table, the comparison with the page would mean
            // nothing.
            for (QWidget* w : tabs.widget(i)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                SCOPED_TRACE(w->objectName().toStdString());
                const auto* l = qobject_cast<QLabel*>(w);
                // A label that wraps may be narrower than its text, so what counts is the height
                // its lines need at the width it got. Other labels and buttons stay on one line
                // and need their full preferred width.
                if (l && l->wordWrap()) {
                    EXPECT_GE(w->height(), w->heightForWidth(w->width()));
                } else if (l || qobject_cast<QAbstractButton*>(w)) {
                    EXPECT_GE(w->width(), w->sizeHint().width());
                }
                EXPECT_TRUE(tabs.widget(i)->rect().contains(w->geometry()));
            }
        }
    }
}

}  // namespace
}  // namespace tsm
