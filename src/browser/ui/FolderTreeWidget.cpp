/*
 * Keeps the tree's items in step with a FolderTree, in both directions. The model's calls
 * (nodeAdded, nodeRemoved, nodeExpanded, nodeSelected, cleared) change items, while Qt's signals
 * go back as expand and collapse on the model or out as nodeClicked. Both directions share
 * m_items, which leads from a node id to its item, the id stored in each item, which leads back,
 * and m_programmatic, which is above zero during a change by the program and silences the expand,
 * collapse and current-item slots. Drags are judged on entry and at each move, and a drop ends in
 * itemsDropped.
 */
#include "FolderTreeWidget.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

#include "IconCache.h"
#include "platform/FileUrls.h"

namespace tsm::browser {

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

// Marks a change made by the program for as long as it lives, so the signals it raises are not
// taken for the user's doing.
class ProgramChange {
public:
    // A depth, not a flag, because changes nest: onItemExpanded raises it to 1, a nodeAdded called
    // from within the model's expand raises it to 2 and puts it back to 1, so the outer change
    // stays marked until its own end.
    explicit ProgramChange(int& depth) : m_depth(depth) { ++m_depth; }
    ~ProgramChange() { --m_depth; }
    // A copy would lower the depth a second time for a single raise.
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

private:
    int& m_depth;
};

}  // namespace

FolderTreeWidget::FolderTreeWidget(FolderTree& model, IconCache& icons, QWidget* parent)
    : QTreeWidget(parent), m_model(model), m_icons(icons) {
    setObjectName("tr");
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The hidden header still sets the column's width: fitted to the contents instead of
    // stretched, it lets a long name scroll sideways rather than be cut.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    // The mark goes round the folder dropped on, never between two.
    setDragDropOverwriteMode(true);
    // In milliseconds. A folder opened by this delay raises itemExpanded outside any
    // ProgramChange, so it is handled like one the user opened.
    setAutoExpandDelay(700);
    m_model.setView(this);
    connect(this, &QTreeWidget::itemExpanded, this, &FolderTreeWidget::onItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &FolderTreeWidget::onItemCollapsed);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { onCurrentItemChanged(current); });
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { onItemClicked(item); });
}

// The model must not keep a pointer to a view that is gone.
FolderTreeWidget::~FolderTreeWidget() {
    m_model.setView(nullptr);
}

// Null for an id beyond the vector as well as for a node whose item was removed.
QTreeWidgetItem* FolderTreeWidget::itemOf(NodeId node) const {
    return node < m_items.size() ? m_items[node] : nullptr;
}

NodeId FolderTreeWidget::nodeOf(const QTreeWidgetItem* item) const {
    if (!item) return kNoNode;
    bool ok = false;
    const qulonglong node = item->data(0, kNodeRole).toULongLong(&ok);
    return ok ? static_cast<NodeId>(node) : kNoNode;
}

void FolderTreeWidget::setRootText(const QString& text) {
    m_rootText = text;
    if (QTreeWidgetItem* root = itemOf(m_model.root())) root->setText(0, text);
}

void FolderTreeWidget::nodeAdded(NodeId node) {
    const ProgramChange change(m_programmatic);
    const TreeNode& n = m_model.node(node);
    auto* item = new QTreeWidgetItem;
    const bool isRoot = n.parent == kNoNode;
    item->setText(0, isRoot && !m_rootText.isEmpty() ? m_rootText : QString::fromStdString(n.text));
    // A folder with a picture of its own brings it; the key stays its picture for good.
    if (!n.ownIcon.themeNames.empty() || !n.ownIcon.file.empty()) m_icons.add(n.image, n.ownIcon);
    item->setIcon(0, m_icons.icon(n.image));
    item->setData(0, kNodeRole, QVariant::fromValue<qulonglong>(node));
    item->setToolTip(0, QString::fromStdString(n.text));
    // Ids index the vector directly, so gaps are filled with null: with size 3 and node 5 it grows
    // to 6, and slots 3 and 4 stay null.
    if (m_items.size() <= node) m_items.resize(node + 1, nullptr);
    m_items[node] = item;
    if (QTreeWidgetItem* parent = itemOf(n.parent)) {
        const std::vector<NodeId>& siblings = m_model.node(n.parent).children;
        // The model must have put the node among its parent's children before this call. The usual
        // append at the end is tested first and saves the search.
        if (siblings.empty() || siblings.back() == node) {
            parent->addChild(item);
        } else {
            // With siblings 4, 9, 7 and node 9 new, the item goes in at index 1. This matches the
            // model's order as long as the earlier siblings already have their items.
            const auto at = std::find(siblings.begin(), siblings.end(), node);
            parent->insertChild(static_cast<int>(at - siblings.begin()), item);
        }
        updateIndicator(n.parent);
    } else {
        addTopLevelItem(item);
    }
    updateIndicator(node);
}

