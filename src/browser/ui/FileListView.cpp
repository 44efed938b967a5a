/*
 * Shows a list of files as icons or as a table: one model feeds two Qt views stacked in a widget,
 * and both share one selection model, so a change of view keeps the selection. Rows enter through
 * fill, which resets everything, or refill, which applies only the differences; both then fit the
 * cells to the widest name. Clicks, keys, drops and renames are not carried out here: they leave
 * as signals with row numbers, -1 meaning no row. Row numbers hold only until the rows next
 * change.
 */
#include "FileListView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "IconCache.h"
#include "platform/FileUrls.h"

namespace tsm::browser {

namespace {

// Both roles hand out the raw bytes, because text() cannot be turned back into a path when a name
// is not valid UTF-8.
constexpr int kKeyRole = Qt::UserRole + 1;   // QByteArray: the item's key
constexpr int kPathRole = Qt::UserRole + 2;  // QByteArray: the real path's bytes

// Bytes that are not valid UTF-8 come out as replacement characters, so the result is for display
// and comparison, not for reaching the file.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Whether an item's text is cut in the cell the view gives it, as the style draws it: on one
// line, or wrapped onto the lines the cell holds.
bool textCut(const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // The style keeps this margin free on either side of the text: an area of 100 pixels with a
    // margin of 3 leaves 94 for the name.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width = area.width() - 2 * margin;
    const QFontMetrics metrics(option.font);
    // A pixel's doubt counts as cut: a tooltip too many does no harm.
    if (!(option.features & QStyleOptionViewItem::WrapText))
        return metrics.horizontalAdvance(option.text) >= width;
    // The height of 1 << 20 leaves the wrapped text all the lines it wants, so only the width
    // shapes it. The width is held to at least 1, since a narrow cell less its margins can fall to
    // zero or below.
    const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20),
                                              Qt::TextWordWrap | Qt::TextWrapAnywhere, option.text);
    return needed.height() > area.height() || needed.width() > width;
}

// The names' cells: their tooltip is the whole name, only where the cell cuts it; in the list
// modes every cell is as wide as the grid, which the view sizes for the widest name, so that a
// longer name is cut with "…" inside its cell.
class NameDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        // The cast gives null for the table, which keeps the ordinary hint, as do the large icons,
        // whose names wrap.
        if (const auto* list = qobject_cast<const QListView*>(option.widget))
            if (list->viewMode() == QListView::ListMode && list->gridSize().isValid())
                hint.setWidth(list->gridSize().width());
        return hint;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || index.column() != 0)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // The option as passed carries no text yet; initStyleOption fills the copy with the text,
        // font and features that the cell is drawn with, which textCut measures.
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        if (textCut(item))
            QToolTip::showText(event->globalPos(), item.text, view, option.rect);
        else
            QToolTip::hideText();
        // Handled in both cases. Hiding also takes away a tooltip still showing from a
        // neighbouring cell whose name was cut.
        return true;
    }
};

// The two views, which tell what the user is at (QAbstractItemView::state).
class ListView final : public QListView {
public:
    using QListView::QListView;
    // state() is protected in Qt's class, so busy() can ask it only through a subclass.
    bool idle() const { return state() == NoState; }
};
class TableView final : public QTableView {
public:
    using QTableView::QTableView;
    bool idle() const { return state() == NoState; }
};

}  // namespace

FileListModel::FileListModel(const IconCache& icons, QObject* parent)
    : QAbstractTableModel(parent), m_icons(icons) {
    // Entry 0 stays an empty icon: headerData uses the mark's number as the index, so a mark of
    // value 0 draws nothing.
    if (const QStyle* style = QApplication::style()) {
        m_markIcons[1] = style->standardIcon(QStyle::SP_ArrowUp);
        m_markIcons[2] = style->standardIcon(QStyle::SP_ArrowDown);
    }
}

// Ghosted rows are kept as row numbers, which mean nothing for the new rows, so they go too. The
// reset also makes the views drop their selection and current item.
void FileListModel::setRows(std::vector<ListRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_ghosted.clear();
    endResetModel();
}

