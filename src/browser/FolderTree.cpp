/*
 * Keeps the folder tree as a vector of nodes whose index is their id, with a map from key to id
 * beside it. FillTree must run first: it puts in the desktop and the volumes, and deeper folders
 * are added as nodes are opened. Expanding a node reads the subfolders of its children, one level
 * ahead, so that mayHaveChildren can answer for each child shown. Removed nodes keep their slot,
 * marked, so other ids stay valid until the next FillTree. Where there is a view, it is told of
 * additions, removals, selections and expansions made here, but expand, collapse and click change
 * the state without telling it.
 */
#include "FolderTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "base/FileSystem.h"
#include "base/Unicode.h"
#include "rename/RenameFiles.h"

namespace tsm::browser {

namespace fs = std::filesystem;

namespace {

// Paths in the order of a sorted list box: without regard to letter case, then by their bytes.
void sortPaths(std::vector<fs::path>& paths) {
    // Each path is folded once, not at every comparison. The added slash takes part in the order:
    // "Rock 2/" comes before "Rock/", because a space sorts before "/".
    std::vector<std::pair<std::u32string, std::size_t>> keys;
    keys.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        keys.emplace_back(unicode::foldCase(paths[i].native() + "/"), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return paths[a.second].native() < paths[b.second].native();
    });
    std::vector<fs::path> sorted;
    sorted.reserve(paths.size());
    // Moved only now, since the comparison above still reads the paths.
    for (const auto& k : keys) sorted.push_back(std::move(paths[k.second]));
    paths = std::move(sorted);
}

Error noNode(const std::string& key) {
    return Error{ENOENT, displayText(key) + ": " + systemMessage(ENOENT)};
}

}  // namespace

// Appends to the caller's list and sorts the whole of it. The result tells whether that list holds
// anything, so entries passed in count too.
bool HasSubDir(const fs::path& folder, std::vector<fs::path>& ListSubDir) {
    std::vector<fs::path> found = rename::subfolders(folder);
    if (!found.empty()) {
        ListSubDir.insert(ListSubDir.end(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.end()));
        sortPaths(ListSubDir);
    }
    return !ListSubDir.empty();
}

FolderTree::FolderTree(const FolderKeys& keys, TreeView* view) : m_keys(keys), m_view(view) {}

// The parent's child list is changed before push_back, which may move every node and leave the
// reference dangling. A position past the end appends. The view is called last, when the id can
// already be looked up. An existing key is not replaced in the index, so callers check for it
// first.
NodeId FolderTree::add(TreeNode node, std::size_t position) {
    const NodeId id = m_nodes.size();
    m_index.emplace(node.key, id);
    if (node.parent != kNoNode) {
        std::vector<NodeId>& siblings = m_nodes[node.parent].children;
        siblings.insert(
            siblings.begin() + static_cast<std::ptrdiff_t>(std::min(position, siblings.size())),
            id);
    }
    m_nodes.push_back(std::move(node));
    if (m_view) m_view->nodeAdded(id);
    return id;
}

TreeNode FolderTree::folderNode(std::string key, fs::path folder, NodeId parent) const {
    TreeNode n;
    n.key = std::move(key);
    n.text = displayText(folder.filename().native());
    if (Ico::hasDesktopIni(folder)) {
        n.image = n.selectedImage = n.key;
        n.ownIcon = Ico::folderIcon(folder);
    } else {
        n.image = std::string(Ico::kFolder);
        n.selectedImage = std::string(Ico::kOpenFolder);
    }
    n.path = std::move(folder);
    n.parent = parent;
    return n;
}

// Needs a node with a parent, so never the root. The view hears once for the whole subtree, while
// it is still linked. A selection inside the subtree becomes kNoNode without a view call;
// refreshChildren then moves it to the parent.
void FolderTree::remove(NodeId id) {
    if (m_view) m_view->nodeRemoved(id);
    std::vector<NodeId>& siblings = m_nodes[m_nodes[id].parent].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
    std::vector<NodeId> below{id};
    while (!below.empty()) {
        const NodeId n = below.back();
        below.pop_back();
        TreeNode& node = m_nodes[n];
        if (const auto found = m_index.find(node.key); found != m_index.end() && found->second == n)
            m_index.erase(found);
        if (m_selected == n) m_selected = kNoNode;
        node.removed = true;
        below.insert(below.end(), node.children.begin(), node.children.end());
        node.children.clear();
    }
}

