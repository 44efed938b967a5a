#pragma once
// TagEditor: the right-hand pane of the main window. The tab set `TagsPanels12` with its five
// pages (index 0 "ID3V1" frID1, 1 "ID3V2" frID2, 2 the stream facts frMPEG, 3 the picture pane,
// 4 the lyrics frText), and below it `chkForAll` and `cmdSave`.
//
// Every control carries its name as object name; the elements of a control array carry their
// index ("txtArtist(0)" on the ID3v2 page, "txtArtist(1)" on the ID3v1 page). The captions are
// set from outside by object name (the main window's caption tables); the texts this pane
// composes itself (the stream lines, the picture caption) follow the language given to it.
//
// The pane keeps no tag data beyond its controls: controls() reads them, setControls() fills
// them. The tag-present boxes enable their page's fields and colour their background (window
// colour when enabled, button face when not); the copy buttons copy the seven common fields.
// The mark boxes are read only by the batch tag write.
//
// The pane knows the file it shows (EditSession): file() is empty while none can be saved (none
// loaded, one that could not be read, an item shown as a picture). modified() tells whether its
// boxes or picture file hold edits not saved yet; Save is enabled as EditSession says, and
// editsChanged() follows every change of either. Lyrics typed or a picture added go only into an
// ID3v2 tag, so they switch that tag on (the other ID3v2 boxes cannot be typed in while it is
// off). Ctrl+S in the window clicks Save while it is enabled.
//
// The picture pane: `P` is the picture at its natural size (held as an image, not shown), `I`
// the image inside the frame `frPicture` that shows it scaled, the frame's title the scale;
// `BarPic` has the tools ID_AddPicture, ID_SavePicture and ID_DeletePicture. pictureFile() is
// the picture file that the next save puts into the ID3v2 tag (empty: none). A picture file
// dropped on the picture page (a file URL), or a picture's data dropped (from a web page, say),
// is offered with pictureDropped while the add tool could be used (an MP3 file shown); the
// window takes it as the add tool takes a chosen file.
//
// The picture files the pane has in the program's temporary folder (a shown file's picture, the
// JPEG copy of an added picture of another kind) are removed when another file is shown and
// when the pane goes, so that none outlive the program; a picture file elsewhere (one the user
// chose) is never touched.

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/EditSession.h"
#include "editor/EditorFields.h"
#include "editor/SelectionEdit.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace tsm::editor {

struct RowGrid;

// The pages' tab indexes.
enum EditorTab { TabId3v1 = 0, TabId3v2 = 1, TabMpeg = 2, TabPicture = 3, TabText = 4 };

// Where the main window's layout puts the pane's parts, in twips from the pane's top.
struct EditorPlacement {
    int pageHeight = 0;     // frID1, frID2, frMPEG and frText
    int pictureHeight = 0;  // frPicture
    int chkForAllTop = 0;
    int cmdSaveTop = 0;
};

class TagEditor final : public QWidget {
    Q_OBJECT
public:
    explicit TagEditor(QWidget* parent = nullptr);
    // Removes the picture files the pane made.
    ~TagEditor() override;

    QTabWidget& tabs() const { return *m_tabs; }

    EditorControls controls() const;
    void setControls(const EditorControls& controls);
    Marks marks() const;
    bool forAll() const;

    // The file loaded: its controls, its picture, its stream lines in the language.
    void showFile(const LoadedFile& file, std::string_view language);
    // A file that could not be read: the boxes emptied, the picture kept out, `reason` on the
    // stream page, and Save disabled so that nothing of another file can be written into it.
    void showUnreadable(const std::string& reason, std::string_view language);
    // A file that is not an MP3 file: only the picture page, showing it as a picture. False, and
    // nothing changed, when it cannot be opened at all (a folder).
    bool showAsPicture(const std::filesystem::path& file, std::string_view language);
    // The tag pages, the picture toolbar and Save enabled again (an MP3 file was clicked).
    void enableTagPages();

