// The tag editor in the main window, offscreen, on real MP3 files made by lame and tagged by
// mutagen in a temporary home: what a click shows, the tag switches and the copy buttons, the
// save and what mutagen then reads, the picture pane, and the save that starts the batch write.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "browser/ui/FileListView.h"
#include "browser/ui/FolderTreeWidget.h"
#include "editor/PictureView.h"
#include "editor/ui/TagEditor.h"
#include "mainwindow/ui/Bar.h"
#include "mainwindow/ui/frmMain.h"
#include "mainwindow/ui/frmProgress.h"
#include "metadata/PeerSupport.h"
#include "metadata/TagFile.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "settings/SettingsKeys.h"
#include "support/MainWindowStart.h"
#include "support/Mp3Builder.h"
#include "support/NotMpegFiles.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::editor {
namespace {

namespace fs = std::filesystem;
using mainwindow::frmMain;
using test::peers::json;
using test::peers::mutagenView;

json textFrame(const char* id, const std::string& text) {
    return json{{"id", id}, {"encoding", 1}, {"text", {text}}};
}

// The tags of the files the tests click: a full ID3v2.3 tag as mutagen writes it.
json fullRecipe() {
    return json{{"version", 3},
                {"frames",
                 json::array({textFrame("TIT2", "Звезда по имени Солнце"),
                              textFrame("TPE1", "Кино"), textFrame("TALB", "Группа крови"),
                              textFrame("TYER", "1988"), textFrame("TRCK", "3"),
                              textFrame("TCON", "(17)Русский рок"), textFrame("TCOM", "Виктор Цой"),
                              json{{"id", "COMM"},
                                   {"encoding", 1},
                                   {"lang", "rus"},
                                   {"desc", ""},
                                   {"text", {"Комментарий"}}},
                              json{{"id", "USLT"},
                                   {"encoding", 1},
                                   {"lang", "rus"},
                                   {"desc", ""},
                                   {"text", "Первая строка\r\nВторая строка"}}})}};
}

// fullRecipe with the picture as its front cover, a JPEG file.
json recipeWithCover(const QImage& cover) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(cover.save(&buffer, "JPEG"));
    json recipe = fullRecipe();
    recipe["frames"].push_back(json{{"id", "APIC"},
                                    {"encoding", 0},
                                    {"mime", "image/jpeg"},
                                    {"type", 3},
                                    {"desc", ""},
                                    {"data_hex", jpeg.toHex().toStdString()}});
    return recipe;
}

class TagEditorTest : public ::testing::Test {
protected:
    TagEditorTest() {
        fs::create_directories(music);
        home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
        audio = test::peers::encodedAudio(test::peers::kPlainCbr);
    }

    // An MP3 file of the music folder: lame's audio, the mutagen tag of `recipe` (none when
    // null) and, when given, an ID3v1 record.
    fs::path song(const std::string& name, const json& recipe,
                  std::optional<test::V1> record = std::nullopt) {
        const fs::path path = music / name;
        fs::copy_file(audio, path, fs::copy_options::overwrite_existing);
        if (!recipe.is_null()) {
            EXPECT_TRUE(test::peers::mutagenWrite(path, recipe));
        }
        if (record) {
            Bytes bytes = test::readFile(path);
            const Bytes v1 = test::id3v1Record(*record);
            bytes.insert(bytes.end(), v1.begin(), v1.end());
            test::writeFile(path, bytes);
        }
        return path;
    }

    frmMain& start(const char* language = "Russian") {
        settings::write(home.settingsFile(), settings::keys::Language, language);
        test::startMainWindow(home, state, window);
        window->show();
        QCoreApplication::processEvents();
        return *window;
    }

    // The list item of that name clicked.
    void click(const std::string& name) {
        browser::FileListView& list = window->list();
        const int i = row(name);
        if (i < 0) return;
        list.selectRow(i);
        emit list.itemClicked(i);
    }
    int row(const std::string& name) const {
        const browser::FileListView& list = window->list();
        for (int i = 0; i < list.count(); ++i)
            if (list.row(i).text == name) return i;
        ADD_FAILURE() << name << " is not in the list";
        return -1;
    }

