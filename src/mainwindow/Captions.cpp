/*
 * Turns the window's bilingual texts into Qt strings and hands out the tables that pair them with
 * controls or with names. A language string is matched exactly against "English", and whatever
 * else it holds selects the Russian half. The functions keep no mutable state: the tables are
 * compile-time constants whose views point at string literals, so the order of calls does not
 * matter. A setting thus travels from the settings file through interfaceLanguage to qText, which
 * picks the half and decodes it from UTF-8.
 */
#include "mainwindow/Captions.h"

#include <array>

#include "settings/SettingsKeys.h"

namespace tsm::mainwindow {

QString qText(const Text& text, std::string_view language) {
    // The choice follows Text::in, which has no fallback from one half to the other: an entry with
    // an empty English half would show nothing in English. The length goes along with the pointer
    // because a string_view need not end in a null character.
    const std::string_view chosen = text.in(language);
    return QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size()));
}

// Picks the language first and then substitutes in the finished QString, so the Text constants
// themselves stay untouched. With "Audacious", the English PlayerCannotStart "Couldn't start
// WinAMP" becomes "Couldn't start Audacious".
QString playerText(const Text& text, std::string_view language, std::string_view playerName) {
    QString out = qText(text, language);
    // For "Winamp" the text returns before any replacement, which keeps the spelling each language
    // uses: the English messages write "WinAMP", the Russian ones "Winamp".
    if (playerName.empty() || playerName == "Winamp") return out;
    const QString name =
        QString::fromUtf8(playerName.data(), static_cast<qsizetype>(playerName.size()));
    // QString::replace is case-sensitive by default, so each spelling needs a pass of its own. A
    // text with neither spelling comes through unchanged.
    return out.replace(QStringLiteral("WinAMP"), name).replace(QStringLiteral("Winamp"), name);
}

// Returns a view of a literal, not of the argument, so the result stays valid after the caller's
// string is gone. The match is case-sensitive: "english" or an empty value gives "Russian".
std::string_view interfaceLanguage(std::string_view stored) {
    return stored == "English" ? std::string_view("English") : std::string_view("Russian");
}

std::string_view readInterfaceLanguage(const std::filesystem::path& settingsFile) {
    // Whatever settings::read hands back is needed only until this statement ends, since the
    // returned view refers to one of the two literals.
    return interfaceLanguage(settings::read(settingsFile, settings::keys::Language));
}