    // Several files at once (SelectionEdit.h): the boxes show what they share, the marker where
    // they differ, the tag-present boxes partly ticked where only some have the tag. The copy
    // buttons, the picture toolbar and chkForAll are off (each file keeps its picture), the
    // stream page counts the files, and file() is empty; modified() and Save follow the boxes
    // changed. Showing one file (or an unreadable one, or a picture) leaves it.
    void showSelection(const SelectedFiles& selection, std::string_view language);
    bool hasSelection() const { return m_selection.has_value(); }
    const SelectedFiles* selection() const { return m_selection ? &*m_selection : nullptr; }
    // What Save writes into every file of the selection: the fields and tags changed.
    FileEdit selectionEdit() const;
    // The selection was written from the boxes as they are: they show its values now.
    void selectionSaved();
    TagStates tagStates() const;

    // The stream page's twelve lines.
    void setStreamLines(const std::array<std::string, 12>& lines);

    // The file shown, whose boxes Save writes; empty for none.
    const std::filesystem::path& file() const { return m_session.file(); }
    bool hasFile() const { return m_session.hasFile(); }
    // Whether the boxes or the picture file differ from the file as loaded or saved last.
    bool modified() const;
    // The file was saved from the boxes as they are.
    void markSaved();
    // Save and editsChanged() follow the boxes and the picture file again, after a change the
    // pane does not see itself (a picture tool's).
    void refreshEdits();
    // Ticks a tag-present box (0 the ID3v2 tag, 1 the ID3v1 tag), as a click on it does.
    void switchTagOn(int element);
    // The texts the pane composes, in the language, for the file shown: the stream lines, the
    // picture's caption.
    void relabel(std::string_view language);

    const std::filesystem::path& pictureFile() const { return m_pictureFile; }
    void setPictureFile(const std::filesystem::path& file) { m_pictureFile = file; }
    // Loads a file into `P`; a file that is no picture, or an empty path, empties it.
    void loadPicture(const std::filesystem::path& file);
    const QImage& picture() const { return m_picture; }
    // Lays `I` out for `P` and sets the frame's caption in the language.
    void ShowPicture(std::string_view language);
    QLabel& pictureImage() const { return *m_image; }
    QGroupBox& pictureFrame() const { return *m_frame; }

    // The folder the picture dialogs start in until a file is shown; then the shown file's.
    void setDialogFolder(const std::filesystem::path& folder) { m_dialogFolder = folder; }
    const std::filesystem::path& dialogFolder() const { return m_dialogFolder; }
    // The add dialog's filters: first one pattern for every kind of picture the pane reads
    // (both letter cases), then every file.
    static QStringList pictureFilters();
    // The picture toolbar's commands; `language` for the caption.
    void AddPicture(std::string_view language);
    // AddPicture's work on a file already chosen, or dropped.
    void addPictureFile(const std::filesystem::path& file, std::string_view language);
    void SavePictureAs();
    void DeletePicture(std::string_view language);

    // Places the tab set, chkForAll and cmdSave.
    void place(const EditorPlacement& placement, double dpi);
    // The pane's height in pixels, `width` wide, at which place() with the layout rules' page
    // height (the pane's height less 1450 twips) gives the tab set the height its tallest page
    // asks for and chkForAll and cmdSave their room below it, with chkForAll showing the
    // tallest of `forAllCaptions` (its own caption when the list is empty).
    int neededHeight(int width, double dpi, const QStringList& forAllCaptions = {}) const;