    template <typename T = QWidget>
    T& control(const QString& name) const {
        T* found = window->findChild<T*>(name);
        if (!found) {
            // A control of that name is part of the window's contract; without it nothing
            // further can be checked.
            ADD_FAILURE() << "no control " << name.toStdString();
            std::abort();
        }
        return *found;
    }
    QString text(const QString& name) const {
        if (auto* line = window->findChild<QLineEdit*>(name)) return line->text();
        if (auto* box = window->findChild<QPlainTextEdit*>(name)) return box->toPlainText();
        if (auto* label = window->findChild<QLabel*>(name)) return label->text();
        ADD_FAILURE() << name.toStdString() << " has no text";
        return {};
    }
    void type(const QString& name, const QString& value) {
        if (auto* line = window->findChild<QLineEdit*>(name)) return line->setText(value);
        control<QPlainTextEdit>(name).setPlainText(value);
    }
    // A click on a button, also one on a page not shown.
    void press(const QString& name) { control<QAbstractButton>(name).click(); }
    void tool(const QString& id) {
        QAction* action = window->tagEditor().findChild<QAction*>(id);
        ASSERT_NE(action, nullptr) << id.toStdString();
        action->trigger();
    }
    void finishJobs() {
        while (window->jobs().busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    test::TempHome home;
    const fs::path music = home.home() / "Music";
    fs::path audio;
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<Global::State> state;
    std::unique_ptr<frmMain> window;
};

// The first frame of the identifier in mutagen's view of a tag; null when there is none.
json frameOf(const json& tag, const char* id) {
    if (!tag.is_object()) return nullptr;
    for (const auto& [key, frame] : tag["frames"].items())
        if (frame["id"] == id) return frame;
    return nullptr;
}

std::string frameText(const json& tag, const char* id) {
    const json frame = frameOf(tag, id);
    if (frame.is_null()) return "<none>";
    return frame["text"].is_string() ? frame["text"].get<std::string>()
                                     : test::peers::joined(frame["text"]);
}

TEST_F(TagEditorTest, AClickShowsBothTagsAndTheStreamInTheInterfaceLanguage) {
    const fs::path file =
        song("kino.mp3", fullRecipe(), test::V1{.title = "Zvezda", .artist = "Kino", .genre = 17});
    const Bytes before = test::readFile(file);
    frmMain& w = start();
    click("kino.mp3");

    EXPECT_TRUE(control<QCheckBox>("chkid2").isChecked());
    EXPECT_EQ(text("txtTitle(0)"), "Звезда по имени Солнце");
    EXPECT_EQ(text("txtArtist(0)"), "Кино");
    EXPECT_EQ(text("txtYear(0)"), "1988");
    EXPECT_EQ(text("txtTrack(0)"), "3");
    EXPECT_EQ(text("txtGenre"), "Русский рок");
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").currentIndex(), 18);  // genre 17, Rock
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").currentText(), "Rock");
    EXPECT_EQ(text("txtComment(0)"), "Комментарий");
    EXPECT_EQ(text("txtComposer"), "Виктор Цой");
    EXPECT_EQ(text("txtText"), "Первая строка\nВторая строка");
    EXPECT_TRUE(control<QCheckBox>("chkid1").isChecked());
    EXPECT_EQ(text("txtTitle(1)"), "Zvezda");
    EXPECT_EQ(text("txtArtist(1)"), "Kino");
    EXPECT_EQ(control<QComboBox>("cboGenre(1)").currentIndex(), 18);
    EXPECT_TRUE(control<QPushButton>("cmdSave").isEnabled());

    const std::string size = std::to_string(fs::file_size(file));
    EXPECT_EQ(text("lblSize"), QString::fromStdString("Размер файла : " + size + " байт"));
    EXPECT_EQ(text("lblCoding"), "Кодировка : MPEG Version 1 Layer III");
    EXPECT_EQ(text("lblBitrate"), "Качество звучания : 128 kbit/s");
    EXPECT_EQ(text("lblFreq"), "Частота дискретизации : 44.1 кГц");
    EXPECT_EQ(text("lblDuration"), "Время звучания : 0 мин 2 сек");

    // The language switch writes the stream page again at once.
    w.bar().tool("ID_English")->trigger();
    EXPECT_EQ(text("lblSize"), QString::fromStdString("File size : " + size + " byte"));
    EXPECT_EQ(text("lblFreq"), "Frequency : 44.1 kHz");
    EXPECT_EQ(text("lblArtist(0)"), "Artist");
    EXPECT_EQ(w.editor().tabText(TabMpeg), "MPEG header");

    // Reading never writes.
    EXPECT_EQ(test::readFile(file), before);
}

// A genre number beyond the list shows as its number, is written back as it was, and its entry
// goes with the next file.
TEST_F(TagEditorTest, AGenreBeyondTheListShowsAsItsNumberAndIsKept) {
    const fs::path odd =
        song("odd.mp3", json{{"version", 3}, {"frames", json::array({textFrame("TCON", "(150)")})}},
             test::V1{.title = "Odd", .genre = 200});
    song("rock.mp3", fullRecipe(), test::V1{.title = "Rock", .genre = 17});
    start("English");
    click("odd.mp3");
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").currentText(), "(150)");
    EXPECT_EQ(control<QComboBox>("cboGenre(1)").currentText(), "(200)");
    type("txtTitle(0)", "Changed");
    press("cmdSave");
    const json view = mutagenView(odd);
    EXPECT_EQ(frameText(view["id3v2"], "TCON"), "(150)");
    EXPECT_EQ(test::readFile(odd).back(), 200);

    click("rock.mp3");
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").currentText(), "Rock");
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").count(), 149);
}

TEST_F(TagEditorTest, AFileWithoutTagsShowsEmptyDisabledBoxes) {
    song("bare.mp3", nullptr);
    start("English");
    click("bare.mp3");
    EXPECT_FALSE(control<QCheckBox>("chkid2").isChecked());
    EXPECT_FALSE(control<QCheckBox>("chkid1").isChecked());
    for (const char* name : {"txtArtist(0)", "txtTitle(0)", "txtGenre", "txtUrl", "txtArtist(1)"}) {
        SCOPED_TRACE(name);
        auto& box = control<QLineEdit>(name);
        EXPECT_TRUE(box.text().isEmpty());
        EXPECT_FALSE(box.isEnabled());
        EXPECT_EQ(box.palette().color(QPalette::Base),
                  QApplication::palette().color(QPalette::Button));
    }
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").currentIndex(), 0);
    EXPECT_TRUE(text("txtText").isEmpty());
    // The lyrics box is not switched with the tag.
    EXPECT_TRUE(control<QPlainTextEdit>("txtText").isEnabled());
    EXPECT_EQ(text("lblHeaderSize"), "Tag ID3v2 size : 0 byte");

    // Ticking the box enables and colours its page's fields; the texts stay.
    press("chkid2");
    EXPECT_TRUE(control<QLineEdit>("txtArtist(0)").isEnabled());
    EXPECT_EQ(control<QLineEdit>("txtArtist(0)").palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Base));
    EXPECT_FALSE(control<QLineEdit>("txtArtist(1)").isEnabled());
}

// An item that is no MP3 file by its name's last three letters ("song.Mp3" among them) shows
// only the picture page; a picture there is shown scaled, anything else empties the pane.
TEST_F(TagEditorTest, OtherFilesAreShownAsPictures) {
    song("song.Mp3", fullRecipe());
    QImage cover(400, 200, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    ASSERT_TRUE(cover.save(QString::fromStdString((music / "cover.png").string())));
    test::writeFile(music / "notes.txt", std::string("not a picture"));
    frmMain& w = start();
    for (const char* name : {"cover.png", "song.Mp3", "notes.txt"}) {
        SCOPED_TRACE(name);
        click(name);
        EXPECT_EQ(w.editor().currentIndex(), TabPicture);
        for (int tab : {TabId3v1, TabId3v2, TabMpeg, TabText})
            EXPECT_FALSE(w.editor().isTabEnabled(tab));
        EXPECT_TRUE(w.editor().isTabEnabled(TabPicture));
        EXPECT_FALSE(control<QPushButton>("cmdSave").isEnabled());
        EXPECT_FALSE(control<QToolBar>("BarPic").isEnabled());
        const bool picture = std::string(name) == "cover.png";
        EXPECT_EQ(w.tagEditor().picture().size(), picture ? QSize(400, 200) : QSize(0, 0));
        EXPECT_EQ(control<QGroupBox>("frPicture").title().endsWith("% от реального размера"),
                  picture);
        if (!picture) {
            EXPECT_EQ(control<QGroupBox>("frPicture").title(), "Без рисунка");
        }
    }
    // A folder cannot be shown: the click ends there and the pane keeps what it showed.
    fs::create_directory(music / "folder.jpg");
    click("cover.png");
    w.RefreshFolder();
    click("folder.jpg");
    EXPECT_EQ(w.tagEditor().picture().size(), QSize(400, 200));
}

// The scale caption compares widths; a tall picture stands 200 from the top and is 300 lower
// than the frame; a small one is enlarged.
TEST(PicturePlacement, FollowsTheFrameAndTellsTheScale) {
    struct Case {
        int w, h, frameW, frameH;
        PicturePlacement expected;
    };
    const Case cases[] = {
        {8000, 4000, 4200, 6000, {100, (6000 - 2000) / 2, 4000, 2000, 50}},
        {1000, 1000, 4200, 6000, {100, (6000 - 4000) / 2, 4000, 4000, 400}},
        {2000, 4000, 4200, 6000, {(4200 - 2850) / 2, 200, 2850, 5700, 142}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const std::optional<PicturePlacement> p = placePicture(c.w, c.h, c.frameW, c.frameH);
        ASSERT_TRUE(p);
        EXPECT_EQ(std::tie(p->left, p->top, p->width, p->height, p->scale),
                  std::tie(c.expected.left, c.expected.top, c.expected.width, c.expected.height,
                           c.expected.scale));
    }
    EXPECT_EQ(pictureCaption(placePicture(8000, 4000, 4200, 6000), "Russian"),
              "50% от реального размера");
    EXPECT_EQ(pictureCaption(placePicture(8000, 4000, 4200, 6000), "English"),
              "50% from real size");
    EXPECT_EQ(pictureCaption(std::nullopt, "English"), "No picture");
    EXPECT_FALSE(placePicture(0, 10, 4200, 6000));
}

TEST_F(TagEditorTest, CopyButtonsFillTheOtherTagAndSaveWritesWhatTheBoxesShow) {
    const fs::path file =
        song("only-v1.mp3", nullptr,
             test::V1{.title = "Title", .artist = "Artist", .year = "1999", .genre = 17});
    start();
    click("only-v1.mp3");
    const Bytes before = test::readFile(file);
    press("cmd12");
    EXPECT_TRUE(control<QCheckBox>("chkid2").isChecked());
    EXPECT_TRUE(control<QLineEdit>("txtTitle(0)").isEnabled());
    EXPECT_EQ(text("txtTitle(0)"), "Title");
    EXPECT_EQ(text("txtYear(0)"), "1999");
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").currentIndex(), 18);
    EXPECT_EQ(test::readFile(file), before);  // nothing written until Save

    // A title of 40 characters goes over verbatim; the ID3v1 tag keeps the first 30.
    const QString title = "Очень длинное название песни, 40 знаков";
    ASSERT_EQ(title.size(), 39);
    type("txtTitle(0)", title + "!");
    press("cmd21");
    EXPECT_EQ(text("txtTitle(1)"), title + "!");
    type("txtText", "Строка один\nСтрока два");
    press("cmdSave");

    const json view = mutagenView(file);
    EXPECT_EQ(frameText(view["id3v2"], "TIT2"), (title + "!").toStdString());
    EXPECT_EQ(frameText(view["id3v2"], "TYER"), "1999");
    EXPECT_EQ(frameText(view["id3v2"], "USLT"), "Строка один\nСтрока два");
    // With nothing changed since, Save is disabled and a click on it writes nothing.
    EXPECT_FALSE(control<QPushButton>("cmdSave").isEnabled());
    const Bytes saved = test::readFile(file);
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    press("cmdSave");
    struct stat second {};
    ASSERT_EQ(::stat(file.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(test::readFile(file), saved);
    EXPECT_TRUE(dialogs.shown().empty());

    // mutagen reads ID3v1 text as Latin-1; ours reads it in the tag code page.
    clsID3v1 v1;
    v1.set_FileName(file);
    EXPECT_EQ(v1.sTitle(), title.left(30).toStdString());
}

TEST_F(TagEditorTest, ClearedTagBoxesRemoveTheTagsAndLyricsKeepTheirLineBreaks) {
    const fs::path keep = song("keep.mp3", fullRecipe(), test::V1{.title = "x"});
    const fs::path drop = song("drop.mp3", fullRecipe(), test::V1{.title = "x"});
    start();
    click("keep.mp3");
    press("cmdSave");
    // The file's CR LF line breaks survive a save that did not touch them.
    json view = mutagenView(keep);
    EXPECT_EQ(frameText(view["id3v2"], "USLT"), "Первая строка\r\nВторая строка");

    click("drop.mp3");
    press("chkid2");
    press("chkid1");
    EXPECT_FALSE(text("txtTitle(0)").isEmpty());  // the boxes keep their texts
    press("cmdSave");
    view = mutagenView(drop);
    EXPECT_TRUE(view["id3v2"].is_null());
    EXPECT_TRUE(view["id3v1"].is_null());
}

TEST_F(TagEditorTest, APictureIsAddedSavedAndDeleted) {
    const fs::path file = song("song.mp3", fullRecipe());
    QImage png(300, 600, QImage::Format_RGB32);
    png.fill(Qt::red);
    const fs::path picture = home.home() / "portrait.png";
    ASSERT_TRUE(png.save(QString::fromStdString(picture.string())));
    frmMain& w = start("English");
    click("song.mp3");
    EXPECT_EQ(control<QGroupBox>("frPicture").title(), "No picture");
    // Nothing to save yet: no dialog.
    tool("ID_SavePicture");
    EXPECT_TRUE(dialogs.shown().empty());

    dialogs.answerPath(picture);
    tool("ID_AddPicture");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, "open");
    EXPECT_EQ(dialogs.shown()[0].title, "Выбор рисунка - Tunesmith");
    EXPECT_EQ(w.tagEditor().pictureFile(), picture);
    EXPECT_EQ(w.tagEditor().picture().size(), QSize(300, 600));
    // A tall picture: 200 twips from the frame's top.
    const double dpi = w.tagEditor().logicalDpiX();
    EXPECT_NEAR(control<QLabel>("I").y(), 200 * dpi / 1440, 1.5);
    EXPECT_TRUE(control<QGroupBox>("frPicture").title().endsWith("% from real size"));

    // Saved as "cover" it becomes cover.jpg, as "cover.JPG" cover.JPG.jpg: JPEG files both.
    for (const char* name : {"cover", "cover.JPG"}) {
        dialogs.answerPath(home.home() / name);
        tool("ID_SavePicture");
        const fs::path written = home.home() / (std::string(name) + ".jpg");
        ASSERT_TRUE(fs::exists(written)) << written;
        const Bytes bytes = test::readFile(written);
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
    }

    press("cmdSave");
    EXPECT_FALSE(frameOf(mutagenView(file)["id3v2"], "APIC").is_null());
    // The picture stays the editor's: a second save after another change keeps it.
    EXPECT_EQ(w.tagEditor().pictureFile(), picture);
    type("txtTitle(0)", "Second save");
    press("cmdSave");
    EXPECT_FALSE(frameOf(mutagenView(file)["id3v2"], "APIC").is_null());
    EXPECT_EQ(frameText(mutagenView(file)["id3v2"], "TIT2"), "Second save");

    // The saved file shows its picture again; deleting it takes it out at the next save.
    click("song.mp3");
    EXPECT_FALSE(w.tagEditor().pictureFile().empty());
    tool("ID_DeletePicture");
    EXPECT_EQ(control<QGroupBox>("frPicture").title(), "No picture");
    press("cmdSave");
    EXPECT_TRUE(frameOf(mutagenView(file)["id3v2"], "APIC").is_null());
}

// A bitmap goes into the tag as a JPEG copy, never as bytes labelled JPEG that no reader could
// show; a file that is no picture is refused and the picture stays as it was.
TEST_F(TagEditorTest, OnlyPicturesGoIntoTheTag) {
    const fs::path file = song("song.mp3", fullRecipe());
    QImage bitmap(40, 30, QImage::Format_RGB32);
    bitmap.fill(Qt::green);
    const fs::path bmp = home.home() / "cover.bmp";
    ASSERT_TRUE(bitmap.save(QString::fromStdString(bmp.string()), "BMP"));
    const fs::path text = home.home() / "notes.jpg";
    test::writeFile(text, std::string("no picture"));
    frmMain& w = start();
    click("song.mp3");

    dialogs.answerPath(bmp);
    tool("ID_AddPicture");
    const fs::path chosen = w.tagEditor().pictureFile();
    EXPECT_EQ(chosen.extension(), ".jpg");
    dialogs.answerPath(text);
    tool("ID_AddPicture");
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[2].text.toStdString(),
              "Файл " + text.string() + " не является рисунком.");
    EXPECT_EQ(w.tagEditor().pictureFile(), chosen);
    EXPECT_EQ(w.tagEditor().picture().size(), QSize(40, 30));

    press("cmdSave");
    const json apic = frameOf(mutagenView(file)["id3v2"], "APIC");
    ASSERT_FALSE(apic.is_null());
    EXPECT_EQ(apic["mime"], "image/jpeg");
    EXPECT_EQ(apic["data"].get<std::string>().substr(0, 4), "ffd8");

    // The tag's JPEG picture is saved as it is, not compressed a second time.
    click("song.mp3");
    dialogs.answerPath(home.home() / "out.jpg");
    tool("ID_SavePicture");
    EXPECT_EQ(
        QByteArray::fromStdString(test::peers::asString(test::readFile(home.home() / "out.jpg")))
            .toHex()
            .toStdString(),
        apic["data"].get<std::string>());
}

// The picture dialogs start in the folder of the file shown; the add dialog's first filter takes
// every kind of picture the pane reads, in either letter case.
TEST_F(TagEditorTest, ThePictureDialogsOpenInTheShownFilesFolder) {
    song("song.mp3", fullRecipe());
    fs::create_directories(music / "Live");
    fs::copy_file(music / "song.mp3", music / "Live" / "live.mp3");
    QImage jpeg(64, 64, QImage::Format_RGB32);
    jpeg.fill(Qt::blue);
    const fs::path picture = home.home() / "cover.jpg";
    ASSERT_TRUE(jpeg.save(QString::fromStdString(picture.string())));
    frmMain& w = start();
    click("song.mp3");
    dialogs.answerPath(picture);
    tool("ID_AddPicture");
    dialogs.answerPath(std::nullopt);
    tool("ID_SavePicture");
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].start, music);
    EXPECT_EQ(dialogs.shown()[1].kind, "save");
    EXPECT_EQ(dialogs.shown()[1].start, music);

    const QStringList filters = dialogs.shown()[0].filters;
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[1], "Все файлы (*.*)");
    const QString first = filters[0];
    ASSERT_TRUE(first.startsWith("Файлы рисунков (") && first.endsWith(")")) << first.toStdString();
    const QStringList patterns =
        first.mid(first.indexOf('(') + 1).chopped(1).split(' ', Qt::SkipEmptyParts);
    QStringList kinds;
    for (const QByteArray& kind : QImageReader::supportedImageFormats())
        kinds << QString::fromLatin1(kind);
    for (const char* kind : {"jpg", "jpeg", "png", "gif", "bmp"})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
    for (const QString& kind : kinds)
        for (const QString& name : {"cover." + kind, "COVER." + kind.toUpper()})
            EXPECT_TRUE(QDir::match(patterns, name)) << name.toStdString();
    EXPECT_FALSE(QDir::match(patterns, "notes.txt"));