void FolderTreeWidget::nodeRemoved(NodeId node) {
    const ProgramChange change(m_programmatic);
    QTreeWidgetItem* item = itemOf(node);
    if (!item) return;
    // Deleting an item deletes its children with it, so the slots of the whole subtree are emptied
    // first; otherwise itemOf would hand out dangling pointers.
    std::vector<QTreeWidgetItem*> below{item};
    while (!below.empty()) {
        QTreeWidgetItem* gone = below.back();
        below.pop_back();
        if (const NodeId n = nodeOf(gone); n < m_items.size()) m_items[n] = nullptr;
        for (int i = 0; i < gone->childCount(); ++i) below.push_back(gone->child(i));
    }
    if (m_changedByUser == item) m_changedByUser = nullptr;
    // Read from the model, which must therefore still know the node during this call.
    const NodeId parent = m_model.node(node).parent;
    delete item;
    updateIndicator(parent);
}

void FolderTreeWidget::nodeExpanded(NodeId node, bool expanded) {
    const ProgramChange change(m_programmatic);
    if (QTreeWidgetItem* item = itemOf(node)) item->setExpanded(expanded);
    updateIndicator(node);
}

void FolderTreeWidget::nodeSelected(NodeId node) {
    const ProgramChange change(m_programmatic);
    QTreeWidgetItem* item = itemOf(node);
    if (!item) return;
    // Opened in the view alone: the depth is raised, so onItemExpanded returns before it reaches
    // the model's expand.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
}

void FolderTreeWidget::cleared() {
    const ProgramChange change(m_programmatic);
    m_changedByUser = nullptr;
    // Emptied before the items are deleted, so that nothing running during clear() can reach a
    // dying item through itemOf.
    m_items.clear();
    clear();
}