    // The lyrics' line breaks: "\r\n" when the file's lyrics used them, else "\n".
    const std::string& lineBreak() const { return m_lineBreak; }

signals:
    void saveClicked();
    // The edits pending, or whether Save is enabled, may have changed.
    void editsChanged();
    // A tool of BarPic, by its object name.
    void pictureToolClicked(const QString& id);
    // A picture dropped on the picture page: its file, or a picture file made of the data
    // dropped (one of the pane's own).
    void pictureDropped(const std::filesystem::path& file);

protected:
    // The frame's resizes lay the picture out again; the picture page takes drops.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where place() puts the tab set, chkForAll and cmdSave, for a pane `width` wide with
    // chkForAll showing `forAllCaption`.
    struct Parts {
        QRect tabs, forAll, save;
    };
    Parts partsFor(const EditorPlacement& placement, int width, double dpi,
                   const QString& forAllCaption) const;
    // Artist, Album, Title, Year and Track of the page of control-array element `index`.
    void addCommonRows(QWidget* page, RowGrid& rows, int index);
    void buildId3v2Page(QWidget* page);
    void buildId3v1Page(QWidget* page);
    void buildStreamPage(QWidget* page);
    void buildPicturePage(QWidget* page);
    void buildTextPage(QWidget* page);
    // chkid2's and chkid1's click handlers, also run when the program sets them.
    void applyTagSwitch(int element);
    // The values as the boxes show them: line breaks "\n", the file's own (m_lineBreak) kept for
    // the save.
    EditorControls inBoxes(const EditorControls& values);
    void leaveSelection();
    // Connects every box to refreshEdits, the lyrics to the ID3v2 switch, and Ctrl+S to Save.
    void watchEdits();
    void copyFields(bool toId3v2);
    // A picture file of the temporary folder, made for the pane, to be removed with the others.
    void ownPictureFile(const std::filesystem::path& file);
    // Removes the pane's picture files but `keep`.
    void removePictureFiles(const std::filesystem::path& keep = {});
    // A drag over the picture page, or its drop (pictureDropped); true when taken.
    bool pictureDrag(QEvent* event);

    QTabWidget* m_tabs = nullptr;
    std::array<QLineEdit*, 2> m_artist{}, m_album{}, m_title{}, m_year{}, m_track{};
    std::array<QComboBox*, 2> m_genre{};
    QPlainTextEdit* m_comment2 = nullptr;
    QLineEdit* m_comment1 = nullptr;
    QLineEdit *m_userGenre = nullptr, *m_composer = nullptr, *m_original = nullptr,
              *m_copyright = nullptr, *m_url = nullptr, *m_encoded = nullptr,
              *m_albumArtist = nullptr, *m_disc = nullptr;
    QPlainTextEdit* m_text = nullptr;
    std::array<QCheckBox*, 2> m_tagPresent{};  // chkid2, chkid1
    std::array<QCheckBox*, 2> m_cYear{}, m_cArtist{}, m_cAlbum{}, m_cGenre{}, m_cComment{};
    QCheckBox *m_cUserGenre = nullptr, *m_cComposer = nullptr, *m_cOriginal = nullptr,
              *m_cCopyright = nullptr, *m_cUrl = nullptr, *m_cEncoded = nullptr,
              *m_cAlbumArtist = nullptr, *m_cDisc = nullptr;
    std::array<QLabel*, 12> m_streamLabels{};
    QToolBar* m_barPic = nullptr;
    QGroupBox* m_frame = nullptr;
    QLabel* m_image = nullptr;
    QCheckBox* m_forAll = nullptr;
    QPushButton* m_save = nullptr;

    QImage m_picture;                       // P
    std::filesystem::path m_pictureSource;  // the file P was loaded from
    QByteArray m_pictureFormat;             // its format as the image reader named it
    std::filesystem::path m_pictureFile;    // PictureFile
    std::filesystem::path m_dialogFolder;
    std::vector<std::filesystem::path> m_ownPictureFiles;
    std::string m_lineBreak = "\n";
    EditSession m_session;
    std::optional<SelectedFiles> m_selection;  // several files shown at once
    StreamFacts m_stream;                      // of the file shown
    bool m_filling = false;                    // the program fills the boxes: no edit of the user's
    std::string m_language = "Russian";        // of the last caption, for a resize
};

}  // namespace tsm::editor