    // A file of another folder: its folder.
    w.list().itemDoubleClicked(0);  // Live
    click("live.mp3");
    dialogs.clear();
    tool("ID_AddPicture");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].start, music / "Live");
}

// The picture files of the temporary folder go when another file is shown and when the window
// goes: none is left once the program ends. A picture the user chose stays where it is.
TEST_F(TagEditorTest, PictureFilesAreRemovedWhenTheFileChangesAndAtTheEnd) {
    QImage cover(40, 40, QImage::Format_RGB32);
    cover.fill(QColor(10, 200, 30));
    const json recipe = recipeWithCover(cover);
    song("a.mp3", recipe);
    song("b.mp3", recipe);
    test::writeFile(music / "c.txt", std::string("text"));
    const fs::path chosen = home.home() / "mine.jpg";
    ASSERT_TRUE(cover.save(QString::fromStdString(chosen.string())));
    const fs::path bitmap = home.home() / "mine.bmp";
    ASSERT_TRUE(cover.save(QString::fromStdString(bitmap.string()), "BMP"));
    const Result<fs::path> folder = temporaryFolder();
    ASSERT_TRUE(folder.ok());
    auto pictureFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(*folder)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".pic") || name.ends_with(".jpg")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };

    frmMain& w = start();
    click("a.mp3");
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{"a.mp3.pic"});
    // The same file again keeps its picture file.
    click("a.mp3");
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{"a.mp3.pic"});
    click("b.mp3");
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{"b.mp3.pic"});
    // A bitmap goes in as a JPEG copy of the folder; the next file takes it away with the rest.
    dialogs.answerPath(bitmap);
    tool("ID_AddPicture");
    EXPECT_EQ(pictureFiles(), (std::vector<std::string>{"b.mp3.pic", "mine.jpg"}));
    click("c.txt");
    EXPECT_TRUE(pictureFiles().empty());
    click("a.mp3");
    dialogs.answerPath(chosen);
    tool("ID_AddPicture");
    click("b.mp3");
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{"b.mp3.pic"});

    w.close();
    window.reset();
    EXPECT_TRUE(pictureFiles().empty());
    EXPECT_TRUE(fs::exists(chosen));
}