// Turns the present rows into the given ones by removing, inserting and updating, so that the
// views keep selection, current item and scroll position for the rows that stay. Rows are matched
// by path. From A B C D to A C E D: B is removed, A and C match, E is inserted at 2, D matches. An
// order that changed cannot be told this way and falls back to a full reset. Returns whether
// anything changed.
bool FileListModel::updateRows(std::vector<ListRow> rows) {
    auto pathOf = [](const ListRow& row) -> const std::string& { return row.path.native(); };
    std::set<std::string> ghosted;
    // Remembered by path, since the row numbers in m_ghosted shift with each removal and insertion
    // below.
    for (int row : m_ghosted) ghosted.insert(pathOf(m_rows[static_cast<std::size_t>(row)]));
    bool changed = false;

    // The rows gone, in runs from the end.
    std::unordered_set<std::string> wanted;
    for (const ListRow& row : rows) wanted.insert(pathOf(row));
    // Going backwards, a removal leaves the numbers of the rows still to be looked at unchanged.
    for (int last = rowCount() - 1; last >= 0; --last) {
        if (wanted.count(pathOf(m_rows[static_cast<std::size_t>(last)]))) continue;
        int first = last;
        while (first > 0 && !wanted.count(pathOf(m_rows[static_cast<std::size_t>(first - 1)])))
            --first;
        // Qt wants the begin call while the rows are still there and the end call once they are
        // gone; both row numbers are inclusive.
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        changed = true;
        // The loop's --last then goes to first - 1, which is known to be a wanted row, or to -1,
        // which ends the loop.
        last = first;
    }
    // The new ones, in runs where they stand; the rows kept must be in the order they were.
    std::unordered_set<std::string> kept;
    // Taken after the removals, so it holds just the paths present both before and now.
    for (const ListRow& row : m_rows) kept.insert(pathOf(row));
    std::size_t at = 0;
    for (std::size_t next = 0; next < rows.size();) {
        if (at < m_rows.size() && pathOf(m_rows[at]) == pathOf(rows[next])) {
            ++at;
            ++next;
            continue;
        }
        // The row exists but stands elsewhere: with A B before and B A now, B meets A at position
        // 0. Only a reset can show that, and it clears the ghosted rows as well.
        if (kept.count(pathOf(rows[next]))) {
            setRows(std::move(rows));
            return true;
        }
        std::size_t end = next;
        while (end < rows.size() && !kept.count(pathOf(rows[end]))) ++end;
        const auto first = static_cast<int>(at);
        // The last row is inclusive, hence the -1: two new rows at position 3 are announced as 3
        // to 4.
        beginInsertRows({}, first, first + static_cast<int>(end - next) - 1);
        // Copied, not moved: the comparison further down still reads these entries of `rows`.
        m_rows.insert(m_rows.begin() + first, rows.begin() + static_cast<std::ptrdiff_t>(next),
                      rows.begin() + static_cast<std::ptrdiff_t>(end));
        endInsertRows();
        changed = true;
        at += end - next;
        next = end;
    }
    // Rows can be left over when a path occurs more than once: from A A to A nothing is removed
    // above, the walk ends after one match, and 2 rows stand against 1. The reset keeps the
    // index-by-index comparison below within bounds.
    if (m_rows.size() != rows.size()) {
        setRows(std::move(rows));
        return true;
    }
    // What changed in the rows kept (a size, a type).
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i] == rows[i]) continue;
        m_rows[i] = std::move(rows[i]);
        emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), 2));
        changed = true;
    }
    // The remembered paths become row numbers again; paths that are gone simply drop out. An
    // unchanged set is not set anew, which spares a repaint of all rows.
    std::set<int> dimmed;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (ghosted.count(pathOf(m_rows[i]))) dimmed.insert(static_cast<int>(i));
    if (dimmed != m_ghosted) setGhosted(dimmed);
    return changed;
}

