#pragma once
// FileListView: the file list `lv`. One model of rows (name, size, type) drawn by two views that
// share it and its selection: a QListView for the large icons, small icons and list modes, a
// QTableView with the three columns for the details mode, where grid lines can show. Only one of
// the two is visible at a time. The widget shows what FileList::FillLV gives, turns image keys
// into pictures through an IconCache, and reports what the user does: clicks, double-clicks,
// column clicks, released mouse buttons (for the pop-up menus) and finished label edits. A key
// that moves the current item reports a click on it; Enter a double-click.
//
// Names show whole where there is room: in the list and small-icon modes every item is as wide
// as the widest name asks (up to the view's width), in the details mode the name column too (up
// to what the other two columns leave, never below the width set for the columns); large icons
// wrap a name onto lines below the icon. A name too long for its cell is cut with "…", and the
// cell's tooltip shows it whole; a name shown whole has no tooltip.
//
// Items dragged out of the list reach other programs as their file URLs (text/uri-list), to be
// copied or moved there. Files and folders dropped on the list (file URLs from anywhere) are
// reported with the row they were dropped on (-1 for none) and whether to move them (Shift
// held) or copy them; the window does the work.

#include <QAbstractTableModel>
#include <QIcon>
#include <QListView>
#include <QTableView>
#include <QWidget>

#include <array>
#include <filesystem>
#include <set>
#include <vector>

#include "browser/FileList.h"

namespace tsm::browser {

class IconCache;

class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileListModel(const IconCache& icons, QObject* parent = nullptr);

    void setRows(std::vector<ListRow> rows);
    // The rows of the same folder read anew: the rows gone are taken out and the new ones put in
    // where they stand, the others told as changed where they differ, so that the views keep
    // their selection, current item and scroll position; rows kept in another order than
    // before set everything anew. Dimmed rows stay dimmed. False when nothing changed.
    bool updateRows(std::vector<ListRow> rows);
    const std::vector<ListRow>& rows() const { return m_rows; }
    void setColumnTexts(const std::array<QString, 3>& texts);
    void setColumnMarks(const std::array<HeaderMark, 3>& marks);
    // Rows shown dimmed, as after a Cut; cleared by the next setRows.
    void setGhosted(const std::set<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A drag of rows carries their paths as file URLs, to copy or move.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    // An edit of a name does not change the row: it asks for the rename, and the list is
    // refilled afterwards.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void renameRequested(int row, const QString& newText);

private:
    const IconCache& m_icons;
    std::vector<ListRow> m_rows;
    std::array<QString, 3> m_columns;
    std::array<HeaderMark, 3> m_marks{HeaderMark::Up, HeaderMark::None, HeaderMark::None};
    std::array<QIcon, 3> m_markIcons;  // none, up, down
    std::set<int> m_ghosted;
};

class FileListView final : public QWidget {
    Q_OBJECT
public:
    // The view modes of [Start] View.
    enum View { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3 };

    explicit FileListView(const IconCache& icons, QWidget* parent = nullptr);

    FileListModel& model() { return *m_model; }
    const FileListModel& model() const { return *m_model; }
    void fill(std::vector<ListRow> rows);
    // The same rows read anew: the selected items, the current one and the scroll position stay
    // where their items are still there, by path; no click is reported.
    void refill(std::vector<ListRow> rows);
    int count() const { return m_model->rowCount(); }
    const ListRow& row(int index) const { return m_model->rows()[static_cast<std::size_t>(index)]; }

    void setView(int view);
    int view() const { return m_view; }
    void setGridLines(bool on);
    bool gridLines() const { return m_grid; }
    // Widths of the three columns in pixels.
    void setColumnWidths(int width);

    // The selected rows in list order.
    std::vector<int> selectedRows() const;
    // The current (focused) row, -1 for none.
    int currentRow() const;
    void selectRow(int row);
    // Selects these rows, the first of them current; none: nothing selected.
    void selectRows(const std::vector<int>& rows);
    void clearSelection();
    // Whether the user is at something in the list that a change of its rows would break: a
    // name edited in place, a drag going on, a selection dragged out.
    bool busy() const;
    // The row under a point of this widget, -1 for none.
    int rowAt(const QPoint& position) const;
    // The view that shows the rows now, the list or the table.
    QAbstractItemView* activeView() const;
    QListView* listView() const { return m_list; }
    QTableView* tableView() const { return m_table; }
    // Starts editing the name of a row.
    void editRow(int row);

signals:
    void itemClicked(int row);
    void itemDoubleClicked(int row);
    void columnClicked(int column);
    // A mouse button released over the list; `row` -1 over the empty area.
    void mouseReleased(Qt::MouseButton button, const QPoint& globalPosition, int row);
    void selectionChanged();
    void renameRequested(int row, const QString& newText);
    // Items were dropped on the list, on row `row` (-1 over no item).
    void itemsDropped(const std::vector<std::filesystem::path>& items, int row, bool move);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The list modes' item width and the details' name column, for the names of the moment.
    void fitNames();
    // The widest name's width in pixels in the list's font, -1 for no rows; measured once per
    // fill.
    int widestName();
    // The width of a cell whose text is that wide, with its icon, in the view.
    int cellWidthFor(int textWidth, const QAbstractItemView& view) const;

    // A drag or a drop of the list's viewports.
    bool dragEvent(QAbstractItemView* view, QEvent* event);

    FileListModel* m_model;
    QListView* m_list;
    QTableView* m_table;
    int m_view = LargeIcons;
    bool m_grid = true;
    bool m_keyInView = false;  // a key press handed on to the view by the event filter
    int m_columnWidth = 0;     // as set by setColumnWidths; 0 before
    int m_widestName = -2;     // -2: not measured since the last fill
};

}  // namespace tsm::browser