void FolderTree::refreshChildren(NodeId id, const std::vector<fs::path>& subfolders) {
    // A node not read yet needs no refresh: AddSubNode will list it when its turn comes.
    if (id >= m_nodes.size() || id == root() || m_nodes[id].removed || !m_nodes[id].read) return;
    std::vector<std::string> keys;
    keys.reserve(subfolders.size());
    for (const fs::path& folder : subfolders) keys.push_back(m_keys.key(folder));
    const std::unordered_map<std::string, std::size_t> wanted = [&] {
        std::unordered_map<std::string, std::size_t> out;
        for (std::size_t i = 0; i < keys.size(); ++i) out.emplace(keys[i], i);
        return out;
    }();
    const bool hadSelected = m_selected != kNoNode;
    // Loops over a copy because remove erases from the node's own child list.
    for (const NodeId child : std::vector<NodeId>(m_nodes[id].children))
        if (!wanted.count(m_nodes[child].key)) remove(child);
    if (hadSelected && m_selected == kNoNode) select(id);
    // The children left are in the listing's order: each new folder goes before the first one
    // that comes after it there.
    std::vector<NodeId> added;
    // With children A, C and the listing A, B, C: A moves `at` to 1, B differs from C and goes in
    // at 1, `at` becomes 2 and C matches. The child list is fetched anew in each round because add
    // may move the nodes.
    std::size_t at = 0;
    for (std::size_t i = 0; i < subfolders.size(); ++i) {
        const std::vector<NodeId>& children = m_nodes[id].children;
        if (at < children.size() && m_nodes[children[at]].key == keys[i]) {
            ++at;
            continue;
        }
        if (find(keys[i]) != kNoNode) continue;  // a node elsewhere already has the key
        added.push_back(add(folderNode(keys[i], subfolders[i], id), at));
        ++at;
    }
    if (m_nodes[id].expanded)
        for (NodeId child : added) AddSubNode(child);
}

void FolderTree::FillTree(const std::vector<Volume>& volumes,
                          std::string_view removableDefaultLabel) {
    m_nodes.clear();
    m_index.clear();
    m_selected = kNoNode;
    m_opened.clear();
    if (m_view) m_view->cleared();

    TreeNode desktop;
    desktop.key = std::string(kDesktopKey);
    desktop.text = std::string(kDesktopText);
    desktop.image = std::string(Ico::kDesktop);
    desktop.path = m_keys.DesktopPath();
    add(std::move(desktop));

    for (const Volume& v : volumes) {
        TreeNode n;
        n.key = m_keys.key(v.path);
        // Of several volumes with one key, the first is kept.
        if (m_index.count(n.key)) continue;
        n.text = getLabel(v, removableDefaultLabel);
        n.image = std::string(driveImageKey(v.type));
        n.path = v.path;
        n.parent = root();
        n.isVolume = true;
        n.readOnOpen = v.readOnOpen();
        add(std::move(n));
    }
}

NodeId FolderTree::find(std::string_view key) const {
    const auto found = m_index.find(std::string(key));
    return found == m_index.end() ? kNoNode : found->second;
}

bool FolderTree::mayHaveChildren(NodeId id) const {
    const TreeNode& n = m_nodes[id];
    // A volume read on opening counts as having children until it is read, otherwise nothing would
    // invite the user to open it.
    return !n.children.empty() || (n.readOnOpen && !n.read);
}

std::vector<NodeId> FolderTree::AddSubNode(NodeId id) {
    std::vector<NodeId> added;
    if (id == root() || !m_nodes[id].children.empty() || !mayRead(m_nodes[id])) return added;
    std::vector<fs::path> ListSubDir;
    HasSubDir(m_nodes[id].path, ListSubDir);
    m_nodes[id].read = true;
    for (fs::path& folder : ListSubDir) {
        std::string key = m_keys.key(folder);
        // A folder that already has a node, such as "/home/" listed as a volume, is not added
        // again below "/".
        if (m_index.count(key)) continue;
        added.push_back(add(folderNode(std::move(key), std::move(folder), id)));
    }
    return added;
}

