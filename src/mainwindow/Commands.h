#pragma once
// The command table of the main window: every tool of the menu bar, the toolbars, the menus and
// the pop-up menus, as data. The window walks it to make one QAction per tool, whose object name
// is the tool's ID ("ID_Rename"); a tool that stands in several places is the same action in
// each. A menu tool becomes a QMenu whose menuAction() carries the ID. IDs are compared exactly,
// letter case included.
//
// Enabled and checked states are functions of CommandState, a plain snapshot of what the window
// shows; the window evaluates them for every tool whenever that state changes and before a menu
// or pop-up opens.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "mainwindow/Captions.h"

namespace tsm::mainwindow {

enum class CommandKind {
    Button,         // a plain button or menu entry
    Check,          // keeps a check mark, flipped on each click
    Exclusive,      // member of an exclusive group: exactly one member checked
    Menu,           // opens its child tools (a menu of the menu bar or a submenu)
    Popup,          // a pop-up menu of the file list, opened by the window itself
    Combo,          // a list box of the mask bar
    EditableCombo,  // the mask bar's separator box, whose text can also be typed
};

enum class Group { None, View, Sort, Language };

// What a check button shows.
enum class Toggle { None, Banner, Tree, Editor, Grid };

// The file list's view modes, as [Start] View stores them.
enum class ListView { Icon = 0, SmallIcon = 1, List = 2, Detail = 3 };
// The list's sort columns, 1-based as the list numbers them.
enum class SortColumn { Name = 1, Size = 2, Type = 3 };

// When a tool is enabled.
enum class EnableRule {
    Always,
    FolderShown,   // the list shows a folder
    Selection,     // at least one item of the list is selected
    Clipboard,     // the internal clipboard holds files and the list shows a folder
    DetailView,    // the list shows details (grid lines show only there)
    PlayerKnown,   // the player's path is known
    PlayableItem,  // the item clicked last in the list is an MP3 file
    AboveDesktop,  // the current folder has a parent: it is not the desktop
};

// A keyboard shortcut works in the whole window, or only while the file list has the focus (so
// that Delete or Ctrl+C in a text box of the tag editor acts on the text).
enum class ShortcutScope { Window, FileList };

struct Command {
    std::string_view id;
    CommandKind kind = CommandKind::Button;
    Text caption;                     // empty for a picture button, a pop-up or a mask box
    Text toolTip;                     // empty: the caption serves
    std::string_view picture;         // key of the window's picture list, "" for none
    std::string_view checkedPicture;  // picture of the checked state, "" for none
    std::string_view themeIcon;       // freedesktop icon name, preferred to `picture` when found
    std::string_view shortcut;        // in QKeySequence's portable text, "" for none
    ShortcutScope shortcutScope = ShortcutScope::Window;
    Group group = Group::None;     // Exclusive: its group,
    int groupValue = 0;            // and the value of the group's state that checks it
    Toggle toggle = Toggle::None;  // Check: the state it shows
    EnableRule enabled = EnableRule::Always;
    std::string_view dropDown;  // the menu that the tool's drop-down part opens, "" for none
    bool relayout = false;      // once it ran, the window is laid out anew
};

// A separator line in a menu's list of children.
inline constexpr std::string_view Separator = "-";

struct Menu {
    std::string_view id;
    std::span<const std::string_view> children;  // tool IDs and Separator, in order
};

// A toolbar of the window; "Menu" is the menu bar. Its name is its object name.
struct Toolbar {
    std::string_view name;
    Text title;  // shown where the desktop lists the toolbars
    std::span<const std::string_view> tools;
};

// Every command, each ID once.
std::span<const Command> commands();
const Command* findCommand(std::string_view id);

// "Menu", "Standart", "Mask", "Winamp", in this order.
std::span<const Toolbar> toolbars();
const Toolbar* findToolbar(std::string_view name);

// Every tool of kind Menu or Popup with its children.
std::span<const Menu> menus();
const Menu* findMenu(std::string_view id);

// Whether a click on the tool runs a command: false for menus, pop-ups and mask boxes.
bool runsOnClick(const Command& command);

// What the enabling rules and check marks look at.
struct CommandState {
    bool folderShown = true;           // a folder is current (always, once start-up has run)
    bool atDesktop = false;            // the current folder is the desktop, the tree's root
    int selectedItems = 0;             // selected items of the file list
    bool clipboardHasFiles = false;    // the internal clipboard is not empty
    bool playerPathKnown = false;      // the player's program path is known
    bool playableItemClicked = false;  // isPlayableItem() of the item clicked last
    ListView view = ListView::Icon;
    bool gridLines = true;
    SortColumn sortColumn = SortColumn::Name;  // the column sorted last; files come by name
    bool bannerShown = true;
    bool treeShown = true;
    bool editorShown = true;
    bool english = false;  // the interface language is English
};

bool isEnabled(const Command& command, const CommandState& state);
// The check mark of a Check or Exclusive tool; nullopt for a tool without one.
std::optional<bool> isChecked(const Command& command, const CommandState& state);

// The next view of ID_View: large icons, small icons, list, details, then large icons again.
ListView nextView(ListView view);

// Whether a list item's text names a file the player takes: it ends in exactly "MP3" or "mp3".
bool isPlayableItem(std::string_view itemText);

// What a released mouse button over the file list does: clear the list's selection (over no
// item), and which pop-up menu to open ("" for none). With a right button the pop-up over an
// item is ID_Item_Right, over the empty area ID_mnu_Right.
struct ListMouseUp {
    bool clearSelection = false;
    std::string_view popup;
};
ListMouseUp listMouseUp(bool rightButton, bool overItem);

// The product's addresses, opened by ID_HomePage and ID_Mail.
inline constexpr std::string_view HomePageAddress = "https://tunesmith.invalid/";
inline constexpr std::string_view MailAddress = "mailto:author@tunesmith.invalid";

// The help page that ID_Help opens: "help.htm" beside the program, or where the install put it.
std::filesystem::path helpFilePath(const std::filesystem::path& programFolder);

}  // namespace tsm::mainwindow
