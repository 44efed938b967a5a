// The folder tree over real folders: the nodes of the Desktop and the volumes, the reading one
// level ahead, volumes read only when opened, folders with their own icon, names that are not
// UTF-8, the path walk of SetSelectedFolder with its failure, and FolderUp.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Unicode.h"
#include "browser/FolderTree.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"

namespace tsm::browser {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// What the widget would be told, one line per call.
struct RecordingView : TreeView {
    explicit RecordingView(const FolderTree*& owner) : tree(owner) {}
    void nodeAdded(NodeId id) override {
        const NodeId parent = tree->node(id).parent;
        // A node comes after its parent.
        if (parent != kNoNode) {
            EXPECT_LT(parent, id);
        }
        log.push_back("add " + tree->node(id).text);
    }
    void nodeExpanded(NodeId id, bool expanded) override {
        log.push_back((expanded ? "expand " : "collapse ") + tree->node(id).text);
    }
    void nodeRemoved(NodeId id) override { log.push_back("remove " + tree->node(id).text); }
    void nodeSelected(NodeId id) override { log.push_back("select " + tree->node(id).text); }
    void cleared() override { log.push_back("clear"); }

    const FolderTree*& tree;
    std::vector<std::string> log;
};

class FolderTreeTest : public ::testing::Test {
protected:
    FolderTreeTest() {
        for (const char* folder :
             {"Music/Rock/Live", "Music/Jazz/Old", "Docs", "A", "b", ".hidden/Inside", "Icons"})
            fs::create_directories(fixed / folder);
        fs::create_directories(fixed / "bad\xff");
        fs::create_directory_symlink(fixed / "Music", fixed / "link");
        // desktop.ini as Windows writes it: UTF-16 with a byte-order mark.
        writeFile(
            fixed / "Icons" / "desktop.ini",
            unicode::encodeUtf16WithBom("[.ShellClassInfo]\r\nIconResource=folder.ico,0\r\n"));
        writeFile(fixed / "Icons" / "folder.ico", std::string_view("ico"));
        fs::create_directories(remote / "Share" / "Inner");
        fs::create_directories(tmp / "Desktop");
    }

    // The first volume keeps the default type and has no source, which is why its text later
    // begins with a space. With nested set, a copy of it is mounted on fixed/Music, so one folder
    // is both a subfolder and a volume.
    std::vector<Volume> volumes(bool nested = false) const {
        Volume f;
        f.path = f.mountPoint = fixed;
        Volume r;
        r.path = r.mountPoint = remote;
        r.type = DriveType::Remote;
        r.source = "nas:/share";
        std::vector<Volume> out = {f, r};
        if (nested) {
            Volume m = f;
            m.path = m.mountPoint = fixed / "Music";
            out.push_back(m);
        }
        return out;
    }

    // A tree built and its Desktop expanded, as the window starts it.
    void start(bool nested = false) {
        // Volumes come first, then the keys made from them, then the tree. node() looks folders up
        // through the same m_keys, so its keys agree with those of the nodes. A test may call
        // start() again for a fresh tree, and must then look its node ids up anew.
        m_volumes = volumes(nested);
        m_keys = FolderKeys(tmp / "Desktop", m_volumes);
        tree.FillTree(m_volumes);
        tree.setExpanded(tree.root(), true);
    }

    NodeId node(const fs::path& folder) const { return tree.find(m_keys.key(folder)); }

    std::vector<std::string> childTexts(NodeId id) const {
        std::vector<std::string> out;
        for (NodeId c : tree.node(id).children) out.push_back(tree.node(c).text);
        return out;
    }

