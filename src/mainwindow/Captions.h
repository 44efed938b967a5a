#pragma once
// The texts of the main window in both interface languages: the captions of its controls and the
// messages of its commands. One entry per text; the captions of the tools live in the command
// table (Commands.h), everything else here.
//
// The interface language is "Russian" or "English", compared exactly; any other value shows the
// Russian texts, which is what the window is designed with. A text is picked at the moment it is
// shown. Texts are UTF-8. Messages that carry a name or a reason hold Qt's "%1", "%2" markers,
// filled with QString::arg.

#include <QString>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tsm::journal {
struct Recovery;
}

namespace tsm::mainwindow {

// One text in both languages.
struct Text {
    std::string_view russian;
    std::string_view english;

    constexpr std::string_view in(std::string_view language) const {
        return language == "English" ? english : russian;
    }
    constexpr bool empty() const { return russian.empty() && english.empty(); }
};

QString qText(const Text& text, std::string_view language);
// A text that names Winamp ("Winamp" or "WinAMP"), naming the player `playerName` in its place:
// "Couldn't start Audacious". For "Winamp" itself, or no name, the text stays as it is.
QString playerText(const Text& text, std::string_view language, std::string_view playerName);

// The message on files put back after saves killed half-way (RecoveryRestored, RecoveryChanged,
// RecoveryUntrusted and the files' names), UTF-8; empty for a recovery that found nothing.
std::string recoveryText(const journal::Recovery& recovery, std::string_view language);

// The language the window shows for a stored [Start] Language value: "English" for exactly
// "English", "Russian" for anything else.
std::string_view interfaceLanguage(std::string_view stored);
// The same, read from the settings file.
std::string_view readInterfaceLanguage(const std::filesystem::path& settingsFile);

// Where a caption goes on its control.
enum class Slot {
    WindowTitle,  // the window's title
    Text,         // the control's own caption (label, check box, button, tool)
    ToolTip,
    Column,    // a header section of a list; index 0-based
    Tab,       // a tab of a tab set; index 0-based
    RootItem,  // the text of a tree's root item
    // What a screen reader says of the control: its name, and what it is for.
    AccessibleName,
    AccessibleDescription,
};

// One caption of a control, found by the control's object name. Elements of a control array
// carry their index in the name: "lblArtist(0)" is on the ID3v2 page, "lblArtist(1)" on the
// ID3v1 page.
struct ControlCaption {
    std::string_view control;
    Slot slot;
    int index;  // the column or tab for Column and Tab, 0 otherwise
    Text text;
};

// Every caption of the main window's controls that is not a tool of the command table, in both
// languages: the window title, the file list's columns, the folder tree's root, the tag editor's
// tabs, labels, check boxes and buttons, and the picture toolbar's tools; and the accessible
// name and description of every control that takes the focus or a click (the tools of the
// command table name theirs by their captions and tool tips).
std::span<const ControlCaption> controlCaptions();

// A message or title that the window's commands show, by name.
struct NamedText {
    std::string_view name;
    Text text;
};

namespace texts {
inline constexpr Text ProductName{"Tunesmith", "Tunesmith"};
// The title of every message box of the window.
inline constexpr Text MessageTitle = ProductName;
// The root of the folder tree; the status bar shows it too while the desktop is the current
// folder.
inline constexpr Text DesktopName{"Рабочий стол", "Desktop"};

// New folder: the prompt, its title and the default name (Russian in both languages), the
// message for a name the list already shows, and the report of a folder that could not be made
// (%1 the name, %2 the system's reason).
inline constexpr Text NewFolderPrompt{"Имя новой папки", "Имя новой папки"};
inline constexpr Text NewFolderTitle{"Создание новой папки", "Создание новой папки"};
inline constexpr Text NewFolderDefault{"Новая папка", "Новая папка"};
inline constexpr Text FolderNameTaken{"Папка с таким именем уже существует!",
                                      "Папка с таким именем уже существует!"};
inline constexpr Text FolderNameTakenTitle{"Задайте другое имя!", "Задайте другое имя!"};
inline constexpr Text NewFolderFailed{"Не удалось создать папку «%1».\n%2",
                                      "Could not create the folder \"%1\".\n%2"};

// Delete: the question before items go to the trash (%1 the item's name, or the number of
// items), and the report of an item that could not be moved there (%1 name, %2 reason).
inline constexpr Text DeleteOneQuestion{"Переместить «%1» в корзину?", "Move \"%1\" to the trash?"};
inline constexpr Text DeleteManyQuestion{"Переместить выбранные объекты (%1) в корзину?",
                                         "Move the %1 selected items to the trash?"};
inline constexpr Text DeleteFailed{"Не удалось переместить «%1» в корзину.\n%2",
                                   "Could not move \"%1\" to the trash.\n%2"};

// Paste: the question before an item of the same name is replaced (%1 the name), a source that
// is gone (%1 its path), a folder pasted into itself (%1 its name), and a copy or move that
// failed (%1 name, %2 reason).
inline constexpr Text ReplaceQuestion{"В этой папке уже есть «%1».\nЗаменить?",
                                      "This folder already contains \"%1\".\nReplace it?"};
inline constexpr Text PasteSourceMissing{"Не удаётся найти «%1».", "Cannot find \"%1\"."};
inline constexpr Text PasteIntoItself{"Нельзя вставить папку «%1» саму в себя.",
                                      "Cannot paste the folder \"%1\" into itself."};
inline constexpr Text CopyFailed{"Не удалось скопировать «%1».\n%2", "Could not copy \"%1\".\n%2"};
inline constexpr Text MoveFailed{"Не удалось переместить «%1».\n%2", "Could not move \"%1\".\n%2"};

// The command line's arguments (or another start's) that name neither a folder nor a file (%1
// the arguments, one a line).
inline constexpr Text NoSuchFolderOrFile{"Нет ни папки, ни файла с таким именем:\n%1",
                                         "There is no folder or file of this name:\n%1"};

// The accessible names of Qt's own parts of the window: the button of the tools that a toolbar
// or the menu bar has no room for, and the corner button of the table, which selects all.
inline constexpr Text MoreTools{"Другие инструменты", "More tools"};
inline constexpr Text SelectAll{"Выделить всё", "Select all"};

// Help, home page, mail and a file opened with its program: the desktop could not open it
// (%1 the path or address).
inline constexpr Text OpenFailed{"Не удалось открыть «%1».", "Could not open \"%1\"."};
// Help: no browser or other program shows the page, or the page is missing (%1 its path).
inline constexpr Text HelpNotShown{
    "Не удалось показать справку: не найден браузер или другая программа для страниц HTML.\n"
    "Файл справки: %1",
    "Could not show the help: no browser or other program for HTML pages was found.\n"
    "The help file: %1"};
inline constexpr Text HelpMissing{"Файл справки не найден: %1", "The help file is missing: %1"};

// The tag editor's Save: the picture file to go into the tag could not be read (%1 the MP3 file,
// %2 the reason); nothing was written.
inline constexpr Text PictureNotSaved{
    "Не удалось записать рисунок в тег файла %1, файл не изменён.\n%2",
    "Could not put the picture into the tag of %1; the file is unchanged.\n%2"};

// Another file or folder, or the window's close, while the tag editor holds edits not saved
// (%1 the file's name): Yes saves them first, No gives them up, Cancel stays on the file.
inline constexpr Text SaveChangesQuestion{"Сохранить изменения в файле «%1»?",
                                          "Save the changes to \"%1\"?"};
// The same with several files in the editor (%1 how many).
inline constexpr Text SaveSelectionQuestion{"Сохранить изменения в выбранных файлах (%1)?",
                                            "Save the changes to the %1 selected files?"};

// Tags from file names: the title of the plan shown first, no tag chosen in the options, no MP3
// file to take values from.
inline constexpr Text TagsFromNamesPlan{"Теги из имён файлов", "Tags from file names"};
inline constexpr Text NoTagsForNames{
    "В настройках (вкладка «Переименование») не выбран тег для значений из имён файлов.",
    "The options (the Rename page) choose no tag for the values of the file names."};
inline constexpr Text NoFilesForNames{"Нет MP3-файлов, из имён которых можно взять теги.",
                                      "There are no MP3 files whose names could give tags."};

// The files that a save killed half-way had left half-changed, found at a look at their folder:
// those put back as they were, and those that another program changed since, left as they are.
// Each is followed by the files' names, one a line (recoveryText).
inline constexpr Text RecoveryRestored{
    "Сохранение этих файлов было прервано; они восстановлены такими, какими были до него:",
    "Saving these files was interrupted; they were restored as they were before:"};
inline constexpr Text RecoveryChanged{
    "Сохранение этих файлов было прервано, но с тех пор их изменила другая программа; они "
    "оставлены как есть:",
    "Saving these files was interrupted, but another program has changed them since; they were "
    "left as they are:"};
inline constexpr Text RecoveryUntrusted{
    "Эти журналы сохранения оставлены как есть: их записали не сохранения этого пользователя, и "
    "по ним ничего не восстанавливается:",
    "These save journals were left as they are: they were not written by this user's saves, and "
    "nothing is restored from them:"};

// The player's messages, which name the player found in place of Winamp (playerText).
inline constexpr Text PlayerWindowNotFound{"Окно Winamp не найдено",
                                           "Couldn't find WinAMP's Window"};
inline constexpr Text PlayerCannotStart{"Невозможно запустить Winamp", "Couldn't start WinAMP"};

// The progress window's titles, and the message at the end of a batch (Russian in both).
inline constexpr Text RenamingTitle{"Переименование файлов...", "Renaming files..."};
inline constexpr Text SavingTagsTitle{"Запись тегов в файл...", "Saving tags in file..."};
inline constexpr Text FixingEncodingTitle{"Исправление кодировки...",
                                          "Fixing the text encoding..."};
inline constexpr Text TagsFromNamesTitle{"Теги из имён файлов...", "Tags from file names..."};
inline constexpr Text JobDone{"Готово", "Готово"};
// The progress window's button, which stops the job after the file at hand, and what it says
// once pressed.
inline constexpr Text CancelJob{"Отмена", "Cancel"};
inline constexpr Text CancellingJob{"Остановка...", "Stopping..."};

// The preview of a rename (ID_PreviewRename): the progress window's title while its dry run
// goes on, the preview's title, its columns, the notes of its rows (%1 why a file is skipped),
// its counts (%1 files to rename, %2 staying, %3 skipped) and the button that renames.
inline constexpr Text PreviewingTitle{"Предпросмотр переименования...", "Previewing the rename..."};
inline constexpr Text PreviewTitle{"Предпросмотр переименования", "Rename preview"};
inline constexpr Text PreviewName{"Имя", "Name"};
inline constexpr Text PreviewNewName{"Новое имя", "New name"};
inline constexpr Text PreviewNote{"Примечание", "Note"};
inline constexpr Text PreviewSized{"имя занято: впереди размер файла",
                                   "the name is taken: the file's size in front"};
inline constexpr Text PreviewStays{"остаётся как есть", "stays as it is"};
inline constexpr Text PreviewSkipped{"пропускается: %1", "skipped: %1"};
inline constexpr Text PreviewCounts{"Будут переименованы: %1, останутся: %2, пропущены: %3",
                                    "To rename: %1, staying: %2, skipped: %3"};
inline constexpr Text PreviewRename{"Переименовать", "Rename"};

// Undo rename (ID_UndoRename): the choice of the rename to take back (its title, prompt,
// columns and button), the message when there is none, and the progress window's title.
inline constexpr Text UndoTitle{"Отменить переименование", "Undo rename"};
inline constexpr Text UndoPrompt{
    "Какое переименование отменить? Файлы получат прежние имена; ничто не будет заменено.",
    "Which rename should be undone? The files get their old names back; nothing is replaced."};
inline constexpr Text UndoWhen{"Когда", "When"};
inline constexpr Text UndoProgram{"Программа", "Program"};
inline constexpr Text UndoFiles{"Файлов", "Files"};
inline constexpr Text UndoState{"Состояние", "State"};
inline constexpr Text UndoFolder{"Папка", "Folder"};
inline constexpr Text UndoButton{"Отменить переименование", "Undo rename"};
inline constexpr Text NothingToUndo{"Нет переименований, которые можно отменить.",
                                    "There is no rename to undo."};
inline constexpr Text UndoingTitle{"Отмена переименования...", "Undoing the rename..."};
}  // namespace texts

// Every text of the namespace above, by its name.
std::span<const NamedText> messageTexts();

// The texts of the player link's window frmFindWinamp, by the object names of the window and its
// controls; they name Winamp (playerText).
std::span<const NamedText> findWinampTexts();

}  // namespace tsm::mainwindow