TEST_F(TagEditorTest, AnAddedPictureIsDiscardedByAClickOnAnotherFile) {
    const fs::path a = song("a.mp3", fullRecipe());
    song("b.mp3", fullRecipe());
    QImage jpeg(64, 64, QImage::Format_RGB32);
    jpeg.fill(Qt::blue);
    const fs::path picture = home.home() / "cover.jpg";
    ASSERT_TRUE(jpeg.save(QString::fromStdString(picture.string())));
    frmMain& w = start();
    click("a.mp3");
    dialogs.answerPath(picture);
    tool("ID_AddPicture");
    dialogs.answer(platform::Answer::No);  // not saved
    click("b.mp3");
    click("a.mp3");
    EXPECT_TRUE(w.tagEditor().pictureFile().empty());
    EXPECT_TRUE(w.tagEditor().picture().isNull());
    (void)a;
}

// A file without MPEG audio is shown, but Save refuses it in the interface language, through
// the message box, and leaves it as it was.
TEST_F(TagEditorTest, SaveRefusesAFileWithoutMpegAudioInTheInterfaceLanguage) {
    const Bytes flac = test::filesWithoutMpegAudio().front().bytes;
    const fs::path file = music / "song.mp3";
    test::writeFile(file, flac);
    const struct {
        const char* language;
        std::string text;
    } cases[] = {
        {"Russian",
         "В файле " + file.string() +
             " нет звука MPEG: это не MP3-файл. Тег в него не записан, файл не изменён."},
        {"English", "No MPEG audio was found in " + file.string() +
                        ": it is not an MP3 file. No tag was written into it; the file was not "
                        "changed."},
    };
    // The tag code's messages take the language of the program's own state, which the test's
    // window does not use (the program's window does).
    const std::string programLanguage = Global::state().language;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        start(c.language);
        Global::state().language = c.language;
        click("song.mp3");
        ASSERT_TRUE(control<QPushButton>("cmdSave").isEnabled());
        type("txtTitle(0)", "New");
        dialogs.clear();
        press("cmdSave");
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].kind, "message");
        EXPECT_EQ(dialogs.shown()[0].text.toStdString(), c.text);
        EXPECT_EQ(dialogs.shown()[0].icon, platform::Icon::Critical);
        EXPECT_TRUE(test::bytesEqual(flac, test::readFile(file)));
        window.reset();
    }
    Global::state().language = programLanguage;
}

