#pragma once
// The folder tree's logic: its nodes, their keys, texts and images, the lazy reading one level
// ahead of what is open, the path walk of SetSelectedFolder and FolderUp. The tree widget `tr`
// shows these nodes and tells the model what the user does; the model tells the widget, through
// a TreeView, what it adds, expands, collapses and selects.
//
// Nodes: the single root "Desktop" (text "Рабочий стол" in both languages, image "desktop"); below
// it one node per volume (keyed by its path with a final "/", text from getLabel, image the drive
// type key); below those the folders (key FolderKeys::key, text the folder's own name, images
// "folder" and "efolder", or the node's key for both when the folder holds a "desktop.ini"). Keys
// are unique: a folder whose key is already a node (a volume met again inside "/", say) is not
// added a second time.
//
// Remote, removable and CD volumes are never read while the tree is built; they are read once the
// user opens one (clicks it, expands it, or a folder inside it is selected), and from then on
// like any other until the tree is built again.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FolderKeys.h"
#include "Ico.h"
#include "Volumes.h"
#include "base/Result.h"

namespace tsm::browser {

inline constexpr std::string_view kDesktopText = "Рабочий стол";
// Shown when SetSelectedFolder cannot reach a folder, with the critical-error icon and the
// error's description as the title; the same text in both languages.
inline constexpr std::string_view kCannotSelectFolder = "Невозможно выбрать папку.";

// Adds the subfolders of `folder` to ListSubDir (kept in the order of their paths without regard
// to letter case): every folder that is not hidden (its name starts with a dot) and not a
// symbolic link. True when ListSubDir holds at least one entry afterwards. A folder that cannot
// be read adds nothing and leaves what ListSubDir held.
bool HasSubDir(const std::filesystem::path& folder, std::vector<std::filesystem::path>& ListSubDir);

using NodeId = std::size_t;
inline constexpr NodeId kNoNode = static_cast<NodeId>(-1);

struct TreeNode {
    std::string key;
    std::string text;            // valid UTF-8
    std::string image;           // image key
    std::string selectedImage;   // image key when selected; empty: the image
    std::filesystem::path path;  // the real folder (DesktopPath for the Desktop)
    NodeId parent = kNoNode;
    std::vector<NodeId> children;
    bool expanded = false;
    bool isVolume = false;
    bool readOnOpen = false;  // a volume read only once the user opens it
    bool read = false;        // its folder was read at least once
    bool removed = false;     // taken out of the tree; its id is not used again
    Ico::IconSource ownIcon;  // for a folder with "desktop.ini": how to draw its own image
};

// What the window does when the model changes the tree. Calls come in order: a node is added
// after its parent, so the widget can make its item at once.
class TreeView {
public:
    virtual ~TreeView() = default;
    // Added at its place among its parent's children (the last one, but for refreshChildren).
    virtual void nodeAdded(NodeId /*node*/) {}
    // Taken out of the tree with everything below it (refreshChildren).
    virtual void nodeRemoved(NodeId /*node*/) {}
    virtual void nodeExpanded(NodeId /*node*/, bool /*expanded*/) {}
    // Selected by the program (not by a click): make it current and scroll to it.
    virtual void nodeSelected(NodeId /*node*/) {}
    // Emptied by FillTree before the new nodes come.
    virtual void cleared() {}
};

class FolderTree {
public:
    // `keys` must outlive the tree; it may be given new volumes before each FillTree.
    explicit FolderTree(const FolderKeys& keys, TreeView* view = nullptr);

    void setView(TreeView* view) { m_view = view; }

    // Empties the tree and adds the Desktop node and a node per volume. The Desktop is not
    // expanded: the window does that next (setExpanded(root(), true)), which reads one level of
    // every volume that is not read on open.
    void FillTree(const std::vector<Volume>& volumes, std::string_view removableDefaultLabel = {});

    NodeId root() const { return 0; }
    std::size_t size() const { return m_nodes.size(); }
    const TreeNode& node(NodeId id) const { return m_nodes[id]; }
    // The node of a key, exactly (letter case counts); kNoNode when there is none.
    NodeId find(std::string_view key) const;
    NodeId selected() const { return m_selected; }
    // Whether the widget shows an expand mark: the node has children, or it is a volume not yet
    // read. Ask again after expand().
    bool mayHaveChildren(NodeId id) const;

    // Adds the node's subfolders as its children, unless it has children already or is a volume
    // not yet opened. Gives the nodes added.
    std::vector<NodeId> AddSubNode(NodeId id);

    // The node's folder holds these subfolders now (HasSubDir's order; ScanFolder gives them): a
    // child whose folder is no longer among them goes with everything below it, one new is
    // added at its place, read one level ahead when the node is expanded; the others stay as
    // they are, expanded or not. Nothing for a node whose folder was never read (it is read
    // when opened). A selected node that goes leaves this one selected.
    void refreshChildren(NodeId id, const std::vector<std::filesystem::path>& subfolders);

    // The user expanded the node in the widget: reads the level below each of its children (and
    // first the node's own folder when it is a volume not yet read). Nothing when the model
    // already holds it expanded.
    void expand(NodeId id);
    // The user collapsed the node in the widget.
    void collapse(NodeId id);
    // The program expands or collapses a node; an expansion reads as expand() does. Tells the
    // view.
    void setExpanded(NodeId id, bool expanded);

    // The user clicked the node: it becomes the selected one, a volume read on open counts as
    // opened. Gives the current folder: the node's key ("Desktop" for the root).
    std::string click(NodeId id);

    // Opens the tree down to a folder key and selects that node: "Desktop" (or any text without a
    // "/") selects the root; otherwise the walk starts at the volume whose key is the longest
    // start of the path and goes down one folder at a time, expanding each node that has
    // children. Fails (description "<first key not found>: <reason>") when a step names no node;
    // the nodes expanded so far stay so. A key without its final "/" is taken as with it.
    Result<NodeId> SetSelectedFolder(std::string_view folderKey);

    // The ID_Out command: collapses the selected node and selects its parent; from a volume or
    // the Desktop, the Desktop. Gives the key of the folder to show ("Desktop" for the Desktop),
    // "" when nothing is selected.
    Result<std::string> FolderUp();

private:
    // Adds a node as its parent's child at `position` (the end when past it).
    NodeId add(TreeNode node, std::size_t position = static_cast<std::size_t>(-1));
    // The node of a subfolder of `parent` whose key is `key`, not yet added.
    TreeNode folderNode(std::string key, std::filesystem::path folder, NodeId parent) const;
    // Takes a node and everything below it out of the index and its parent's children.
    void remove(NodeId id);
    bool mayRead(const TreeNode& n) const { return !n.readOnOpen || n.read || m_opened == n.key; }
    void select(NodeId id);
    void expandChildren(NodeId id);

    const FolderKeys& m_keys;
    TreeView* m_view;
    std::vector<TreeNode> m_nodes;
    std::unordered_map<std::string, NodeId> m_index;
    NodeId m_selected = kNoNode;
    std::string m_opened;  // the key of the volume the user clicked last, when read on open
};

}  // namespace tsm::browser
