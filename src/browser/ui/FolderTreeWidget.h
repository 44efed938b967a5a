#pragma once
// FolderTreeWidget: the folder tree `tr`, a QTreeWidget that shows the nodes of a FolderTree and
// tells it what the user does. The model adds, expands and selects; the widget makes one item per
// node, in the order the model adds them, and reports the user's clicks and expansions back.
// What the program selects or expands raises no click.

#include <QTreeWidget>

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
    void nodeExpanded(NodeId node, bool expanded) override;
    void nodeSelected(NodeId node) override;
    void cleared() override;

signals:
    // The user made a node current, by a click or with the keyboard.
    void nodeClicked(NodeId node);

private:
    void onItemExpanded(QTreeWidgetItem* item);
    void onItemCollapsed(QTreeWidgetItem* item);
    void onCurrentItemChanged(QTreeWidgetItem* current);
    void onItemClicked(QTreeWidgetItem* item);
    void updateIndicator(NodeId node);

    FolderTree& m_model;
    IconCache& m_icons;
    std::vector<QTreeWidgetItem*> m_items;  // by node
    QString m_rootText;
    int m_programmatic = 0;                 // depth of changes made by the program
    QTreeWidgetItem* m_changedByUser = nullptr;
};

}  // namespace tsm::browser
