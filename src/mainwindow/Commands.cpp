/*
 * Holds the main window's tools as constant tables and answers questions about them without
 * touching a widget. One table describes the tools; the toolbar and menu tables refer to them by
 * ID text, so an ID must be spelled alike in each place for findCommand() and findMenu() to link
 * them. The accessors hand out views and pointers into these tables, which last as long as the
 * program. The state functions compute enabling and check marks from a command row and a
 * CommandState alone, so equal arguments give equal answers and no order of calls is needed.
 */
#include "mainwindow/Commands.h"

#include <array>

#include "extras/HelpPage.h"

namespace tsm::mainwindow {

namespace {

using K = CommandKind;
using R = EnableRule;
using S = ShortcutScope;

// Shared by ID_mnu_Panels on the menu bar and ID_mnu_View with the list's views, so a change of
// this text shows in both.
constexpr Text View{"Вид", "View"};

// A field left out takes its default from Command: no kind means Button, no enabling rule means
// Always, no scope means a shortcut for the whole window. The initialisers must follow the order
// of Command's members, or the table does not compile. A Check row needs its toggle and an
// Exclusive row its group and groupValue, because isChecked() answers false where these are None.
constexpr std::array kCommands = std::to_array<Command>({
    // The menu bar and the File menu.
    {.id = "ID_File", .kind = K::Menu, .caption = {"Файл", "File"}},
    {.id = "ID_Open",
     .caption = {"Открыть", "Open"},
     .themeIcon = "document-open",
     .enabled = R::Selection},
    {.id = "ID_New_Folder",
     .caption = {"Новая папка", "New folder"},
     .themeIcon = "folder-new",
     .shortcut = "Ctrl+Shift+N",
     .enabled = R::FolderShown},
    {.id = "ID_Copy",
     .caption = {"Копировать", "Copy"},
     .themeIcon = "edit-copy",
     .shortcut = "Ctrl+C",
     .shortcutScope = S::FileList,
     .enabled = R::Selection},
    {.id = "ID_Cut",
     .caption = {"Вырезать", "Cut"},
     .themeIcon = "edit-cut",
     .shortcut = "Ctrl+X",
     .shortcutScope = S::FileList,
     .enabled = R::Selection},
    {.id = "ID_Paste",
     .caption = {"Вставить", "Paste"},
     .themeIcon = "edit-paste",
     .shortcut = "Ctrl+V",
     .shortcutScope = S::FileList,
     .enabled = R::Clipboard},
    {.id = "ID_Del",
     .caption = {"Удалить", "Delete"},
     .themeIcon = "edit-delete",
     .shortcut = "Del",
     .shortcutScope = S::FileList,
     .enabled = R::Selection},
    {.id = "ID_Exit",
     .caption = {"Выход", "Exit"},
     .themeIcon = "application-exit",
     .shortcut = "Ctrl+Q"},

    // The View menu: panes, the list's views, sorting and grid.
    {.id = "ID_mnu_Panels", .kind = K::Menu, .caption = View},
    {.id = "ID_Ad",
     .kind = K::Check,
     .caption = {"Реклама", "Banner"},
     .checkedPicture = "check",
     .toggle = Toggle::Banner,
     .relayout = true},
    {.id = "ID_Tree",
     .kind = K::Check,
     .caption = {"Дерево папок", "Tree"},
     .checkedPicture = "check",
     .toggle = Toggle::Tree,
     .relayout = true},
    {.id = "ID_Editor",
     .kind = K::Check,
     .caption = {"Редактор тегов", "Tag editor"},
     .checkedPicture = "check",
     .toggle = Toggle::Editor,
     .relayout = true},
    {.id = "ID_View",
     .caption = {"Отображение файлов", "View"},
     .picture = "view",
     .themeIcon = "view-list-icons",
     .dropDown = "ID_mnu_View"},
    {.id = "ID_mnu_View", .kind = K::Menu, .caption = View},
    {.id = "ID_Icon",
     .kind = K::Exclusive,
     .caption = {"Крупные значки", "Icon"},
     .group = Group::View,
     .groupValue = static_cast<int>(ListView::Icon)},
    {.id = "ID_SmallIcon",
     .kind = K::Exclusive,
     .caption = {"Мелкие значки", "Small icon"},
     .group = Group::View,
     .groupValue = static_cast<int>(ListView::SmallIcon)},
    {.id = "ID_List",
     .kind = K::Exclusive,
     .caption = {"Список", "List"},
     .group = Group::View,
     .groupValue = static_cast<int>(ListView::List)},
    {.id = "ID_Detail",
     .kind = K::Exclusive,
     .caption = {"Таблица", "Detail"},
     .group = Group::View,
     .groupValue = static_cast<int>(ListView::Detail)},
    {.id = "ID_mnu_Sort", .kind = K::Menu, .caption = {"Сортировка", "Sort by"}},
    {.id = "ID_byName",
     .kind = K::Exclusive,
     .caption = {"по имени", "name"},
     .group = Group::Sort,
     .groupValue = static_cast<int>(SortColumn::Name)},
    {.id = "ID_bySize",
     .kind = K::Exclusive,
     .caption = {"по размеру", "size"},
     .group = Group::Sort,
     .groupValue = static_cast<int>(SortColumn::Size)},
    {.id = "ID_byType",
     .kind = K::Exclusive,
     .caption = {"по типу", "type"},
     .group = Group::Sort,
     .groupValue = static_cast<int>(SortColumn::Type)},
    {.id = "ID_Grid",
     .kind = K::Check,
     .caption = {"Сетка", "Grid"},
     .checkedPicture = "check",
     .toggle = Toggle::Grid,
     .enabled = R::DetailView},
    {.id = "ID_Refresh",
     .caption = {"Обновить", "Refresh"},
     .themeIcon = "view-refresh",
     .shortcut = "F5"},

    // The Service menu.
    {.id = "ID_Service", .kind = K::Menu, .caption = {"Сервис", "Service"}},
    {.id = "ID_Options",
     .caption = {"Настройки", "Options"},
     .picture = "opt",
     .themeIcon = "preferences-system"},
    {.id = "ID_Lang", .kind = K::Menu, .caption = {"Язык", "Language"}},
    {.id = "ID_Russian",
     .kind = K::Exclusive,
     .caption = {"Русский", "Русский"},
     .group = Group::Language,
     .groupValue = 0},
    {.id = "ID_English",
     .kind = K::Exclusive,
     .caption = {"English", "English"},
     .group = Group::Language,
     .groupValue = 1},
    {.id = "ID_Help",
     .caption = {"Помощь", "Help"},
     .picture = "help",
     .themeIcon = "help-contents",
     .shortcut = "F1"},

    {.id = "ID_FixEncoding",
     .caption = {"Исправить кодировку", "Fix text encoding"},
     .toolTip = {"Записать текст тегов, который другие программы читают иначе, в Юникоде: "
                 "выделенные файлы или все файлы папки",
                 "Write the tag text other programs read otherwise in Unicode: the selected "
                 "files, or every file of the folder"},
     .enabled = R::FolderShown},
    {.id = "ID_TagsFromNames",
     .caption = {"Теги из имён файлов", "Tags from file names"},
     .toolTip = {"Разделить имена файлов по маске и записать значения в теги: выделенные файлы "
                 "или все файлы папки",
                 "Split the file names by the mask and write the values into the tags: the "
                 "selected files, or every file of the folder"},
     .enabled = R::FolderShown},

    // The "?" menu.
    {.id = "ID_?", .kind = K::Menu, .caption = {"?", "?"}},
    {.id = "ID_HomePage",
     .caption = {"Tunesmith в Интернет", "Tunesmith Homepage"},
     .picture = "homepage",
     .themeIcon = "go-home"},
    {.id = "ID_Mail",
     .caption = {"Написать письмо автору", "E-mail me..."},
     .picture = "mail",
     .themeIcon = "mail-message-new"},
    {.id = "ID_About", .caption = {"О программе...", "About..."}, .themeIcon = "help-about"},

    // The Standart toolbar.
    {.id = "ID_Out",
     .caption = {"Наверх", "Up"},
     .picture = "out",
     .themeIcon = "go-up",
     .shortcut = "Alt+Up",
     .enabled = R::AboveDesktop},
    {.id = "ID_Rename",
     .caption = {"Переименовать по маске :", "Rename with mask :"},
     .toolTip = {"Переименовать файл(ы) в соответствии с маской",
                 "Rename file(s) according the mask"},
     .picture = "rename",
     .enabled = R::FolderShown},
    {.id = "ID_PreviewRename",
     .caption = {"Предпросмотр переименования", "Preview rename"},
     .toolTip = {"Показать, как файлы будут переименованы по маске, и переименовать их или "
                 "отказаться",
                 "Show how the files would be renamed with the mask, then rename them or cancel"},
     .picture = "preview",
     .themeIcon = "document-print-preview",
     .enabled = R::FolderShown},
    {.id = "ID_UndoRename",
     .caption = {"Отменить переименование", "Undo rename"},
     .toolTip = {"Вернуть файлам имена, которые у них были до переименования",
                 "Give the files back the names they had before a rename"},
     .themeIcon = "edit-undo"},

    // The mask bar; its lists and tool tips come from the mask model.
    {.id = "ID_Part1", .kind = K::Combo},
    {.id = "ID_Part2", .kind = K::Combo},
    {.id = "ID_Part3", .kind = K::Combo},
    {.id = "ID_Part4", .kind = K::Combo},
    {.id = "ID_Part5", .kind = K::EditableCombo},

    // The player: the Winamp toolbar's picture buttons and the list's pop-up entries.
    {.id = "ID_Play",
     .toolTip = {"Воспроизвести", "Play"},
     .picture = "play",
     .themeIcon = "media-playback-start",
     .enabled = R::PlayableItem},
    {.id = "ID_Pause",
     .toolTip = {"Пауза", "Pause"},
     .picture = "pause",
     .themeIcon = "media-playback-pause"},
    {.id = "ID_Stop",
     .toolTip = {"Стоп", "Stop"},
     .picture = "stop",
     .themeIcon = "media-playback-stop"},
    {.id = "ID_AddAll",
     .caption = {"Слушать всё в Winamp", "Play in Winamp"},
     .enabled = R::PlayerKnown},
    {.id = "ID_AddList",
     .caption = {"Добавить всё в список Winamp", "Enqueue in Winamp"},
     .enabled = R::PlayerKnown},

    // The file list's pop-up menus.
    {.id = "ID_mnu_Right", .kind = K::Popup},
    {.id = "ID_Item_Right", .kind = K::Popup},
});

// No row of the command table has this ID, so findCommand() gives nullptr for it; code that walks
// a list of children must test for a separator before it looks the entry up.
constexpr auto sep = Separator;

// Each ID here is a Menu tool with a row of its own in kMenus, which supplies what opens beneath
// it.
constexpr std::array<std::string_view, 4> kMenuBar = {"ID_File", "ID_mnu_Panels", "ID_Service",
                                                      "ID_?"};
// ID_View is a Button whose dropDown names ID_mnu_View, so the menu of views is reachable from
// this bar although its own ID is not listed.
constexpr std::array<std::string_view, 5> kStandart = {"ID_Out", "ID_Options", "ID_View",
                                                       "ID_PreviewRename", "ID_Rename"};
// Four Combo tools and one EditableCombo: runsOnClick() is false for all five, so none of them can
// take a command handler.
constexpr std::array<std::string_view, 5> kMask = {"ID_Part1", "ID_Part2", "ID_Part3", "ID_Part4",
                                                   "ID_Part5"};
// The rows of these three have a tool tip but no caption, so the picture and the tip alone
// identify them.
constexpr std::array<std::string_view, 3> kWinamp = {"ID_Play", "ID_Pause", "ID_Stop"};

// A Toolbar holds a span, not a copy, so the lists above must keep static storage; a list local to
// a function would leave the span dangling. findToolbar() compares the first field, so it finds
// "Standart" but not "Standard", which is only the English title.
constexpr std::array kToolbars = std::to_array<Toolbar>({
    {"Menu", {"Меню", "Menu"}, kMenuBar},
    {"Standart", {"Стандартная", "Standard"}, kStandart},
    {"Mask", {"Маска", "Mask"}, kMask},
    {"Winamp", {"Winamp", "Winamp"}, kWinamp},
});

// The written size must equal the number of entries with separators counted: here seven tools and
// three separators make 10. A smaller size does not compile, but a larger one does and leaves
// empty IDs at the end, for which findCommand() gives nullptr. The same holds for the lists below.
constexpr std::array<std::string_view, 10> kFile = {"ID_Open", sep,      "ID_New_Folder", sep,
                                                    "ID_Copy", "ID_Cut", "ID_Paste",      "ID_Del",
                                                    sep,       "ID_Exit"};
// ID_mnu_Sort is itself a Menu tool, so it becomes a submenu whose children come from its own row
// in kMenus.
constexpr std::array<std::string_view, 9> kPanels = {
    "ID_Ad", "ID_Tree", "ID_Editor", sep, "ID_View", "ID_mnu_Sort", "ID_Grid", sep, "ID_Refresh"};
// ID_Help stands here and in kAbout, and ID_PreviewRename here and on a toolbar; each pair names
// one row of the command table, so one handler and one enabled state serve both places.
constexpr std::array<std::string_view, 9> kService = {
    "ID_Options",     "ID_Lang",          sep,      "ID_PreviewRename", "ID_UndoRename", sep,
    "ID_FixEncoding", "ID_TagsFromNames", "ID_Help"};
constexpr std::array<std::string_view, 5> kAbout = {"ID_Help", "ID_HomePage", "ID_Mail", sep,
                                                    "ID_About"};
// isChecked() goes by each row's groupValue and not by the position here, so reordering this list
// moves the entries without changing which one is checked.
constexpr std::array<std::string_view, 2> kLang = {"ID_Russian", "ID_English"};
// The same order in which nextView() steps, so stepping through the views moves the check mark
// down the menu and then back to the top.
constexpr std::array<std::string_view, 4> kViews = {"ID_Icon", "ID_SmallIcon", "ID_List",
                                                    "ID_Detail"};
// The group values of these rows start at 1, as SortColumn does: ID_bySize is checked when the
// column's number is 2.
constexpr std::array<std::string_view, 3> kSort = {"ID_byName", "ID_bySize", "ID_byType"};
// Opened over the empty area, where no item is meant, so it has none of the tools that need a
// selection.
constexpr std::array<std::string_view, 12> kListRight = {
    "ID_mnu_View", sep, "ID_mnu_Sort",   "ID_Refresh", sep, "ID_AddAll",
    "ID_AddList",  sep, "ID_New_Folder", "ID_Paste",   sep, "ID_Grid"};
// ID_FixEncoding and ID_TagsFromNames follow the FolderShown rule, so they stay enabled with
// selectedItems at 0, while the cut, copy and delete tools are disabled then.
constexpr std::array<std::string_view, 7> kItemRight = {
    "ID_Cut", "ID_Copy", sep, "ID_Del", sep, "ID_FixEncoding", "ID_TagsFromNames"};

// Each Menu or Popup row of kCommands needs a row here: seven menus and two pop-ups make nine. For
// one that is left out, findMenu() returns nullptr and its children cannot be found.
constexpr std::array kMenus = std::to_array<Menu>({
    {"ID_File", kFile},
    {"ID_mnu_Panels", kPanels},
    {"ID_Service", kService},
    {"ID_?", kAbout},
    {"ID_Lang", kLang},
    {"ID_mnu_View", kViews},
    {"ID_mnu_Sort", kSort},
    {"ID_mnu_Right", kListRight},
    {"ID_Item_Right", kItemRight},
});

}  // namespace

// The span covers static data, so a caller may keep it, or pointers to its elements, for the whole
// run.
std::span<const Command> commands() {
    return kCommands;
}

// Walks the table from the top and stops at the first match. An unknown ID, an empty one or one in
// another letter case, such as "ID_file", ends in nullptr, which callers must test for.
const Command* findCommand(std::string_view id) {
    for (const Command& command : kCommands)
        if (command.id == id) return &command;
    return nullptr;
}

std::span<const Toolbar> toolbars() {
    return kToolbars;
}

const Toolbar* findToolbar(std::string_view name) {
    for (const Toolbar& toolbar : kToolbars)
        if (toolbar.name == name) return &toolbar;
    return nullptr;
}

std::span<const Menu> menus() {
    return kMenus;
}

// Being in the command table is not enough to be found here: "ID_Open" is a known command, yet
// gives nullptr because it opens no menu.
const Menu* findMenu(std::string_view id) {
    for (const Menu& menu : kMenus)
        if (menu.id == id) return &menu;
    return nullptr;
}

// The switch names each kind and has no default, so a compiler that warns of unhandled enumerators
// points here when a kind is added. ID_View counts as clickable because its kind is Button,
// whatever its dropDown holds.
bool runsOnClick(const Command& command) {
    switch (command.kind) {
        case CommandKind::Button:
        case CommandKind::Check:
        case CommandKind::Exclusive:
            return true;
        case CommandKind::Menu:
        case CommandKind::Popup:
        case CommandKind::Combo:
        case CommandKind::EditableCombo:
            return false;
    }
    // Reached only by a value that is no enumerator of CommandKind; it counts as not clickable.
    return false;
}

// Tests the one rule named in the row against the snapshot; the tool's kind and check mark play no
// part. ID_Out, for example, is disabled as soon as atDesktop is true, even with a folder shown.
bool isEnabled(const Command& command, const CommandState& state) {
    switch (command.enabled) {
        case EnableRule::Always:
            return true;
        case EnableRule::FolderShown:
            return state.folderShown;
        case EnableRule::Selection:
            return state.selectedItems > 0;
        case EnableRule::Clipboard:
            // Files to paste are not enough: there must also be a folder to receive them.
            return state.clipboardHasFiles && state.folderShown;
        case EnableRule::DetailView:
            return state.view == ListView::Detail;
        case EnableRule::PlayerKnown:
            return state.playerPathKnown;
        case EnableRule::PlayableItem:
            return state.playableItemClicked;
        case EnableRule::AboveDesktop:
            return state.folderShown && !state.atDesktop;
    }
    // A value outside the enumerators leaves the tool enabled, the opposite of the fallback in
    // runsOnClick().
    return true;
}

// Callers must keep two answers apart: nullopt means that the tool has no check mark at all, false
// that its mark is off. The result does not depend on isEnabled(): in a default CommandState
// ID_Grid is checked yet disabled, because gridLines is true while the view is Icon.
std::optional<bool> isChecked(const Command& command, const CommandState& state) {
    if (command.kind == CommandKind::Check) {
        switch (command.toggle) {
            case Toggle::Banner:
                return state.bannerShown;
            case Toggle::Tree:
                return state.treeShown;
            case Toggle::Editor:
                return state.editorShown;
            case Toggle::Grid:
                return state.gridLines;
            case Toggle::None:
                // A Check row without a toggle still counts as a tool with a mark, hence false and
                // not nullopt.
                return false;
        }
    }
    if (command.kind == CommandKind::Exclusive) {
        switch (command.group) {
            case Group::View:
                // One state value drives the whole group, so a single row matches as long as the
                // rows' values differ. With the view Detail, number 3, ID_Detail is checked and
                // ID_List, with 2, is not.
                return static_cast<int>(state.view) == command.groupValue;
            case Group::Sort:
                return static_cast<int>(state.sortColumn) == command.groupValue;
            case Group::Language:
                // The language is kept as a bool and mapped to the rows' values: true gives 1 and
                // checks ID_English, false gives 0 and checks ID_Russian.
                return (state.english ? 1 : 0) == command.groupValue;
            case Group::None:
                return false;
        }
    }
    return std::nullopt;
}

// Each case returns the following view and Detail closes the circle, so four steps lead back to
// the starting view.
ListView nextView(ListView view) {
    switch (view) {
        case ListView::Icon:
            return ListView::SmallIcon;
        case ListView::SmallIcon:
            return ListView::List;
        case ListView::List:
            return ListView::Detail;
        case ListView::Detail:
            return ListView::Icon;
    }
    return ListView::Icon;
}

// Two spellings are tested and nothing is converted: "song.mp3" and "song.MP3" pass, "song.Mp3"
// and an empty text do not. The answer for the item clicked last feeds playableItemClicked, which
// enables ID_Play.
bool isPlayableItem(std::string_view itemText) {
    return itemText.ends_with("MP3") || itemText.ends_with("mp3");
}

// Over an item the selection is kept, so the tools of its pop-up still have something to act on;
// over the empty area either button clears it. A right release on an item gives {false,
// "ID_Item_Right"}, a left one on the empty area {true, ""}. The popup views a string literal and
// so outlives the call.
ListMouseUp listMouseUp(bool rightButton, bool overItem) {
    if (overItem) return {false, rightButton ? "ID_Item_Right" : ""};
    return {true, rightButton ? "ID_mnu_Right" : ""};
}

std::filesystem::path helpFilePath(const std::filesystem::path& programFolder) {
    return extras::helpPagePath(programFolder);
}

}  // namespace tsm::mainwindow