// A file gone between the listing and the click: Save stays disabled, so that nothing of the file
// shown before can be written into it.
TEST_F(TagEditorTest, AFileThatCannotBeReadCannotBeSaved) {
    song("a.mp3", fullRecipe());
    const fs::path gone = song("gone.mp3", fullRecipe());
    start();
    click("a.mp3");
    fs::remove(gone);
    click("gone.mp3");
    EXPECT_FALSE(control<QPushButton>("cmdSave").isEnabled());
    EXPECT_TRUE(text("txtTitle(0)").isEmpty());
    EXPECT_FALSE(fs::exists(gone));
}

// Save with chkForAll: the folder read anew, the saved file selected and shown, then the batch
// job behind the progress window writes the marked fields into the other MP3 files.
TEST_F(TagEditorTest, SaveForAllStartsTheBatchWrite) {
    const fs::path source = song("a.mp3", fullRecipe());
    const fs::path other = song("b.mp3", fullRecipe());
    const fs::path bare = song("c.MP3", nullptr);
    test::writeFile(music / "d.txt", std::string("text"));
    frmMain& w = start();
    click("a.mp3");
    type("txtArtist(0)", "Новый исполнитель");
    control<QCheckBox>("cArtist(0)").setChecked(true);
    // The marked values are those the editor shows once the saved file is loaded again.
    press("chkid1");
    type("txtYear(1)", "2001");
    control<QCheckBox>("cYear(1)").setChecked(true);
    control<QCheckBox>("chkForAll").setChecked(true);
    press("cmdSave");

    ASSERT_TRUE(w.jobs().busy());
    auto* progress = w.findChild<mainwindow::frmProgress*>("frmProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(w.list().row(w.list().selectedRows().at(0)).text, "a.mp3");
    finishJobs();
    // The end of the job reads the folder again and loads its first item.
    EXPECT_EQ(currentTagFile(), source);

    for (const fs::path& file : {source, other, bare}) {
        SCOPED_TRACE(file.filename().string());
        const json view = mutagenView(file);
        EXPECT_EQ(frameText(view["id3v2"], "TPE1"), "Новый исполнитель");
        clsID3v1 v1;
        v1.set_FileName(file);
        EXPECT_TRUE(v1.HasID3V1f());
        EXPECT_EQ(v1.tYear(), "2001");
    }
    EXPECT_EQ(frameText(mutagenView(other)["id3v2"], "TIT2"), "Звезда по имени Солнце");
    EXPECT_EQ(frameText(mutagenView(bare)["id3v2"], "TIT2"), "<none>");
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "Готово\nПапка: " + music.string() + "\nЗаписано файлов: 2");
}

// "Fix text encoding" writes the text other programs misread in Unicode: the selected files, or
// every file of the folder when none is selected.
TEST_F(TagEditorTest, FixTextEncodingTakesTheSelectionOrTheFolder) {
    // Windows-1251 bytes under encoding byte 0, as old Windows taggers wrote Cyrillic.
    auto cp1251 = [this](const std::string& name) {
        const fs::path path = song(name, nullptr);
        const Bytes tagged = test::Mp3Builder()
                                 .id3v2(3, {test::frame3("TIT2", test::text0("\xCD\xEE\xF7\xFC"))})
                                 .raw(test::readFile(path))
                                 .build();
        test::writeFile(path, tagged);
        return path;
    };
    const fs::path a = cp1251("a.mp3"), b = cp1251("b.mp3");
    const Bytes bBefore = test::readFile(b);
    frmMain& w = start("English");
    EXPECT_EQ(text("txtTitle(0)"), "Ночь");

    click("a.mp3");
    w.bar().tool("ID_FixEncoding")->trigger();
    finishJobs();
    EXPECT_EQ(frameText(mutagenView(a)["id3v2"], "TIT2"), "Ночь");
    EXPECT_EQ(test::readFile(b), bBefore);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "Готово\nText encoding fixed: 1 fields in 1 files");

    w.list().clearSelection();
    w.bar().tool("ID_FixEncoding")->trigger();
    finishJobs();
    EXPECT_EQ(frameText(mutagenView(b)["id3v2"], "TIT2"), "Ночь");
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "Готово\nText encoding fixed: 1 fields in 1 files");
}

// "Tags from file names" shows each file and its values first; Cancel writes nothing, OK writes
// them into the tags the options name through the job's progress window.
TEST_F(TagEditorTest, TagsFromNamesShowTheirPlanFirstAndWriteItOnOk) {
    const fs::path tagged = song("01 - Кино - Звезда.mp3", fullRecipe());
    const fs::path bare = song("Агата Кристи - Как на войне.mp3", nullptr);
    const fs::path unsplit = song("Без разделителя.mp3", nullptr);
    const std::vector<Bytes> before = {test::readFile(tagged), test::readFile(bare)};
    namespace keys = settings::keys;
    const fs::path& ini = home.settingsFile();
    settings::write(ini, keys::MaskPart[0], "6");  // track
    settings::write(ini, keys::MaskPart[1], "1");  // artist
    settings::write(ini, keys::MaskPart[2], "3");  // title
    settings::write(ini, keys::FromNameV1, "0");
    frmMain& w = start("English");
    w.list().clearSelection();

    dialogs.answer(platform::Answer::Cancel);
    w.bar().tool("ID_TagsFromNames")->trigger();
    ASSERT_FALSE(dialogs.shown().empty());
    const platform::ScriptedDialogs::Shown plan = dialogs.shown().back();
    EXPECT_EQ(plan.kind, "table");
    EXPECT_EQ(plan.title, "Tags from file names");
    EXPECT_EQ(plan.text.toStdString(),
              "Write the values of the names into the ID3v2 tags of 2 files?\nNames that do not "
              "split by the mask are left as they are: 1");
    EXPECT_EQ(plan.columns, (QStringList{"File", "Track", "Artist", "Title"}));
    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_EQ(plan.rows[0], (QStringList{"01 - Кино - Звезда.mp3", "1", "Кино", "Звезда"}));
    EXPECT_EQ(plan.rows[1],
              (QStringList{"Агата Кристи - Как на войне.mp3", "", "Агата Кристи", "Как на войне"}));
    EXPECT_EQ(plan.rows[2][0], "Без разделителя.mp3");
    EXPECT_FALSE(w.jobs().busy());
    EXPECT_EQ(test::readFile(tagged), before[0]);
    EXPECT_EQ(test::readFile(bare), before[1]);

    w.bar().tool("ID_TagsFromNames")->trigger();
    ASSERT_TRUE(w.jobs().busy());
    auto* progress = w.findChild<mainwindow::frmProgress*>("frmProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "Tags from file names...");
    finishJobs();
    const json a = mutagenView(tagged)["id3v2"], b = mutagenView(bare)["id3v2"];
    EXPECT_EQ(frameText(a, "TPE1"), "Кино");
    EXPECT_EQ(frameText(a, "TIT2"), "Звезда");
    EXPECT_EQ(frameText(a, "TRCK"), "1");
    EXPECT_EQ(frameText(a, "TALB"), "Группа крови");  // not in the mask: as it was
    EXPECT_EQ(frameText(b, "TPE1"), "Агата Кристи");
    EXPECT_EQ(frameText(b, "TIT2"), "Как на войне");
    EXPECT_TRUE(mutagenView(bare)["id3v1"].is_null());  // the options name the ID3v2 tag alone
    EXPECT_EQ(test::readFile(unsplit).size(), fs::file_size(audio));
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "Готово\nFolder: " + music.string() + "\nFiles written: 2\nNot split by the mask: 1");

    // With no tag chosen there is nothing to write into: said so, and nothing shown first.
    settings::write(ini, keys::FromNameV2, "0");
    dialogs.clear();
    w.bar().tool("ID_TagsFromNames")->trigger();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, "message");
    EXPECT_EQ(dialogs.shown()[0].text.toStdString(),
              "The options (the Rename page) choose no tag for the values of the file names.");
    EXPECT_FALSE(w.jobs().busy());
}