    // Declaration order matters: fixed and remote are built from tmp, tree from m_keys, and view
    // from treeRef. Destruction runs the other way, so the temporary directory goes last.
    test::TempDir tmp;
    const fs::path fixed = tmp / "fixed";
    const fs::path remote = tmp / "remote";
    FolderKeys m_keys;
    std::vector<Volume> m_volumes;
    FolderTree tree{m_keys};
    const FolderTree* treeRef = &tree;
    RecordingView view{treeRef};
};

TEST_F(FolderTreeTest, BuildsTheDesktopAndTheVolumesAndReadsOneLevelAhead) {
    tree.setView(&view);
    start();
    const TreeNode& desktop = tree.node(tree.root());
    EXPECT_EQ(desktop.key, "Desktop");
    EXPECT_EQ(desktop.text, "Рабочий стол");
    EXPECT_EQ(desktop.image, "desktop");
    EXPECT_EQ(desktop.path, tmp / "Desktop");
    ASSERT_EQ(desktop.children.size(), 2u);

    const NodeId f = node(fixed);
    // With neither label nor source the part before the bracket is empty, which leaves the leading
    // space.
    EXPECT_EQ(tree.node(f).text, " (" + fixed.string() + ")");
    EXPECT_EQ(tree.node(f).image, "fixed");
    // The volume's folders, in case-insensitive order; hidden folders and links left out.
    EXPECT_EQ(childTexts(f),
              (std::vector<std::string>{"A", "b", "bad\uFFFD", "Docs", "Icons", "Music"}));
    // One level ahead, no further.
    EXPECT_TRUE(tree.node(node(fixed / "Music")).children.empty());
    const TreeNode& music = tree.node(node(fixed / "Music"));
    EXPECT_EQ(music.image, "folder");
    EXPECT_EQ(music.selectedImage, "efolder");

    const TreeNode& icons = tree.node(node(fixed / "Icons"));
    // A folder with its own icon uses its key as the image name instead of the shared "folder" and
    // "efolder", so its picture belongs to that node alone and is the same open or closed.
    EXPECT_EQ(icons.image, icons.key);
    EXPECT_EQ(icons.selectedImage, icons.key);
    EXPECT_EQ(icons.ownIcon.file, fixed / "Icons" / "folder.ico");

    // Acted on by its bytes, shown with a replacement character.
    const NodeId bad = tree.find(fixed.string() + "/bad\xff/");
    // The lookup must succeed before the id is used, hence an assertion that ends the test.
    ASSERT_NE(bad, kNoNode);
    EXPECT_EQ(tree.node(bad).path, fixed / "bad\xff");

    // The network volume is not read while the tree is built.
    const NodeId r = node(remote);
    EXPECT_EQ(tree.node(r).text, "nas:/share (" + remote.string() + ")");
    EXPECT_EQ(tree.node(r).image, "remote");
    EXPECT_TRUE(tree.node(r).children.empty());
    // Having no children yet is not the same as being known to have none: an unread volume still
    // reports that it may have some, so the user can be offered a way to open it.
    EXPECT_TRUE(tree.mayHaveChildren(r));

    EXPECT_EQ(view.log.front(), "clear");
    // The Desktop's expansion is reported last, after the nodes added on its account.
    EXPECT_EQ(view.log.back(), "expand Рабочий стол");
}

TEST_F(FolderTreeTest, ExpandingAgainReadsNothingWhenEveryChildHasChildren) {
    start();
    tree.setExpanded(node(fixed), true);
    const NodeId music = node(fixed / "Music");
    EXPECT_EQ(childTexts(music), (std::vector<std::string>{"Jazz", "Rock"}));
    // Expanding Music fills in the level below its children: Live under Rock and Old under Jazz.
    // Now both children have children, which is the condition for the second expansion to list
    // nothing.
    tree.expand(music);
    EXPECT_EQ(childTexts(node(fixed / "Music" / "Rock")), (std::vector<std::string>{"Live"}));
    tree.collapse(music);

    // The counter is created after the first expansion and the collapse, so only the listings of
    // the second expansion count.
    test::FaultyFileSystem counting;
    tree.expand(music);
    EXPECT_EQ(counting.count(test::Op::List), 0);
    // Still one child after two expansions: collapsing kept it, and expanding again did not add it
    // twice.
    EXPECT_EQ(tree.node(node(fixed / "Music" / "Jazz")).children.size(), 1u);
}

TEST_F(FolderTreeTest, ANetworkVolumeIsReadOnceTheUserOpensIt) {
    {
        SCOPED_TRACE("expanded by the user: its folders and the level below them");
        start();
        const NodeId r = node(remote);
        tree.expand(r);
        EXPECT_EQ(childTexts(r), (std::vector<std::string>{"Share"}));
        EXPECT_EQ(childTexts(node(remote / "Share")), (std::vector<std::string>{"Inner"}));
        EXPECT_FALSE(tree.mayHaveChildren(node(remote / "Share" / "Inner")));
    }
    {
        SCOPED_TRACE("clicked: the next expansion of the Desktop reads it");
        start();
        const NodeId r = node(remote);
        // A click selects the volume and returns its key without reading the folder.
        EXPECT_EQ(tree.click(r), m_keys.key(remote));
        EXPECT_TRUE(tree.node(r).children.empty());
        // start() has left the Desktop expanded, so it has to be collapsed first for the next call
        // to be a real expansion. The tree is not rebuilt in between, so r stays valid.
        tree.setExpanded(tree.root(), false);
        tree.setExpanded(tree.root(), true);
        EXPECT_EQ(childTexts(r), (std::vector<std::string>{"Share"}));
    }
    {
        SCOPED_TRACE("a click elsewhere first: still not read");
        start();
        tree.click(node(remote));
        // The second click moves the selection away from the network volume. The Desktop's next
        // expansion goes by the current selection, not by earlier clicks.
        tree.click(node(fixed));
        tree.setExpanded(tree.root(), false);
        tree.setExpanded(tree.root(), true);
        EXPECT_TRUE(tree.node(node(remote)).children.empty());
    }
}

TEST_F(FolderTreeTest, SetSelectedFolderWalksDownTheTree) {
    tree.setView(&view);
    start();
    struct Row {
        std::string path;
        bool found;
    };
    // The rows run in order on one tree, so later walks start from what earlier ones expanded. The
    // remote row needs no click beforehand: walking to a folder reads the network volume on the
    // way.
    const Row rows[] = {
        {"Desktop", true},
        {m_keys.key(fixed / "Music" / "Rock" / "Live"), true},
        {(fixed / "Music" / "Jazz").string(), true},  // the final "/" may be missing
        {m_keys.key(remote / "Share" / "Inner"), true},
        {m_keys.key(fixed / "bad\xff"), true},
        {m_keys.key(fixed / "music"), false},  // keys keep the letter case of the disk here
        {m_keys.key(fixed / ".hidden" / "Inside"), false},
        {m_keys.key(tmp / "elsewhere"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto selected = tree.SetSelectedFolder(row.path);
        ASSERT_EQ(selected.ok(), row.found);
        if (!row.found) {
            EXPECT_NE(selected.error().description.find("No such file"), std::string::npos);
            continue;
        }
        EXPECT_EQ(tree.selected(), *selected);
        // "Desktop" is a key but not a path, so it is compared as it stands. For the other rows
        // key() adds a missing final slash, turning ".../Jazz" into ".../Jazz/", and leaves a
        // finished key unchanged.
        std::string wanted = row.path == "Desktop" ? row.path : m_keys.key(row.path);
        EXPECT_EQ(tree.node(*selected).key, wanted);
        // The loop starts at the parent: the ancestors must be open for the selection to be
        // visible, while the selected folder itself may stay closed.
        for (NodeId p = tree.node(*selected).parent; p != kNoNode; p = tree.node(p).parent)
            EXPECT_TRUE(tree.node(p).expanded) << tree.node(p).text;
        EXPECT_EQ(view.log.back(), "select " + tree.node(*selected).text);
    }
    // A failed walk leaves expanded what it expanded.
    EXPECT_TRUE(tree.node(node(fixed)).expanded);
}

TEST_F(FolderTreeTest, FolderUpShowsTheParentOrTheDesktop) {
    start();
    // No selection is a success with an empty string, not an error.
    EXPECT_EQ(*tree.FolderUp(), "");  // nothing selected

    ASSERT_TRUE(tree.SetSelectedFolder(m_keys.key(fixed / "Music" / "Rock")).ok());
    auto up = tree.FolderUp();
    ASSERT_TRUE(up.ok());
    EXPECT_EQ(*up, m_keys.key(fixed / "Music"));
    EXPECT_EQ(tree.selected(), node(fixed / "Music"));
    // Going up also collapses the folder that was left.
    EXPECT_FALSE(tree.node(node(fixed / "Music" / "Rock")).expanded);

    EXPECT_EQ(*tree.FolderUp(), m_keys.key(fixed));
    // On disk the folder above is tmp, but in the tree a volume hangs under the Desktop, and the
    // tree's parent is what counts.
    EXPECT_EQ(*tree.FolderUp(), "Desktop");  // from a volume
    EXPECT_EQ(tree.selected(), tree.root());
    EXPECT_FALSE(tree.node(tree.root()).expanded);
    // The Desktop is the top, so another step up stays there.
    EXPECT_EQ(*tree.FolderUp(), "Desktop");
}

TEST_F(FolderTreeTest, AFolderThatIsAlsoAVolumeIsOneNode) {
    start(true);
    const NodeId musicVolume = node(fixed / "Music");
    EXPECT_TRUE(tree.node(musicVolume).isVolume);
    // Music is missing from this list because its node already exists as a volume; a second node
    // would give one key two places in the tree.
    EXPECT_EQ(childTexts(node(fixed)),
              (std::vector<std::string>{"A", "b", "bad\uFFFD", "Docs", "Icons"}));
    // The walk has to enter through the Music volume, although the path also lies below the fixed
    // volume.
    auto rock = tree.SetSelectedFolder(m_keys.key(fixed / "Music" / "Rock"));
    ASSERT_TRUE(rock.ok());
    EXPECT_EQ(tree.node(*rock).parent, musicVolume);
}

// A folder's children follow its subfolders as they are now: one gone goes with what is below
// it (a selected node below it gives way to the folder), a new one takes its place in the
// order, read one level ahead where the folder is open; the others stay, open or not. A folder
// never read, the Desktop and a key no node has are left alone.
TEST_F(FolderTreeTest, RefreshedChildrenFollowTheFoldersAsTheyAreNow) {
    start();
    tree.setView(&view);
    ASSERT_TRUE(tree.SetSelectedFolder(m_keys.key(fixed / "Music" / "Rock" / "Live")).ok());
    const NodeId music = node(fixed / "Music");
    ASSERT_EQ(childTexts(music), (std::vector<std::string>{"Jazz", "Rock"}));
    ASSERT_TRUE(tree.node(node(fixed / "Music" / "Rock")).expanded);
    view.log.clear();

    fs::remove_all(fixed / "Music" / "Rock");
    fs::create_directories(fixed / "Music" / "Blues" / "Delta");
    fs::create_directories(fixed / "Music" / "Pop");
    std::vector<fs::path> now;
    HasSubDir(fixed / "Music", now);
    tree.refreshChildren(music, now);
    EXPECT_EQ(childTexts(music), (std::vector<std::string>{"Blues", "Jazz", "Pop"}));
    EXPECT_EQ(view.log, (std::vector<std::string>{"remove Rock", "select Music", "add Blues",
                                                  "add Pop", "add Delta"}));
    EXPECT_EQ(tree.selected(), music);
    EXPECT_EQ(node(fixed / "Music" / "Rock" / "Live"), kNoNode);
    EXPECT_EQ(node(fixed / "Music" / "Rock"), kNoNode);
    EXPECT_EQ(childTexts(node(fixed / "Music" / "Blues")), std::vector<std::string>{"Delta"});
    EXPECT_FALSE(tree.node(node(fixed / "Music" / "Jazz")).children.empty());

    // Nothing changed: nothing done.
    view.log.clear();
    tree.refreshChildren(music, now);
    EXPECT_TRUE(view.log.empty());
    // A folder not yet read, the Desktop, no node.
    const NodeId old = node(fixed / "Music" / "Jazz" / "Old");
    ASSERT_FALSE(tree.node(old).read);
    tree.refreshChildren(old, {fixed / "Music" / "Jazz" / "Old" / "New"});
    tree.refreshChildren(tree.root(), {});
    tree.refreshChildren(kNoNode, {});
    EXPECT_TRUE(view.log.empty());
    EXPECT_TRUE(tree.node(old).children.empty());
}

TEST(HasSubDir, AddsInListOrderAndKeepsTheListWhenAFolderCannotBeRead) {
    test::TempDir tmp;
    for (const char* name : {"c", "a", "B", ".git"}) fs::create_directories(tmp / "x" / name);
    writeFile(tmp / "x" / "file", std::string_view("f"));
    std::vector<fs::path> list;
    EXPECT_TRUE(HasSubDir(tmp / "x", list));
    EXPECT_EQ(list, (std::vector<fs::path>{tmp / "x" / "a", tmp / "x" / "B", tmp / "x" / "c"}));
    // The result tells whether the list holds anything after the call, not whether this folder
    // added to it. An unreadable folder therefore gives true with three entries kept from before,
    // and false below once the list is cleared.
    EXPECT_TRUE(HasSubDir(tmp / "missing", list));
    EXPECT_EQ(list.size(), 3u);
    list.clear();
    EXPECT_FALSE(HasSubDir(tmp / "x" / "a", list));
    EXPECT_FALSE(HasSubDir(tmp / "missing", list));
}

}  // namespace
}  // namespace tsm::browser