void FolderTree::expandChildren(NodeId id) {
    if (m_nodes[id].readOnOpen && !m_nodes[id].read) {
        m_opened = m_nodes[id].key;
        AddSubNode(id);
    }
    // Copied because AddSubNode grows m_nodes, which may move the node that owns this list.
    const std::vector<NodeId> children = m_nodes[id].children;
    for (NodeId child : children) AddSubNode(child);
}

void FolderTree::expand(NodeId id) {
    if (m_nodes[id].expanded) return;
    m_nodes[id].expanded = true;
    expandChildren(id);
}

void FolderTree::collapse(NodeId id) {
    m_nodes[id].expanded = false;
}

void FolderTree::setExpanded(NodeId id, bool expanded) {
    if (m_nodes[id].expanded == expanded) return;
    m_nodes[id].expanded = expanded;
    // Children are read before the view hears of the expansion, so it finds them in place.
    if (expanded) expandChildren(id);
    if (m_view) m_view->nodeExpanded(id, expanded);
}

void FolderTree::select(NodeId id) {
    m_selected = id;
    if (m_view) m_view->nodeSelected(id);
}

std::string FolderTree::click(NodeId id) {
    m_selected = id;
    const TreeNode& n = m_nodes[id];
    if (n.isVolume && n.readOnOpen)
        m_opened = n.key;
    else
        m_opened.clear();
    return n.key;
}

Result<NodeId> FolderTree::SetSelectedFolder(std::string_view folderKey) {
    std::string path(folderKey);
    // Any text without a slash selects the desktop, the empty one too, so back() below has a
    // character to read.
    if (path.find('/') == std::string::npos) {
        select(root());
        return root();
    }
    if (path.back() != '/') path += '/';

    NodeId volume = kNoNode;
    for (NodeId v : m_nodes[root()].children) {
        const std::string& key = m_nodes[v].key;
        // The longest matching volume wins: for "/home/alice/" that is "/home/" rather than "/".
        // Keys end in a slash, so "/home/" does not match "/home2/".
        if (path.starts_with(key) && (volume == kNoNode || key.size() > m_nodes[volume].key.size()))
            volume = v;
    }
    if (volume == kNoNode) return noNode(path);
    setExpanded(volume, true);

    std::size_t end = m_nodes[volume].key.size();
    NodeId id = kNoNode;
    // For "/home/alice/Music/" on the volume "/home/" this looks up "/home/", "/home/alice/" and
    // the full key in turn. Expanding each node reads the level the next steps need. When a key is
    // not found, the last node reached stays selected.
    while (true) {
        const std::string prefix = path.substr(0, end);
        id = find(prefix);
        if (id == kNoNode) return noNode(prefix);
        if (!m_nodes[id].children.empty()) setExpanded(id, true);
        select(id);
        const std::size_t next = path.find('/', end);
        if (next == std::string::npos) break;
        end = next + 1;
    }

    // Visible: every node above it expanded, from the top down.
    std::vector<NodeId> above;
    for (NodeId p = m_nodes[id].parent; p != kNoNode; p = m_nodes[p].parent) above.push_back(p);
    for (auto it = above.rbegin(); it != above.rend(); ++it) setExpanded(*it, true);
    select(id);
    return id;
}

Result<std::string> FolderTree::FolderUp() {
    if (m_selected == kNoNode) return std::string();
    const NodeId id = m_selected;
    setExpanded(id, false);
    if (id == root() || m_nodes[id].isVolume) {
        select(root());
        setExpanded(root(), false);
        return std::string(kDesktopKey);
    }
    const std::string& key = m_nodes[id].key;
    // Searching from size - 2 skips the final slash: "/home/alice/Music/" gives "/home/alice/".
    const std::string parent = key.substr(0, key.rfind('/', key.size() - 2) + 1);
    auto selected = SetSelectedFolder(parent);
    if (!selected.ok()) return selected.error();
    return parent;
}

}  // namespace tsm::browser