void FileListModel::setColumnTexts(const std::array<QString, 3>& texts) {
    m_columns = texts;
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void FileListModel::setColumnMarks(const std::array<HeaderMark, 3>& marks) {
    m_marks = marks;
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void FileListModel::setGhosted(const std::set<int>& rows) {
    m_ghosted = rows;
    // Announces all rows, as the ones no longer ghosted must be redrawn too. Without rows,
    // index(0, 0) would be no valid index.
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // In a table no item has children, and Qt asks with a valid parent to find out; any answer but
    // 0 would make it look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ListRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Editing starts from the very text shown, which lets setData tell an unchanged name
            // by comparing the two.
            switch (index.column()) {
                case 0:
                    return text(row.text);
                case 1:
                    return text(row.sizeText);
                case 2:
                    return text(row.typeName);
            }
            return {};
        case Qt::DecorationRole:
            if (index.column() != 0) return {};
            // A ghosted item's icon is rendered in the disabled state here, because the view
            // itself sees an enabled item and would draw it in full colour.
            if (m_ghosted.count(index.row()))
                return m_icons.icon(row.iconKey).pixmap(32, QIcon::Disabled);
            return m_icons.icon(row.iconKey);
        case Qt::ForegroundRole:
            if (m_ghosted.count(index.row()))
                return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == 1) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case Qt::ToolTipRole:
            return index.column() == 0 ? text(row.text) : QVariant();
        case kKeyRole:
            return QByteArray::fromStdString(row.key);
        case kPathRole:
            return QByteArray::fromStdString(row.path.native());
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 2) return {};
    if (role == Qt::DisplayRole) return m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DecorationRole)
        return m_markIcons[static_cast<std::size_t>(m_marks[static_cast<std::size_t>(section)])];
    return {};
}

// Every column can start a drag, but only the name opens an editor. No item is marked as a drop
// target: dragEvent takes the drops before the views would ask.
Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid()) f |= Qt::ItemIsDragEnabled;
    if (index.isValid() && index.column() == 0) f |= Qt::ItemIsEditable;
    return f;
}

QStringList FileListModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
    // A selection made in the table has an index for each column; the set makes one path of each
    // row and puts them in list order, whatever the order of selecting.
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < rowCount()) rows.insert(index.row());
    std::vector<std::filesystem::path> paths;
    for (int row : rows) paths.push_back(m_rows[static_cast<std::size_t>(row)].path);
    // With null the view starts no drag at all.
    return paths.empty() ? nullptr : platform::uriListData(paths);
}

Qt::DropActions FileListModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

// Never changes the row: the new name is only asked for through renameRequested, and the list
// shows it once new rows arrive. That is why it returns false even after emitting. Closing the
// editor with the name unchanged asks for nothing.
bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0) return false;
    const QString newText = value.toString();
    if (newText == text(m_rows[static_cast<std::size_t>(index.row())].text)) return false;
    emit renameRequested(index.row(), newText);
    return false;
}

FileListView::FileListView(const IconCache& icons, QWidget* parent)
    : QWidget(parent), m_model(new FileListModel(icons, this)) {
    setObjectName("lv");
    m_list = new ListView(this);
    m_list->setObjectName("lvIcons");
    m_table = new TableView(this);
    m_table->setObjectName("lvDetails");
    m_list->setModel(m_model);
    m_table->setModel(m_model);
    // Must come after both setModel calls, because setModel gives a view a fresh selection model.
    // From here on, selecting in one view selects in the other, and code below can use the list's
    // selection model whichever view shows.
    m_table->setSelectionModel(m_list->selectionModel());

    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(m_list), static_cast<QAbstractItemView*>(m_table)}) {
        v->setItemDelegate(new NameDelegate(v));
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        // Mouse and drag events reach a view's viewport while keys reach the view itself, so
        // eventFilter is installed on both.
        v->viewport()->installEventFilter(this);
        v->setDragEnabled(true);
        v->setAcceptDrops(true);
        v->setDragDropMode(QAbstractItemView::DragDrop);
        v->setDefaultDropAction(Qt::CopyAction);
        connect(v, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& index) { emit itemClicked(index.row()); });
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { emit itemDoubleClicked(index.row()); });
        v->installEventFilter(this);
    }
    m_list->setUniformItemSizes(true);
    // Items are laid out 500 at a time with the event loop running in between, so that a large
    // folder does not freeze the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(500);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideRight);

    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height taken from the font, 19 pixels for a line of 15, so no row has to
    // be measured.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->setIconSize(QSize(16, 16));
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { emit columnClicked(column); });
    // One connection serves both views, as they share this selection model.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });
    connect(m_model, &FileListModel::renameRequested, this, &FileListView::renameRequested);

    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    layout->addWidget(m_table);
    // Comes last: it needs the layout with both views in it.
    setView(LargeIcons);
}