namespace {

// Shared by the list's third column and both comment labels of the tag editor, so a change here
// alters all three captions.
constexpr Text Comment{"Комментарий", "Comment"};

// Naming the element type in to_array lets the nested braces build each entry, while the array's
// size follows from the list. Controls are matched by these strings at run time, so a renamed
// control needs its entry changed too; the compiler cannot notice a mismatch. A control with
// several captions has one entry for each, told apart by slot and index: "lv" uses columns 0 to 2
// and "TagsPanels12" tabs 0 to 4. Texts that are the same in both languages still fill both
// halves.
constexpr std::array kControlCaptions = std::to_array<ControlCaption>({
    {"frmMain", Slot::WindowTitle, 0, texts::ProductName},
    {"tr", Slot::RootItem, 0, texts::DesktopName},
    {"lv", Slot::Column, 0, {"Имя", "Name"}},
    {"lv", Slot::Column, 1, {"Размер", "Size"}},
    {"lv", Slot::Column, 2, Comment},
    {"TagsPanels12", Slot::Tab, 0, {"ID3V1", "ID3V1"}},
    {"TagsPanels12", Slot::Tab, 1, {"ID3V2", "ID3V2"}},
    {"TagsPanels12", Slot::Tab, 2, {"Заголовок MPEG", "MPEG header"}},
    {"TagsPanels12", Slot::Tab, 3, {"Рисунок", "Picture"}},
    {"TagsPanels12", Slot::Tab, 4, {"Текст", "Text"}},
    {"chkid1", Slot::Text, 0, {"Наличие тега", "Tag"}},
    {"chkid2", Slot::Text, 0, {"Наличие тега", "Tag"}},
    {"lblArtist(0)", Slot::Text, 0, {"Исполнитель", "Artist"}},
    {"lblArtist(1)", Slot::Text, 0, {"Исполнитель", "Artist"}},
    {"lblAlbum(0)", Slot::Text, 0, {"Альбом", "Album"}},
    {"lblAlbum(1)", Slot::Text, 0, {"Альбом", "Album"}},
    {"lblTitle(0)", Slot::Text, 0, {"Песня", "Title"}},
    {"lblTitle(1)", Slot::Text, 0, {"Песня", "Title"}},
    {"lblYear(0)", Slot::Text, 0, {"Год", "Year"}},
    {"lblYear(1)", Slot::Text, 0, {"Год", "Year"}},
    {"lblTrack(0)", Slot::Text, 0, {"№ трека", "Track"}},
    {"lblTrack(1)", Slot::Text, 0, {"№ трека", "Track"}},
    {"lblComment(0)", Slot::Text, 0, Comment},
    {"lblComment(1)", Slot::Text, 0, Comment},
    {"lblGenre", Slot::Text, 0, {"Жанр :", "Genre :"}},
    {"lblGenre1(0)", Slot::Text, 0, {"стандартный", "standart"}},
    {"lblUserGenre", Slot::Text, 0, {"пользовательский", "user"}},
    {"lblGenre1(1)", Slot::Text, 0, {"Жанр", "Genre"}},
    {"lblComposer", Slot::Text, 0, {"Композитор", "Composer"}},
    {"lblOriginal", Slot::Text, 0, {"Первый исполнитель", "Original"}},
    {"lblCopyright", Slot::Text, 0, {"Авторские права", "Copyright"}},
    {"lblUrl", Slot::Text, 0, {"Адрес в Интернете", "Url"}},
    {"lblEncoded", Slot::Text, 0, {"Оцифровано", "Encoded by"}},
    {"txtGenre",
     Slot::ToolTip,
     0,
     {"Здесь вы можете описать жанр песни самостоятельно",
      "Здесь вы можете описать жанр песни самостоятельно"}},
    {"cmd12", Slot::Text, 0, {"ID3V1-->ID3V2", "ID3V1-->ID3V2"}},
    {"cmd21", Slot::Text, 0, {"ID3V2-->ID3V1", "ID3V2-->ID3V1"}},
    {"chkForAll",
     Slot::Text,
     0,
     {"Записать помеченные поля во все файлы в папке",
      "Save marked fields in all files in folder"}},
    {"cmdSave", Slot::Text, 0, {"Сохранить", "Save"}},
    {"ID_AddPicture", Slot::Text, 0, {"Добавить рисунок в тег", "Add picture to tag"}},
    {"ID_DeletePicture", Slot::Text, 0, {"Удалить рисунок из тега", "Delete picture from tag"}},
    {"ID_SavePicture", Slot::Text, 0, {"Сохранить рисунок как...", "Save picture as..."}},
});

// Each name is typed by hand beside its constant, so renaming a constant leaves the string as it
// was until it is edited as well. The entries copy only the views, not the characters.
constexpr std::array kMessageTexts = std::to_array<NamedText>({
    {"ProductName", texts::ProductName},
    {"MessageTitle", texts::MessageTitle},
    {"DesktopName", texts::DesktopName},
    {"NewFolderPrompt", texts::NewFolderPrompt},
    {"NewFolderTitle", texts::NewFolderTitle},
    {"NewFolderDefault", texts::NewFolderDefault},
    {"FolderNameTaken", texts::FolderNameTaken},
    {"FolderNameTakenTitle", texts::FolderNameTakenTitle},
    {"NewFolderFailed", texts::NewFolderFailed},
    {"DeleteOneQuestion", texts::DeleteOneQuestion},
    {"DeleteManyQuestion", texts::DeleteManyQuestion},
    {"DeleteFailed", texts::DeleteFailed},
    {"ReplaceQuestion", texts::ReplaceQuestion},
    {"PasteSourceMissing", texts::PasteSourceMissing},
    {"PasteIntoItself", texts::PasteIntoItself},
    {"CopyFailed", texts::CopyFailed},
    {"MoveFailed", texts::MoveFailed},
    {"OpenFailed", texts::OpenFailed},
    {"HelpNotShown", texts::HelpNotShown},
    {"HelpMissing", texts::HelpMissing},
    {"PictureNotSaved", texts::PictureNotSaved},
    {"SaveChangesQuestion", texts::SaveChangesQuestion},
    {"PlayerWindowNotFound", texts::PlayerWindowNotFound},
    {"PlayerCannotStart", texts::PlayerCannotStart},
    {"RenamingTitle", texts::RenamingTitle},
    {"SavingTagsTitle", texts::SavingTagsTitle},
    {"FixingEncodingTitle", texts::FixingEncodingTitle},
    {"JobDone", texts::JobDone},
    {"CancelJob", texts::CancelJob},
    {"CancellingJob", texts::CancellingJob},
    {"PreviewingTitle", texts::PreviewingTitle},
    {"PreviewTitle", texts::PreviewTitle},
    {"PreviewName", texts::PreviewName},
    {"PreviewNewName", texts::PreviewNewName},
    {"PreviewNote", texts::PreviewNote},
    {"PreviewSized", texts::PreviewSized},
    {"PreviewStays", texts::PreviewStays},
    {"PreviewSkipped", texts::PreviewSkipped},
    {"PreviewCounts", texts::PreviewCounts},
    {"PreviewRename", texts::PreviewRename},
    {"UndoTitle", texts::UndoTitle},
    {"UndoPrompt", texts::UndoPrompt},
    {"UndoWhen", texts::UndoWhen},
    {"UndoProgram", texts::UndoProgram},
    {"UndoFiles", texts::UndoFiles},
    {"UndoState", texts::UndoState},
    {"UndoFolder", texts::UndoFolder},
    {"UndoButton", texts::UndoButton},
    {"NothingToUndo", texts::NothingToUndo},
    {"UndoingTitle", texts::UndoingTitle},
});

}  // namespace

// The span covers static storage: callers may keep it for the life of the program, and no copy of
// the table is made.
std::span<const ControlCaption> controlCaptions() {
    return kControlCaptions;
}

std::span<const NamedText> messageTexts() {
    return kMessageTexts;
}

}  // namespace tsm::mainwindow