void clickRow(frmMain& w, int row);

// Several MP3 files selected: the editor shows what they share and "(different)" elsewhere, Save
// writes only the boxes changed into every one of them behind the progress window, and the end
// counts the files written and names those that failed. One file selected is shown as before.
TEST_F(TagEditorTest, SeveralFilesSelectedShowWhatTheyShareAndSaveOnlyWhatChanged) {
    json otherRecipe = fullRecipe();
    otherRecipe["frames"][0] = textFrame("TIT2", "Пачка сигарет");
    const fs::path a = song("a.mp3", fullRecipe());
    const fs::path b = song("b.mp3", otherRecipe);
    const fs::path flac = music / "c.mp3";
    test::writeFile(flac, test::filesWithoutMpegAudio().front().bytes);
    frmMain& w = start("English");
    auto selectAlso = [&](const std::string& name) {
        const int i = row(name);
        w.list().listView()->selectionModel()->select(
            w.list().model().index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        emit w.list().itemClicked(i);
    };
    click("a.mp3");
    EXPECT_EQ(text("txtTitle(0)"), "Звезда по имени Солнце");
    selectAlso("b.mp3");
    EXPECT_TRUE(w.tagEditor().hasSelection());
    EXPECT_EQ(text("txtArtist(0)"), "Кино");
    EXPECT_EQ(text("txtTitle(0)"), "(different)");
    EXPECT_EQ(control<QComboBox>("cboGenre(0)").currentIndex(), 18);
    EXPECT_EQ(control<QCheckBox>("chkid1").checkState(), Qt::Unchecked);
    EXPECT_FALSE(control<QLineEdit>("txtArtist(1)").isEnabled());
    EXPECT_EQ(text("lblHeaderLocation"), "Files selected: 2");
    EXPECT_FALSE(control<QPushButton>("cmdSave").isEnabled());
    EXPECT_FALSE(control<QPushButton>("cmd21").isEnabled());
    EXPECT_FALSE(control<QCheckBox>("chkForAll").isEnabled());

    type("txtArtist(0)", "Алиса");
    EXPECT_TRUE(control<QPushButton>("cmdSave").isEnabled());
    // Edits pending are asked for before another file takes the editor's place; Cancel stays.
    dialogs.answer(platform::Answer::Cancel);
    clickRow(w, row("a.mp3"));
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "Save the changes to the 2 selected files?");
    EXPECT_TRUE(w.tagEditor().hasSelection());
    EXPECT_EQ(w.list().selectedRows().size(), 2u);
    EXPECT_EQ(text("txtArtist(0)"), "Алиса");

    press("cmdSave");
    ASSERT_TRUE(w.jobs().busy());
    auto* progress = w.findChild<mainwindow::frmProgress*>("frmProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "Saving tags in file...");
    finishJobs();
    for (const fs::path& file : {a, b}) {
        SCOPED_TRACE(file.filename().string());
        const json view = mutagenView(file);
        EXPECT_EQ(frameText(view["id3v2"], "TPE1"), "Алиса");
        EXPECT_EQ(frameText(view["id3v2"], "TALB"), "Группа крови");
        EXPECT_TRUE(view["id3v1"].is_null());  // no record was asked for
    }
    EXPECT_EQ(frameText(mutagenView(a)["id3v2"], "TIT2"), "Звезда по имени Солнце");
    EXPECT_EQ(frameText(mutagenView(b)["id3v2"], "TIT2"), "Пачка сигарет");
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "Готово\nFolder: " + music.string() + "\nFiles written: 2");
    // The end of the job shows the list's first file, alone.
    EXPECT_FALSE(w.tagEditor().hasSelection());
    EXPECT_EQ(text("txtArtist(0)"), "Алиса");

    // All of them selected with the keys, without a click on one; a file that is no MP3 file
    // among them is named among the failed, the others are written.
    QAbstractItemView* view = w.list().activeView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.tagEditor().hasSelection());
    EXPECT_EQ(w.tagEditor().selection()->files, (std::vector<fs::path>{a, b, flac}));
    type("txtAlbum(0)", "Последний герой");
    press("cmdSave");
    finishJobs();
    EXPECT_EQ(frameText(mutagenView(b)["id3v2"], "TALB"), "Последний герой");
    EXPECT_EQ(test::readFile(flac), test::filesWithoutMpegAudio().front().bytes);
    EXPECT_EQ(
        dialogs.shown().back().text.toStdString(),
        "Готово\nFolder: " + music.string() + "\nFiles written: 2\nCould not write: 1\nc.mp3");
}

// ---- What the window never loses: edits, saves, the batch's folder ---------------------------

// A real click on a row of the list, as the user makes it.
void clickRow(frmMain& w, int row) {
    QAbstractItemView* view = w.list().activeView();
    const QModelIndex index = w.list().model().index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

QTreeWidgetItem* treeItem(const frmMain& w, const QString& text) {
    for (QTreeWidgetItemIterator it(&w.tree()); *it; ++it)
        if ((*it)->text(0) == text) return *it;
    ADD_FAILURE() << "no folder " << text.toStdString() << " in the tree";
    return nullptr;
}

// A real click on a folder of the tree.
void clickFolder(frmMain& w, const QString& text) {
    QTreeWidgetItem* item = treeItem(w, text);
    if (!item) return;
    // Scrolled to it, also sideways: a narrow tree shows little of a deep folder.
    w.tree().scrollToItem(item);
    QScrollBar* sideways = w.tree().horizontalScrollBar();
    sideways->setValue(sideways->value() + w.tree().visualItemRect(item).left());
    const QRect rect = w.tree().visualItemRect(item);
    QTest::mouseClick(w.tree().viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + std::min(rect.width() / 2, 10), rect.center().y()));
}

json titled(const std::string& title) {
    return json{{"version", 3}, {"frames", json::array({textFrame("TIT2", title)})}};
}

