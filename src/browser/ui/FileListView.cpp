#include "FileListView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStackedLayout>
#include <QStyle>

#include "IconCache.h"

namespace tsm::browser {

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;   // QByteArray: the item's key
constexpr int kPathRole = Qt::UserRole + 2;  // QByteArray: the real path's bytes

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

FileListModel::FileListModel(const IconCache& icons, QObject* parent)
    : QAbstractTableModel(parent), m_icons(icons) {
    if (const QStyle* style = QApplication::style()) {
        m_markIcons[1] = style->standardIcon(QStyle::SP_ArrowUp);
        m_markIcons[2] = style->standardIcon(QStyle::SP_ArrowDown);
    }
}

void FileListModel::setRows(std::vector<ListRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_ghosted.clear();
    endResetModel();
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
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ListRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case 0: return text(row.text);
                case 1: return text(row.sizeText);
                case 2: return text(row.typeName);
            }
            return {};
        case Qt::DecorationRole:
            if (index.column() != 0) return {};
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
        case kKeyRole: return QByteArray::fromStdString(row.key);
        case kPathRole: return QByteArray::fromStdString(row.path.native());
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

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0) f |= Qt::ItemIsEditable;
    return f;
}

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
    m_list = new QListView(this);
    m_list->setObjectName("lvIcons");
    m_table = new QTableView(this);
    m_table->setObjectName("lvDetails");
    m_list->setModel(m_model);
    m_table->setModel(m_model);
    m_table->setSelectionModel(m_list->selectionModel());

    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_list),
                                 static_cast<QAbstractItemView*>(m_table)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& index) { emit itemClicked(index.row()); });
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { emit itemDoubleClicked(index.row()); });
        v->installEventFilter(this);
    }
    m_list->setUniformItemSizes(true);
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
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->setIconSize(QSize(16, 16));
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { emit columnClicked(column); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });
    connect(m_model, &FileListModel::renameRequested, this, &FileListView::renameRequested);

    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    layout->addWidget(m_table);
    setView(LargeIcons);
}

void FileListView::fill(std::vector<ListRow> rows) {
    m_model->setRows(std::move(rows));
    activeView()->scrollToTop();
}

void FileListView::setView(int view) {
    if (view < LargeIcons || view > Details) return;
    m_view = view;
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    if (view == Details) {
        layout->setCurrentWidget(m_table);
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
            m_list->setGridSize(QSize(large + 6 * line, large + 3 * line));
            break;
        case SmallIcons:
            m_list->setViewMode(QListView::ListMode);
            m_list->setFlow(QListView::LeftToRight);
            m_list->setIconSize(QSize(small, small));
            m_list->setGridSize(QSize(12 * line, std::max(small, line) + 4));
            break;
        case List:
            m_list->setViewMode(QListView::ListMode);
            m_list->setFlow(QListView::TopToBottom);
            m_list->setIconSize(QSize(small, small));
            m_list->setGridSize(QSize(12 * line, std::max(small, line) + 4));
            break;
    }
    // Large icons wrap long names onto a second line, so each item has its own height; the other
    // modes show one line per item.
    m_list->setUniformItemSizes(view != LargeIcons);
    m_list->setWrapping(true);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    layout->setCurrentWidget(m_list);
}

void FileListView::setGridLines(bool on) {
    m_grid = on;
    m_table->setShowGrid(on);
}

void FileListView::setColumnWidths(int width) {
    for (int column = 0; column < 3; ++column) m_table->setColumnWidth(column, width);
}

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
    m_list->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    activeView()->scrollTo(index);
}

void FileListView::clearSelection() { m_list->selectionModel()->clearSelection(); }

int FileListView::rowAt(const QPoint& position) const {
    QAbstractItemView* view = activeView();
    const QPoint inViewport = view->viewport()->mapFrom(this, position);
    const QModelIndex index = view->indexAt(inViewport);
    return index.isValid() ? index.row() : -1;
}

QAbstractItemView* FileListView::activeView() const {
    return m_view == Details ? static_cast<QAbstractItemView*>(m_table) : m_list;
}

void FileListView::editRow(int row) {
    if (row < 0 || row >= count()) return;
    activeView()->edit(m_model->index(row, 0));
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
    // Enter opens the current item, as a double-click does. While a name is edited the editor
    // has the focus and takes the key.
    if (event->type() == QEvent::KeyPress && (watched == m_list || watched == m_table)) {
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
            m_keyInView = true;
            if (watched == m_table && (key == Qt::Key_Home || key == Qt::Key_End)) {
                QKeyEvent toRow(press->type(), key, press->modifiers() | Qt::ControlModifier,
                                press->text(), press->isAutoRepeat());
                QCoreApplication::sendEvent(watched, &toRow);
            } else {
                QCoreApplication::sendEvent(watched, event);
            }
            m_keyInView = false;
            // Handed on once: what the view left went to its parents already.
            event->accept();
            if (const int now = currentRow(); now != before && now >= 0) emit itemClicked(now);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == m_list->viewport() || watched == m_table->viewport())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* viewport = static_cast<QWidget*>(watched);
        const QModelIndex index = (watched == m_list->viewport() ? static_cast<QAbstractItemView*>(m_list)
                                                                  : m_table)
                                      ->indexAt(mouse->position().toPoint());
        emit mouseReleased(mouse->button(), viewport->mapToGlobal(mouse->position().toPoint()),
                           index.isValid() ? index.row() : -1);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tsm::browser