void FileListView::fill(std::vector<ListRow> rows) {
    m_model->setRows(std::move(rows));
    // -2 means not measured since the rows changed. fitNames reads the width through widestName,
    // so it has to be reset first.
    m_widestName = -2;
    fitNames();
    activeView()->scrollToTop();
}

void FileListView::refill(std::vector<ListRow> rows) {
    // Unlike fill, this does not scroll, and when nothing changed the measured width stays good.
    if (m_model->updateRows(std::move(rows))) {
        m_widestName = -2;
        fitNames();
    }
}

// The result is kept until the rows change: -2 stands for unknown, -1 for a list without rows,
// which is an answer too and not measured again.
int FileListView::widestName() {
    if (m_widestName != -2) return m_widestName;
    // Each name's width first estimated as the sum of its characters' widths, then only the
    // widest few by that estimate measured as laid out: a folder of 10,000 names costs a few
    // milliseconds instead of a layout of each.
    const QFontMetrics metrics(m_list->font());
    const std::vector<ListRow>& rows = m_model->rows();
    std::unordered_map<char16_t, int> advances;
    std::vector<int> estimates(rows.size());
    int widestEstimate = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int sum = 0;
        for (const QChar c : text(rows[i].text)) {
            // Each UTF-16 unit is measured only the first time it turns up. Halves of a surrogate
            // pair are counted separately, which is good enough for an estimate.
            auto [it, added] = advances.try_emplace(c.unicode(), 0);
            if (added) it->second = metrics.horizontalAdvance(c);
            sum += it->second;
        }
        estimates[i] = sum;
        widestEstimate = std::max(widestEstimate, sum);
    }
    // Kerning and joined letters move a name by a few pixels at most.
    const int slack = 2 * metrics.height();
    int widest = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (estimates[i] >= widestEstimate - slack)
            widest = std::max(widest, metrics.horizontalAdvance(text(rows[i].text)));
    m_widestName = widest;
    return widest;
}

int FileListView::cellWidthFor(int textWidth, const QAbstractItemView& view) const {
    // The style's margins around the icon and around the text, and a little room besides.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    // An icon of 16, text of 100 and a margin of 3 give 16 + 100 + 18 + 8 = 142 pixels.
    return view.iconSize().width() + textWidth + 6 * margin + 8;
}

void FileListView::fitNames() {
    // Large icons wrap names in their designed cell; the other modes measure only when shown.
    if (m_view == LargeIcons) return;
    const int widest = widestName();
    if (m_view == Details) {
        // Until setColumnWidths has given a width there is nothing to widen from.
        if (m_columnWidth <= 0) return;
        int name = m_columnWidth;
        if (widest >= 0) {
            // The name column may grow only into what the other two leave. With columns of 150, a
            // viewport of 600 and a name needing 400, the room is 300 and so is the column; with
            // less than 150 of room it stays at 150 and the table scrolls sideways.
            const int room =
                m_table->viewport()->width() - m_table->columnWidth(1) - m_table->columnWidth(2);
            name = std::max(m_columnWidth, std::min(cellWidthFor(widest, *m_table), room));
        }
        m_table->setColumnWidth(0, name);
        return;
    }
    const int line = fontMetrics().height();
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    // At least 12 line heights, 180 pixels for a line of 15, and beyond that as wide as the widest
    // name needs but no wider than the viewport.
    int width = 12 * line;
    if (widest >= 0)
        width =
            std::max(width, std::min(cellWidthFor(widest, *m_list), m_list->viewport()->width()));
    const QSize grid(width, std::max(small, line) + 4);
    // Setting the grid lays all items out again, so an unchanged size is not set; this runs at
    // every resize.
    if (m_list->gridSize() != grid) m_list->setGridSize(grid);
}

// The widths are capped by the viewport, so they follow its size. The names are not measured
// again, as widestName keeps its result.
void FileListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitNames();
}

