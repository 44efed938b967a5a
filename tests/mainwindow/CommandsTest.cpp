// The command table as the window builds its menus and toolbars from it, the enabling rules and
// check marks over the window's state, and the dispatcher that routes tool clicks by ID.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mainwindow/CommandDispatcher.h"
#include "mainwindow/Commands.h"

namespace tsm::mainwindow {
namespace {

// Copies a menu's entries into a vector, so that a test can compare them, order and separators
// included, with a literal list. An unknown menu gives an empty vector, so it shows up as a failed
// comparison and not as a null dereference.
std::vector<std::string_view> childrenOf(std::string_view menu) {
    const Menu* found = findMenu(menu);
    if (found == nullptr) return {};
    return {found->children.begin(), found->children.end()};
}

TEST(CommandTable, EveryToolIsKnownOnceAndEveryPlaceNamesAKnownTool) {
    std::set<std::string_view> ids;
    for (const Command& command : commands()) {
        EXPECT_TRUE(command.id.starts_with("ID_")) << command.id;
        // insert returns false in second when the ID is already in the set; that is how a
        // duplicate row of the table is caught.
        EXPECT_TRUE(ids.insert(command.id).second) << command.id << " twice";
        // Holds in both directions: a tool of these two kinds needs a menu under its own ID, and a
        // tool of another kind must not have one. A menu that hangs off such a tool is named by
        // dropDown instead.
        const bool opensMenu =
            command.kind == CommandKind::Menu || command.kind == CommandKind::Popup;
        EXPECT_EQ(findMenu(command.id) != nullptr, opensMenu) << command.id;
        if (!command.dropDown.empty()) {
            EXPECT_NE(findMenu(command.dropDown), nullptr);
        }
    }

    // Every tool stands somewhere: on a toolbar, in a menu, or it is a pop-up of the list.
    std::set<std::string_view> placed = {"ID_mnu_Right", "ID_Item_Right"};
    for (const Toolbar& toolbar : toolbars())
        for (std::string_view tool : toolbar.tools) {
            EXPECT_NE(findCommand(tool), nullptr) << toolbar.name << ": " << tool;
            placed.insert(tool);
        }
    for (const Menu& menu : menus())
        for (std::string_view child : menu.children) {
            // Skipped before the lookup: a separator is an entry without a command, and it may
            // occur several times in one menu, as in ID_Item_Right.
            if (child == Separator) continue;
            EXPECT_NE(findCommand(child), nullptr) << menu.id << ": " << child;
            EXPECT_NE(child, menu.id);
            placed.insert(child);
        }
    // Equal sets prove both directions: a tool placed nowhere would be in ids alone, and a placed
    // name without a command in placed alone. A tool that stands both on a toolbar and in a menu
    // counts once.
    EXPECT_EQ(placed, ids);

    EXPECT_EQ(findCommand("id_rename"), nullptr);  // letter case counts
    EXPECT_EQ(findToolbar("Menu")->tools.size(), 4u);
}

TEST(CommandTable, ThePopUpOverAnItemHoldsCutCopyDeleteAndTheTagCommands) {
    EXPECT_EQ(childrenOf("ID_Item_Right"),
              (std::vector<std::string_view>{"ID_Cut", "ID_Copy", Separator, "ID_Del", Separator,
                                             "ID_FixEncoding", "ID_TagsFromNames"}));
}

TEST(CommandTable, ThePreviewStandsBesideRenameAndTheServiceMenuHoldsItAndTheUndo) {
    const std::span<const std::string_view> standart = findToolbar("Standart")->tools;
    // ASSERT rather than EXPECT: with fewer tools the test must end here, because the indexing
    // below would read past the end of the span.
    ASSERT_EQ(standart.size(), 5u);
    EXPECT_EQ(standart[3], "ID_PreviewRename");
    EXPECT_EQ(standart[4], "ID_Rename");
    EXPECT_EQ(childrenOf("ID_Service"),
              (std::vector<std::string_view>{"ID_Options", "ID_Lang", Separator, "ID_PreviewRename",
                                             "ID_UndoRename", Separator, "ID_FixEncoding",
                                             "ID_TagsFromNames", "ID_Help"}));
    // Undo needs no folder on show, unlike ID_Rename and ID_PreviewRename beside it, which are
    // disabled in that state.
    EXPECT_TRUE(isEnabled(*findCommand("ID_UndoRename"), CommandState{.folderShown = false}));
}

TEST(CommandTable, ExclusiveGroupsHaveOneMemberPerValueAndCheckExactlyOne) {
    std::map<Group, std::set<int>> values;
    for (const Command& command : commands()) {
        // Kind and group must agree both ways: an exclusive tool without a group could not be
        // matched to a value, and a group on a tool of another kind is refused as well. The next
        // check ties Check tools to their toggle in the same way.
        EXPECT_EQ(command.kind == CommandKind::Exclusive, command.group != Group::None)
            << command.id;
        EXPECT_EQ(command.kind == CommandKind::Check, command.toggle != Toggle::None) << command.id;
        if (command.group != Group::None) {
            // Two tools with one value in one group would be checked at the same time, which the
            // count of marks further down relies on not happening.
            EXPECT_TRUE(values[command.group].insert(command.groupValue).second) << command.id;
        }
    }
    // These are the numbers that the loops below cast to ListView and SortColumn, so a view or
    // sort column added to the table has to be added to both places.
    EXPECT_EQ(values[Group::View], (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(values[Group::Sort], (std::set<int>{1, 2, 3}));

    // Runs through all 4 x 3 x 2 = 24 combinations, which also shows that the choice in one group
    // does not disturb the marks of another.
    for (int view = 0; view < 4; ++view)
        for (int sort = 1; sort <= 3; ++sort)
            for (bool english : {false, true}) {
                CommandState state;
                state.view = static_cast<ListView>(view);
                state.sortColumn = static_cast<SortColumn>(sort);
                state.english = english;
                std::map<Group, int> checked;
                // The group test must come first: isChecked gives nullopt for a tool without a
                // mark, and value() would then throw. For a grouped tool that throw is wanted,
                // since such a tool must always have a mark.
                for (const Command& command : commands())
                    if (command.group != Group::None && isChecked(command, state).value())
                        ++checked[command.group];
                // A group with nothing checked would have no entry in the map and one with two
                // marks would count 2; either makes the maps differ.
                EXPECT_EQ(checked, (std::map<Group, int>{
                                       {Group::View, 1}, {Group::Sort, 1}, {Group::Language, 1}}))
                    << view << " " << sort << " " << english;
            }
}

TEST(CommandTable, CheckButtonsShowTheirPanesAndPlainToolsHaveNoMark) {
    CommandState state;
    // Neighbouring flags get opposite values, so a tool that read the flag of the pane next to it
    // would give the wrong mark.
    state.bannerShown = false;
    state.treeShown = true;
    state.editorShown = false;
    state.gridLines = true;
    // An empty optional is not equal to false, so this tells a button that is up from a tool that
    // has no mark at all.
    EXPECT_EQ(isChecked(*findCommand("ID_Ad"), state), false);
    EXPECT_EQ(isChecked(*findCommand("ID_Tree"), state), true);
    EXPECT_EQ(isChecked(*findCommand("ID_Editor"), state), false);
    EXPECT_EQ(isChecked(*findCommand("ID_Grid"), state), true);
    EXPECT_EQ(isChecked(*findCommand("ID_Rename"), state), std::nullopt);
    EXPECT_EQ(isChecked(*findCommand("ID_File"), state), std::nullopt);
}

// The tools whose enabled state depends on the window; every other one is always enabled.
const std::vector<std::string_view> kConditional = {
    "ID_Open", "ID_New_Folder", "ID_Copy",          "ID_Cut",         "ID_Paste",
    "ID_Del",  "ID_Grid",       "ID_AddAll",        "ID_AddList",     "ID_Play",
    "ID_Out",  "ID_Rename",     "ID_PreviewRename", "ID_FixEncoding", "ID_TagsFromNames"};

TEST(CommandTable, EnablingRulesFollowTheWindowsState) {
    struct Row {
        const char* name;
        CommandState state;
        std::set<std::string_view> enabled;  // of kConditional
    };
    // Each state below copies an earlier one and changes a single field, so the difference between
    // two rows is the effect of that field.
    CommandState idle;  // a folder shown, nothing selected, nothing cut or copied, no player
    CommandState details = idle;
    details.view = ListView::Detail;
    CommandState selected = idle;
    selected.selectedItems = 2;
    CommandState clipboard = idle;
    clipboard.clipboardHasFiles = true;
    CommandState player = idle;
    player.playerPathKnown = true;
    CommandState playable = player;
    playable.playableItemClicked = true;
    CommandState desktop = idle;
    desktop.atDesktop = true;
    // Starts from the state with files on the clipboard, so that paste being disabled is due to
    // the missing folder and not to an empty clipboard.
    CommandState noFolder = clipboard;
    noFolder.folderShown = false;

    // Rename, its preview, the fix of the text encoding and tags from file names work on the
    // folder shown.
    const Row rows[] = {
        {"icon view: no grid, no paste, no player",
         idle,
         {"ID_New_Folder", "ID_Out", "ID_Rename", "ID_PreviewRename", "ID_FixEncoding",
          "ID_TagsFromNames"}},
        {"details view: grid",
         details,
         {"ID_New_Folder", "ID_Grid", "ID_Out", "ID_Rename", "ID_PreviewRename", "ID_FixEncoding",
          "ID_TagsFromNames"}},
        {"a selection: open, cut, copy, delete",
         selected,
         {"ID_Open", "ID_New_Folder", "ID_Copy", "ID_Cut", "ID_Del", "ID_Out", "ID_Rename",
          "ID_PreviewRename", "ID_FixEncoding", "ID_TagsFromNames"}},
        {"files cut or copied: paste",
         clipboard,
         {"ID_New_Folder", "ID_Paste", "ID_Out", "ID_Rename", "ID_PreviewRename", "ID_FixEncoding",
          "ID_TagsFromNames"}},
        {"a player path: play and enqueue the folder",
         player,
         {"ID_New_Folder", "ID_AddAll", "ID_AddList", "ID_Out", "ID_Rename", "ID_PreviewRename",
          "ID_FixEncoding", "ID_TagsFromNames"}},
        {"an MP3 file clicked: play",
         playable,
         {"ID_New_Folder", "ID_AddAll", "ID_AddList", "ID_Play", "ID_Out", "ID_Rename",
          "ID_PreviewRename", "ID_FixEncoding", "ID_TagsFromNames"}},
        {"the desktop: nothing above it",
         desktop,
         {"ID_New_Folder", "ID_Rename", "ID_PreviewRename", "ID_FixEncoding", "ID_TagsFromNames"}},
        {"no folder: nowhere to paste, make or rename", noFolder, {}},
    };
    // Checks all 15 conditional tools in each of the 8 states, so a tool absent from a row's set
    // must be disabled there. With two items selected, for example, ID_Copy must be enabled and
    // ID_Paste must not.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (std::string_view id : kConditional)
            EXPECT_EQ(isEnabled(*findCommand(id), row.state), row.enabled.contains(id)) << id;
    }
    // The rest are tried in the state that disables every conditional tool. A new tool that is
    // disabled there fails here until it is added to kConditional and to the rows.
    for (const Command& command : commands()) {
        if (std::find(kConditional.begin(), kConditional.end(), command.id) == kConditional.end()) {
            EXPECT_TRUE(isEnabled(command, noFolder)) << command.id;
        }
    }
}

TEST(CommandTable, ViewStepsThroughTheFourViewsBackToWhereItStarted) {
    ListView view = ListView::Detail;
    std::vector<ListView> seen;
    // The assignment both steps the view and yields the value stored, so the list holds the view
    // after each press; the fourth is Detail again, which closes the circle.
    for (int press = 0; press < 4; ++press) seen.push_back(view = nextView(view));
    EXPECT_EQ(seen, (std::vector<ListView>{ListView::Icon, ListView::SmallIcon, ListView::List,
                                           ListView::Detail}));
}

// The rows pin the rule to the last three characters, all lower or all upper case: "song.Mp3"
// mixes cases and fails, while a bare "mp3" passes, since no dot is asked for.
TEST(CommandTable, PlayableItemsEndInMp3InOneLetterCase) {
    const struct {
        const char* text;
        bool playable;
    } rows[] = {
        {"song.mp3", true}, {"SONG.MP3", true}, {"song.Mp3", false}, {"song.mp3.txt", false},
        {"mp3", true},      {"p3", false},      {"", false}};
    for (const auto& row : rows) EXPECT_EQ(isPlayableItem(row.text), row.playable) << row.text;
}

TEST(CommandTable, MouseUpOverTheListPicksThePopUpAndClearsTheSelectionOverNoItem) {
    const struct {
        bool right, overItem, clear;
        std::string_view popup;
    } rows[] = {{true, true, false, "ID_Item_Right"},
                {true, false, true, "ID_mnu_Right"},
                {false, false, true, ""},
                {false, true, false, ""}};
    for (const auto& row : rows) {
        // The two flags print as digits: "10" is the right button released over no item.
        SCOPED_TRACE(std::to_string(row.right) + std::to_string(row.overItem));
        const ListMouseUp up = listMouseUp(row.right, row.overItem);
        EXPECT_EQ(up.clearSelection, row.clear);
        EXPECT_EQ(up.popup, row.popup);
    }
}

TEST(CommandDispatcher, RoutesEveryClickableToolByItsIdAndIgnoresTheRest) {
    CommandDispatcher dispatcher;
    std::vector<std::string> ran;
    for (const Command& command : commands()) {
        const std::string id(command.id);
        // The handler keeps its own copy of the ID because it runs in the later loop, when this
        // one is gone. setHandler must accept exactly the tools that run on a click, and its
        // result says which.
        EXPECT_EQ(dispatcher.setHandler(id, [&ran, id] { ran.push_back(id); }),
                  runsOnClick(command))
            << id;
    }
    EXPECT_TRUE(dispatcher.commandsWithoutHandler().empty());
    EXPECT_FALSE(dispatcher.setHandler("ID_Nothing", [] {}));

    for (const Command& command : commands()) {
        ran.clear();
        // The length is passed along because a string_view need not end in a null character.
        const bool dispatched = dispatcher.dispatch(
            QString::fromUtf8(command.id.data(), static_cast<qsizetype>(command.id.size())));
        EXPECT_EQ(dispatched, runsOnClick(command)) << command.id;
        EXPECT_EQ(ran, dispatched ? std::vector<std::string>{std::string(command.id)}
                                  : std::vector<std::string>{});
    }
    // Menus, pop-ups, mask boxes and unknown IDs run nothing.
    for (const char* id : {"ID_File", "ID_mnu_Right", "ID_Part1", "ID_Part5", "id_rename", ""}) {
        ran.clear();
        EXPECT_FALSE(dispatcher.dispatch(QString::fromUtf8(id))) << id;
        EXPECT_TRUE(ran.empty()) << id;
    }
}

TEST(CommandDispatcher, OnlyThePaneSwitchesLayTheWindowOutAfterTheirHandler) {
    CommandDispatcher dispatcher;
    std::vector<std::string> events;
    // A lambda connected without a context object is called directly while the signal is emitted,
    // so the events stand in the true order of handler and layout.
    QObject::connect(&dispatcher, &CommandDispatcher::layoutRequested,
                     [&events] { events.push_back("layout"); });
    std::set<std::string> relayouts;
    for (const Command& command : commands()) {
        if (!runsOnClick(command)) continue;
        const std::string id(command.id);
        dispatcher.setHandler(id, [&events, id] { events.push_back(id); });
        events.clear();
        dispatcher.dispatch(QString::fromStdString(id));
        // Two events must be the handler and then the layout; any other number goes to the else
        // branch, where only the tool's own ID passes. A layout before the handler would therefore
        // fail.
        if (events.size() == 2) {
            EXPECT_EQ(events[1], "layout") << id;
            relayouts.insert(id);
        } else {
            EXPECT_EQ(events, std::vector<std::string>{id});
        }
    }
    EXPECT_EQ(relayouts, (std::set<std::string>{"ID_Ad", "ID_Tree", "ID_Editor"}));

    // Without a handler a pane switch still lays the window out.
    CommandDispatcher bare;
    int layouts = 0;
    QObject::connect(&bare, &CommandDispatcher::layoutRequested, [&layouts] { ++layouts; });
    // The result tells whether a handler ran, not whether the ID is known: it is false here
    // although the layout signal is still sent.
    EXPECT_FALSE(bare.dispatch(QStringLiteral("ID_Tree")));
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(
        bare.commandsWithoutHandler().size(),
        static_cast<std::size_t>(std::count_if(commands().begin(), commands().end(),
                                               [](const Command& c) { return runsOnClick(c); })));
}

TEST(CommandDispatcher, AHandlerMayReplaceItselfOrDestroyTheDispatcher) {
    auto dispatcher = std::make_unique<CommandDispatcher>();
    int first = 0, second = 0;
    // The handler is replaced while it is still running, so dispatch has to keep the running one
    // alive until it returns. The new handler takes effect from the next click: after two clicks
    // each counter is 1.
    dispatcher->setHandler("ID_Refresh", [&] {
        ++first;
        dispatcher->setHandler("ID_Refresh", [&second] { ++second; });
    });
    EXPECT_TRUE(dispatcher->dispatch(QStringLiteral("ID_Refresh")));
    EXPECT_TRUE(dispatcher->dispatch(QStringLiteral("ID_Refresh")));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // A pane switch is the harder case, since dispatch would normally request a layout after the
    // handler. It must notice that the dispatcher is gone, touch none of its members and still
    // return true.
    dispatcher->setHandler("ID_Editor", [&dispatcher] { dispatcher.reset(); });
    EXPECT_TRUE(dispatcher->dispatch(QStringLiteral("ID_Editor")));
    EXPECT_EQ(dispatcher, nullptr);
}

}  // namespace
}  // namespace tsm::mainwindow