void FolderTreeWidget::updateIndicator(NodeId node) {
    QTreeWidgetItem* item = itemOf(node);
    if (!item) return;
    // A folder without items yet that may have children gets a forced expand mark, or the user
    // could not open it. Once it has children the other policy shows the mark by itself, and
    // without any it shows none.
    const bool mark = item->childCount() == 0 && m_model.mayHaveChildren(node);
    item->setChildIndicatorPolicy(mark ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderTreeWidget::onItemExpanded(QTreeWidgetItem* item) {
    if (m_programmatic) return;
    const NodeId node = nodeOf(item);
    if (node == kNoNode) return;
    // Raised only after the test above, so the user's own expansion passes but what the model
    // changes in answer to it is not reported back.
    const ProgramChange change(m_programmatic);
    setCursor(Qt::BusyCursor);
    m_model.expand(node);
    unsetCursor();
    // If expanding brought no children, the mark goes as soon as the model says there can be none.
    updateIndicator(node);
}

void FolderTreeWidget::onItemCollapsed(QTreeWidgetItem* item) {
    if (m_programmatic) return;
    if (const NodeId node = nodeOf(item); node != kNoNode) m_model.collapse(node);
}

// Pressing on B while A is current reports B and remembers it; the click that follows is swallowed
// and clears the memory, so another click on B reports it again. Arrow keys hold no button down,
// so nothing is remembered and a later click counts.
void FolderTreeWidget::onCurrentItemChanged(QTreeWidgetItem* current) {
    if (m_programmatic || !current) return;
    // A mouse press that makes an item current is followed by its click, which must not read the
    // folder a second time.
    m_changedByUser = QGuiApplication::mouseButtons() != Qt::NoButton ? current : nullptr;
    emit nodeClicked(nodeOf(current));
}

void FolderTreeWidget::onItemClicked(QTreeWidgetItem* item) {
    // A press that made the item current has reported it already; a click on the current item
    // reads its folder again.
    if (item == m_changedByUser) {
        m_changedByUser = nullptr;
        return;
    }
    m_changedByUser = nullptr;
    if (const NodeId node = nodeOf(item); node != kNoNode) emit nodeClicked(node);
}

// Walks the visible items with an explicit stack. With an indentation of 20 and a decorated root,
// an item at depth 2 with a label of 120 needs 20 * (2 + 1) + 120 = 180, to which the frame and
// scroll bar are added once.
int FolderTreeWidget::labelsWidth() const {
    int widest = 0;
    const int decoration = rootIsDecorated() ? 1 : 0;
    std::vector<std::pair<QTreeWidgetItem*, int>> shown;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) shown.emplace_back(topLevelItem(i), 0);
    while (!shown.empty()) {
        const auto [item, depth] = shown.back();
        shown.pop_back();
        if (item->isHidden()) continue;
        // The size hint covers icon and text but not the indentation, which is added below.
        const int label = sizeHintForIndex(indexFromItem(item)).width();
        widest = std::max(widest, indentation() * (depth + decoration) + label);
        // A collapsed item is measured itself, but its children are not.
        if (!item->isExpanded()) continue;
        for (int i = item->childCount() - 1; i >= 0; --i)
            shown.emplace_back(item->child(i), depth + 1);
    }
    return widest + 2 * frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// The base class's drag handlers check these formats before they take part in a drag, so file URLs
// have to be named here.
QStringList FolderTreeWidget::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions FolderTreeWidget::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

NodeId FolderTreeWidget::dropNodeAt(const QPoint& position) const {
    const NodeId node = nodeOf(itemAt(position));
    // Nodes without a path have no folder to drop into and are refused like the empty area.
    if (node == kNoNode || m_model.node(node).path.empty()) return kNoNode;
    return node;
}

void FolderTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (platform::fileDropAction(*event) == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The base class runs first to put the view into its dragging state; its verdict is then
    // overwritten. The entry is accepted wherever the pointer is, since a refused entry would
    // bring no moves, and dragMoveEvent judges the position.
    QTreeWidget::dragEnterEvent(event);
    event->setDropAction(platform::fileDropAction(*event));
    event->accept();
}

void FolderTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = platform::fileDropAction(*event);
    const QPoint at = event->position().toPoint();
    if (action == Qt::IgnoreAction || dropNodeAt(at) == kNoNode) {
        event->ignore(visualRect(indexAt(at)));
        return;
    }
    // The view scrolls, opens a folder the drag lingers on and marks the item.
    QTreeWidget::dragMoveEvent(event);
    // Set after the base class's handler, which decides on the event by its own rules.
    event->setDropAction(action);
    // The rectangle is worked out anew, as the view may have scrolled.
    event->accept(visualRect(indexAt(at)));
}

void FolderTreeWidget::dropEvent(QDropEvent* event) {
    const NodeId node = dropNodeAt(event->position().toPoint());
    const Qt::DropAction action = platform::fileDropAction(*event);
    const std::vector<std::filesystem::path> items = event->mimeData()
                                                         ? platform::localPaths(*event->mimeData())
                                                         : std::vector<std::filesystem::path>{};
    // The view's own drop would ask the model to take the data.
    stopAutoScroll();
    // With the base class's drop left out, its tidying is done here: the dragging state ends and
    // the repaint wipes the drop mark. It comes before the test below so that a refused drop is
    // tidied up too.
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (node == kNoNode || items.empty() || action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    emit itemsDropped(items, node, action == Qt::MoveAction);
}

}  // namespace tsm::browser