void FileListView::setView(int view) {
    if (view < LargeIcons || view > Details) return;
    m_view = view;
    // The cast holds because the constructor installs a QStackedLayout and nothing here replaces
    // it.
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    if (view == Details) {
        layout->setCurrentWidget(m_table);
        fitNames();
        return;
    }
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int large = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const int line = fontMetrics().height();
    switch (view) {
        case LargeIcons:
            m_list->setViewMode(QListView::IconMode);
            m_list->setFlow(QListView::LeftToRight);
            m_list->setIconSize(QSize(large, large));
            // Leaves room below the icon for wrapped lines of text: with icons of 32 and a line of
            // 15 the cell is 122 by 77.
            m_list->setGridSize(QSize(large + 6 * line, large + 3 * line));
            break;
        case SmallIcons:
            m_list->setViewMode(QListView::ListMode);
            m_list->setFlow(QListView::LeftToRight);
            m_list->setIconSize(QSize(small, small));
            break;
        case List:
            m_list->setViewMode(QListView::ListMode);
            m_list->setFlow(QListView::TopToBottom);
            m_list->setIconSize(QSize(small, small));
            break;
    }
    // Needs m_view and the icon size already set, as the cell width includes the icon. For large
    // icons it returns at once and leaves the grid set above.
    fitNames();
    // Large icons wrap long names onto a second line, so each item has its own height; the other
    // modes show one line per item.
    m_list->setUniformItemSizes(view != LargeIcons);
    m_list->setWordWrap(view == LargeIcons);
    m_list->setWrapping(true);
    m_list->setMovement(QListView::Static);
    // The view mode and the movement turn drags off where items cannot move: ours still go.
    m_list->setDragEnabled(true);
    m_list->viewport()->setAcceptDrops(true);
    m_list->setResizeMode(QListView::Adjust);
    layout->setCurrentWidget(m_list);
}

void FileListView::setGridLines(bool on) {
    m_grid = on;
    m_table->setShowGrid(on);
}

void FileListView::setColumnWidths(int width) {
    m_columnWidth = width;
    // All three columns are set before fitNames widens the first, because the room it reckons with
    // depends on the other two.
    for (int column = 0; column < 3; ++column) m_table->setColumnWidth(column, width);
    fitNames();
}