// Each Save writes the boxes, also a second and a third time; Save is disabled only while nothing
// changed since the last save. The title names the file and marks edits pending; Ctrl+S saves.
TEST_F(TagEditorTest, EverySaveWritesAndSaveIsDisabledOnlyWhileNothingChanged) {
    const fs::path file = song("song.mp3", fullRecipe());
    frmMain& w = start();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    click("song.mp3");
    auto& save = control<QPushButton>("cmdSave");
    EXPECT_TRUE(save.isEnabled()) << "a file just loaded can be saved as it is";
    EXPECT_EQ(w.windowTitle(), "song.mp3[*] - Tunesmith");
    EXPECT_FALSE(w.isWindowModified());

    // A save, then a second one after another change, then one by Ctrl+S: each is written.
    const struct {
        const char* title;
        bool byKey;
    } saves[] = {{"Первая", false}, {"Вторая", false}, {"Третья", true}};
    for (const auto& step : saves) {
        SCOPED_TRACE(step.title);
        type("txtTitle(0)", step.title);
        EXPECT_TRUE(w.isWindowModified());
        EXPECT_TRUE(save.isEnabled());
        if (step.byKey)
            QTest::keyClick(&control<QLineEdit>("txtTitle(0)"), Qt::Key_S, Qt::ControlModifier);
        else
            press("cmdSave");
        EXPECT_EQ(frameText(mutagenView(file)["id3v2"], "TIT2"), step.title);
        EXPECT_FALSE(w.isWindowModified());
        EXPECT_FALSE(save.isEnabled()) << "nothing changed since the save";
    }
    // Changed back to what was saved, nothing is pending.
    type("txtTitle(0)", "Четвёртая");
    type("txtTitle(0)", "Третья");
    EXPECT_FALSE(w.isWindowModified());
    // chkForAll asks for the batch, which a save starts.
    control<QCheckBox>("chkForAll").setChecked(true);
    EXPECT_TRUE(save.isEnabled());
    EXPECT_TRUE(dialogs.shown().empty());
}

// Another file clicked, another folder clicked or the window closed with edits not saved: the
// question in the interface language, then Yes saves and moves on, No moves on without saving,
// Cancel stays on the file with its edits.
TEST_F(TagEditorTest, EditsNotSavedAreAskedForBeforeTheEditorLetsGoOfThem) {
    enum class Leave { OtherFile, OtherFolder, Close };
    struct Row {
        const char* name;
        Leave leave;
        platform::Answer answer;
        const char* language;
    };
    const Row rows[] = {
        {"another file, yes", Leave::OtherFile, platform::Answer::Yes, "Russian"},
        {"another file, no", Leave::OtherFile, platform::Answer::No, "Russian"},
        {"another file, cancel", Leave::OtherFile, platform::Answer::Cancel, "Russian"},
        {"another folder, yes", Leave::OtherFolder, platform::Answer::Yes, "English"},
        {"another folder, no", Leave::OtherFolder, platform::Answer::No, "English"},
        {"another folder, cancel", Leave::OtherFolder, platform::Answer::Cancel, "English"},
        {"closing, yes", Leave::Close, platform::Answer::Yes, "Russian"},
        {"closing, no", Leave::Close, platform::Answer::No, "English"},
        {"closing, cancel", Leave::Close, platform::Answer::Cancel, "Russian"},
    };
    fs::create_directories(music / "Other");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path a = song("a.mp3", titled("Первая"));
        const fs::path b = song("b.mp3", titled("Вторая"));
        song("Other/c.mp3", titled("Третья"));
        dialogs.clear();
        frmMain& w = start(row.language);
        click("a.mp3");
        type("txtTitle(0)", "Изменённая");
        dialogs.answer(row.answer);
        bool closed = false;
        switch (row.leave) {
            case Leave::OtherFile:
                clickRow(w, this->row("b.mp3"));
                break;
            case Leave::OtherFolder:
                clickFolder(w, "Other");
                break;
            case Leave::Close:
                closed = w.close();
                break;
        }

        ASSERT_EQ(dialogs.shown().size(), 1u);
        const auto& question = dialogs.shown()[0];
        EXPECT_EQ(question.text.toStdString(), std::string(row.language) == "English"
                                                   ? "Save the changes to \"a.mp3\"?"
                                                   : "Сохранить изменения в файле «a.mp3»?");
        EXPECT_EQ(question.title, "Tunesmith");
        EXPECT_EQ(question.buttons, platform::Buttons::YesNoCancel);
        EXPECT_EQ(question.icon, platform::Icon::Question);
        const bool saved = row.answer == platform::Answer::Yes;
        const bool stays = row.answer == platform::Answer::Cancel;
        EXPECT_EQ(frameText(mutagenView(a)["id3v2"], "TIT2"), saved ? "Изменённая" : "Первая");
        EXPECT_EQ(frameText(mutagenView(b)["id3v2"], "TIT2"), "Вторая");
        if (stays) {
            EXPECT_EQ(w.tagEditor().file(), a);
            EXPECT_EQ(text("txtTitle(0)"), "Изменённая");
            EXPECT_TRUE(w.tagEditor().modified());
            EXPECT_TRUE(w.isWindowModified());
            EXPECT_EQ(w.currentFolder(), w.keys().key(music));
            EXPECT_EQ(w.list().selectedRows(), std::vector<int>{this->row("a.mp3")});
            QCoreApplication::processEvents();
            EXPECT_EQ(w.tree().currentItem()->text(0), "Music");
            EXPECT_FALSE(closed);
            EXPECT_TRUE(w.isVisible());
            continue;
        }
        switch (row.leave) {
            case Leave::OtherFile:
                EXPECT_EQ(w.tagEditor().file(), b);
                EXPECT_EQ(text("txtTitle(0)"), "Вторая");
                break;
            case Leave::OtherFolder:
                EXPECT_EQ(w.currentFolder(), w.keys().key(music / "Other"));
                EXPECT_EQ(w.tagEditor().file(), music / "Other" / "c.mp3");
                break;
            case Leave::Close:
                EXPECT_TRUE(closed);
                break;
        }
        EXPECT_FALSE(w.tagEditor().modified());
    }
}

// A picture added or lyrics typed into a file without an ID3v2 tag switch that tag on, and the
// save writes them, rather than leaving them out unsaid.
TEST_F(TagEditorTest, APictureOrLyricsForAFileWithoutAnId3v2TagSwitchTheTagOn) {
    QImage jpeg(32, 32, QImage::Format_RGB32);
    jpeg.fill(Qt::yellow);
    const fs::path picture = home.home() / "cover.jpg";
    ASSERT_TRUE(jpeg.save(QString::fromStdString(picture.string())));
    for (const bool lyrics : {false, true}) {
        SCOPED_TRACE(lyrics ? "lyrics" : "picture");
        const fs::path file = song("bare.mp3", nullptr, test::V1{.title = "Bare"});
        start();
        click("bare.mp3");
        ASSERT_FALSE(control<QCheckBox>("chkid2").isChecked());
        if (lyrics) {
            QTest::keyClicks(&control<QPlainTextEdit>("txtText"), "La la");
        } else {
            dialogs.answerPath(picture);
            tool("ID_AddPicture");
        }
        EXPECT_TRUE(control<QCheckBox>("chkid2").isChecked());
        EXPECT_TRUE(control<QLineEdit>("txtTitle(0)").isEnabled());
        press("cmdSave");
        const json view = mutagenView(file);
        EXPECT_EQ(frameOf(view["id3v2"], lyrics ? "USLT" : "APIC").is_null(), false);
        if (lyrics) {
            EXPECT_EQ(frameText(view["id3v2"], "USLT"), "La la");
        }
        EXPECT_FALSE(view["id3v1"].is_null()) << "the ID3v1 tag stays";
    }
    EXPECT_EQ(dialogs.shown().size(), 1u) << "only the picture dialog";
}

