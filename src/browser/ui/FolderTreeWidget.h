#pragma once
// FolderTreeWidget: the folder tree `tr`, a QTreeWidget that shows the nodes of a FolderTree and
// tells it what the user does. The model adds, expands and selects; the widget makes one item per
// node, in the order the model adds them, and reports the user's clicks and expansions back.
// What the program selects or expands raises no click.
//
// Files and folders dragged from anywhere (file URLs, text/uri-list) can be dropped on a folder
// of the tree: the widget tells which items, onto which node, and whether to move them (Shift
// held) or copy them; the window does the work. A drag that lingers over a folder opens it.

#include <QTreeWidget>

#include <filesystem>
#include <vector>

#include "browser/FolderTree.h"

namespace tsm::browser {

class IconCache;

class FolderTreeWidget final : public QTreeWidget, public TreeView {
    Q_OBJECT
public:
    // `model` and `icons` must outlive the widget; the widget becomes the model's view.
    FolderTreeWidget(FolderTree& model, IconCache& icons, QWidget* parent = nullptr);
    ~FolderTreeWidget() override;

    QTreeWidgetItem* itemOf(NodeId node) const;
    NodeId nodeOf(const QTreeWidgetItem* item) const;
    // The root's text in the interface language.
    void setRootText(const QString& text);
    // The width in pixels the tree needs to show the labels of the items it shows (those whose
    // parents are expanded) whole: indentation, icon and text of the widest, the frame and a
    // vertical scroll bar.
    int labelsWidth() const;

    void nodeAdded(NodeId node) override;
    void nodeRemoved(NodeId node) override;
    void nodeExpanded(NodeId node, bool expanded) override;
    void nodeSelected(NodeId node) override;
    void cleared() override;

signals:
    // The user made a node current, by a click or with the keyboard.
    void nodeClicked(NodeId node);
    // Items were dropped on the folder of `node`.
    void itemsDropped(const std::vector<std::filesystem::path>& items, NodeId node, bool move);

protected:
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The node under a point of the viewport whose folder takes a drop; kNoNode for none.
    NodeId dropNodeAt(const QPoint& position) const;
    void onItemExpanded(QTreeWidgetItem* item);
    void onItemCollapsed(QTreeWidgetItem* item);
    void onCurrentItemChanged(QTreeWidgetItem* current);
    void onItemClicked(QTreeWidgetItem* item);
    void updateIndicator(NodeId node);

    FolderTree& m_model;
    IconCache& m_icons;
    std::vector<QTreeWidgetItem*> m_items;  // by node
    QString m_rootText;
    int m_programmatic = 0;  // depth of changes made by the program
    QTreeWidgetItem* m_changedByUser = nullptr;
};

}  // namespace tsm::browser