// Selecting in the table brings three indexes a row, in the icon views one, always with column 0,
// so counting only that column serves both. The rows come out ascending and without duplicates,
// not in the order of selecting.
std::vector<int> FileListView::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        if (index.column() == 0) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int FileListView::currentRow() const {
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void FileListView::selectRow(int row) {
    if (row < 0 || row >= count()) return;
    const QModelIndex index = m_model->index(row, 0);
    // Rows selects all columns, so the row looks selected as a whole if the table is shown later.
    m_list->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    activeView()->scrollTo(index);
}

void FileListView::selectRows(const std::vector<int>& rows) {
    QItemSelectionModel* selection = m_list->selectionModel();
    QItemSelection chosen;
    // Row numbers outside the list are passed over; if none is left, the selection is cleared
    // rather than kept.
    for (int row : rows)
        if (row >= 0 && row < count())
            chosen.select(m_model->index(row, 0), m_model->index(row, 2));
    if (chosen.isEmpty()) {
        clearSelection();
        return;
    }
    const QModelIndex first = chosen.indexes().front();
    // NoUpdate moves only the current item, the place the keyboard goes on from. The selection is
    // then replaced in one step instead of row by row.
    selection->setCurrentIndex(m_model->index(first.row(), 0), QItemSelectionModel::NoUpdate);
    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    activeView()->scrollTo(m_model->index(first.row(), 0));
}

void FileListView::clearSelection() {
    // The current item stays where it is, so currentRow() can still name a row with nothing
    // selected.
    m_list->selectionModel()->clearSelection();
}

// Anything but NoState counts as busy: a name being edited, a drag, a selection being pulled open.
// The casts hold because the constructor makes exactly these two types.
bool FileListView::busy() const {
    return m_view == Details ? !static_cast<const TableView*>(m_table)->idle()
                             : !static_cast<const ListView*>(m_list)->idle();
}

int FileListView::rowAt(const QPoint& position) const {
    QAbstractItemView* view = activeView();
    // `position` is in this widget's coordinates, while indexAt expects the viewport's, which lie
    // below the header in the table.
    const QPoint inViewport = view->viewport()->mapFrom(this, position);
    const QModelIndex index = view->indexAt(inViewport);
    return index.isValid() ? index.row() : -1;
}

QAbstractItemView* FileListView::activeView() const {
    return m_view == Details ? static_cast<QAbstractItemView*>(m_table) : m_list;
}

void FileListView::editRow(int row) {
    if (row < 0 || row >= count()) return;
    // What is typed comes back through the model's setData and leaves as renameRequested.
    activeView()->edit(m_model->index(row, 0));
}

// Answers a drag or drop on a view's viewport; true means the view must not see the event. Other
// event types give false and go their usual way.
bool FileListView::dragEvent(QAbstractItemView* view, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // One cast serves both, as QDragEnterEvent derives from QDragMoveEvent.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const Qt::DropAction action = platform::fileDropAction(*drag);
            if (action == Qt::IgnoreAction) {
                drag->ignore();
            } else {
                drag->setDropAction(action);
                drag->accept();
            }
            return true;
        }
        // The view was never told that the drag came in, so it is not told that it left.
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const Qt::DropAction action = platform::fileDropAction(*drop);
            if (action == Qt::IgnoreAction) {
                drop->ignore();
                return true;
            }
            const QModelIndex index = view->indexAt(drop->position().toPoint());
            // Set before accepting, so that the source of the drag learns which action was taken.
            drop->setDropAction(action);
            drop->accept();
            // Only reports the drop: the paths, the row under the pointer or -1 for blank space,
            // and whether it is a move.
            emit itemsDropped(platform::localPaths(*drop->mimeData()),
                              index.isValid() ? index.row() : -1, action == Qt::MoveAction);
            return true;
        }
        default:
            return false;
    }
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
    // Drags over the views and drops on them are the window's, not the views' own moves.
    if (watched == m_list->viewport() && dragEvent(m_list, event)) return true;
    if (watched == m_table->viewport() && dragEvent(m_table, event)) return true;
    // Enter opens the current item, as a double-click does. While a name is edited the editor
    // has the focus and takes the key.
    if (event->type() == QEvent::KeyPress && (watched == m_list || watched == m_table)) {
        // Return is the main key, Enter the one on the number pad. Without a current item the key
        // goes on to the view like any other.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentRow() >= 0) {
            emit itemDoubleClicked(currentRow());
            return true;
        }
        // Any other key goes to the view first; one that moved the current item (an arrow,
        // Home, End, a Page key, a name typed) has clicked it. Home and End go to the first and
        // the last item in every view, as in the icon views, not along the table's columns.
        if (!m_keyInView) {
            const int before = currentRow();
            auto* press = static_cast<QKeyEvent*>(event);
            // sendEvent comes back through this same filter. The flag lets that second pass fall
            // through to the view; without it the filter would send the key to itself without end.
            m_keyInView = true;
            if (watched == m_table && (key == Qt::Key_Home || key == Qt::Key_End)) {
                // With Ctrl held, a table takes Home and End along the rows instead of along the
                // columns, so the key is sent on with that modifier added.
                QKeyEvent toRow(press->type(), key, press->modifiers() | Qt::ControlModifier,
                                press->text(), press->isAutoRepeat());
                QCoreApplication::sendEvent(watched, &toRow);
            } else {
                QCoreApplication::sendEvent(watched, event);
            }
            m_keyInView = false;
            // Handed on once: what the view left went to its parents already.
            event->accept();
            // A key that left the current item in place, such as an arrow at the end of the list,
            // reports no click.
            if (const int now = currentRow(); now != before && now >= 0) emit itemClicked(now);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == m_list->viewport() || watched == m_table->viewport())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* viewport = static_cast<QWidget*>(watched);
        const QModelIndex index =
            (watched == m_list->viewport() ? static_cast<QAbstractItemView*>(m_list) : m_table)
                ->indexAt(mouse->position().toPoint());
        // Reported but not consumed: the view handles the release afterwards, so mouseReleased
        // comes before the itemClicked of the same click.
        emit mouseReleased(mouse->button(), viewport->mapToGlobal(mouse->position().toPoint()),
                           index.isValid() ? index.row() : -1);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tsm::browser