// A key that moves the list's current item loads that file as a click does, so that Save writes
// the file shown; Enter in an editor box opens nothing.
TEST_F(TagEditorTest, KeysThatMoveTheCurrentItemLoadItAndEnterInABoxOpensNothing) {
    const fs::path a = song("a.mp3", titled("Первая"));
    const fs::path b = song("b.mp3", titled("Вторая"));
    const fs::path c = song("c.mp3", titled("Третья"));
    platform::RecordingShell shell;
    frmMain& w = start();
    struct Row {
        const char* view;
        Qt::Key key;
        const char* title;
    };
    const Row rows[] = {
        {"ID_Detail", Qt::Key_Down, "Вторая"},     {"ID_Detail", Qt::Key_End, "Третья"},
        {"ID_Detail", Qt::Key_Up, "Вторая"},       {"ID_Detail", Qt::Key_Home, "Первая"},
        {"ID_Detail", Qt::Key_PageDown, "Третья"}, {"ID_Detail", Qt::Key_PageUp, "Первая"},
        {"ID_Icon", Qt::Key_Right, "Вторая"},      {"ID_Icon", Qt::Key_End, "Третья"},
        {"ID_Icon", Qt::Key_Left, "Вторая"},       {"ID_Icon", Qt::Key_Home, "Первая"},
        {"ID_Icon", Qt::Key_Right, "Вторая"},
    };
    click("a.mp3");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.view) + " " + QKeySequence(row.key).toString().toStdString());
        w.bar().tool(row.view)->trigger();
        QTest::keyClick(w.list().activeView(), row.key);
        EXPECT_EQ(text("txtTitle(0)"), row.title);
    }
    EXPECT_EQ(w.tagEditor().file(), b);
    type("txtTitle(0)", "Изменённая");
    QTest::keyClick(&control<QLineEdit>("txtTitle(0)"), Qt::Key_Return);
    EXPECT_TRUE(shell.opened.empty());
    press("cmdSave");
    EXPECT_EQ(frameText(mutagenView(b)["id3v2"], "TIT2"), "Изменённая");
    EXPECT_EQ(frameText(mutagenView(a)["id3v2"], "TIT2"), "Первая");
    EXPECT_EQ(frameText(mutagenView(c)["id3v2"], "TIT2"), "Третья");
    EXPECT_TRUE(dialogs.shown().empty());
}

// ID3V2-->ID3V1 gives the track "3/12" as 3, which the ID3v1 tag takes without a word.
TEST_F(TagEditorTest, TheCopyToId3v1GivesATrackOfTwelveAsItsNumber) {
    json recipe = fullRecipe();
    for (json& frame : recipe["frames"])
        if (frame["id"] == "TRCK") frame = textFrame("TRCK", "3/12");
    const fs::path file = song("song.mp3", recipe);
    start();
    click("song.mp3");
    EXPECT_EQ(text("txtTrack(0)"), "3/12");
    press("cmd21");
    EXPECT_EQ(text("txtTrack(1)"), "3");
    press("cmdSave");
    EXPECT_TRUE(dialogs.shown().empty());
    clsID3v1 v1;
    v1.set_FileName(file);
    EXPECT_EQ(v1.sTrack(), "3");
    EXPECT_EQ(frameText(mutagenView(file)["id3v2"], "TRCK"), "3/12");
}

// The batch writes into the folder of the file the editor shows, never into another folder the
// list shows since, and its message names that folder.
TEST_F(TagEditorTest, TheBatchWritesIntoTheFolderOfTheFileShownWhateverTheListShows) {
    fs::create_directories(music / "A");
    const fs::path source = song("A/a.mp3", fullRecipe());
    const fs::path other = song("A/b.mp3", fullRecipe());
    fs::create_directories(music / "B" / "Sub");  // listed first: nothing of B is loaded
    const fs::path elsewhere = song("B/x.mp3", fullRecipe());
    const Bytes elsewhereBefore = test::readFile(elsewhere);
    frmMain& w = start();
    w.list().itemDoubleClicked(row("A"));
    ASSERT_EQ(w.tagEditor().file(), source);
    type("txtArtist(0)", "Новый исполнитель");
    control<QCheckBox>("cArtist(0)").setChecked(true);
    control<QCheckBox>("chkForAll").setChecked(true);

    dialogs.answer(platform::Answer::Yes);  // save changes? before B is shown
    clickFolder(w, "B");
    ASSERT_EQ(w.currentFolder(), w.keys().key(music / "B"));
    EXPECT_EQ(w.tagEditor().file(), source);
    EXPECT_EQ(w.windowTitle().toStdString(),
              "a.mp3[*] (" + (music / "A").string() + ") - Tunesmith");
    press("cmdSave");
    finishJobs();

    EXPECT_EQ(frameText(mutagenView(other)["id3v2"], "TPE1"), "Новый исполнитель");
    EXPECT_EQ(frameText(mutagenView(other)["id3v2"], "TIT2"), "Звезда по имени Солнце");
    EXPECT_TRUE(test::bytesEqual(elsewhereBefore, test::readFile(elsewhere)));
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "Готово\nПапка: " + (music / "A").string() + "\nЗаписано файлов: 1");
    EXPECT_EQ(w.currentFolder(), w.keys().key(music / "B"));
}

// Pictures of each page with a real file loaded, in both languages, for a person to look at:
// <build>/screenshots/editor-<language>-<page>.png.
TEST_F(TagEditorTest, WritesAPictureOfEachPage) {
    QImage cover(500, 500, QImage::Format_RGB32);
    cover.fill(QColor(200, 60, 40));
    const json recipe = recipeWithCover(cover);
    song("kino.mp3", recipe, test::V1{.title = "Zvezda", .artist = "Kino", .genre = 17});
    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    fs::create_directories(out);
    for (const char* language : {"Russian", "English"}) {
        frmMain& w = start(language);
        w.resize(1400, 900);
        QCoreApplication::processEvents();
        click("kino.mp3");
        static constexpr const char* kPages[] = {"id3v1", "id3v2", "mpeg", "picture", "text"};
        for (int tab = 0; tab < 5; ++tab) {
            w.editor().setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QImage picture = w.tagEditor().grab().toImage();
            ASSERT_FALSE(picture.isNull());
            const fs::path file =
                out / (std::string("editor-") + language + "-" + kPages[tab] + ".png");
            EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
        }
        state->saveGuard = 2;
    }
}

}  // namespace
}  // namespace tsm::editor
