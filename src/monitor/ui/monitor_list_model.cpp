/*
 * Answers a view's requests for cells by reading the record store through one row mapping:
 * StoreRow() is the row itself while no filter is on, and an entry of shown_ otherwise. covered_
 * is how many store rows the model has announced, so the store may already hold more. New rows
 * reach the view only through SetRowCount(), which changes covered_ and shown_ together. No cell
 * text is kept, so the setters for rendering only store a value and report the cells it affects.
 */
#include "monitor/ui/monitor_list_model.h"

#include <algorithm>
#include <string>

#include "monitor/monitor_cell_text.h"
#include "monitor/record_match.h"

namespace velk::ui {

MonitorListModel::MonitorListModel(const MonitorRecordStore& store, QObject* parent)
    : CustomDrawListModel(parent), store_(store) {}

int MonitorListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a cell, and cells have no children.
    if (parent.isValid())
        return 0;
    // Uses covered_, not the store's own count, because Qt expects the row count to change only
    // between the begin and end calls.
    return filter_ == DirectionFilter::All ? covered_ : static_cast<int>(shown_.size());
}

int MonitorListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMonitorColumnCount + (HasFrameColumn() ? 1 : 0);
}

QVariant MonitorListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    if (section == kColumnFrame)
        return QString::fromLatin1(kFrameColumnHeader);
    return QString::fromLatin1(MonitorColumnHeader(section));
}

QString MonitorListModel::CellText(int row, int column) const {
    const int storeRow = StoreRow(row);
    if (storeRow < 0)
        return {};
    const MonitorRecord record = store_.Get(storeRow);
    std::string text;
    if (column == kColumnFrame) {
        // FrameMatching() also proves layouts_ non-null, so the dereference below depends on this
        // test. An empty record leaves the cell blank.
        if (FrameMatching() && record.Size() > 0)
            text = FrameColumnText(layouts_->Document(),
                                   MatchRecord(*layouts_, record, moduleVersion_));
    } else {
        text = GetCellText(record, column, moduleVersion_, hexSelected_);
    }
    // Latin-1 is one byte a character, so cutting by bytes cannot split one: a text of 300 bytes
    // shows its first 259.
    return QString::fromLatin1(
        text.data(), static_cast<qsizetype>(std::min<size_t>(text.size(), kListTextLimit)));
}

QVariant MonitorListModel::TextColorForSubItem(int row, int) const {
    const bool transmitted =
        CellText(row, kColumnDirection) == QLatin1String(MonitorDirectionText(1));
    return transmitted ? TransmissionColor() : OtherColor();
}

bool MonitorListModel::Shown(int storeRow) const {
    if (filter_ == DirectionFilter::All)
        return true;
    // By what the Form column reads, so the filter hides what the user sees.
    const std::string form =
        GetCellText(store_.Get(storeRow), kColumnDirection, moduleVersion_, hexSelected_);
    return form == MonitorDirectionText(filter_ == DirectionFilter::Transmitted ? 1 : 0);
}

void MonitorListModel::RebuildShown() {
    shown_.clear();
    if (filter_ == DirectionFilter::All)
        return;
    // The ascending scan leaves shown_ sorted, which the binary search in ListRow() relies on.
    for (int r = 0; r < covered_; ++r)
        if (Shown(r))
            shown_.push_back(r);
}

void MonitorListModel::SetRowCount(int count) {
    count = std::clamp(count, 0, MonitorRecordStore::kCapacity);
    if (count == covered_)
        return;
    // When shrinking, covered_ must be lowered before RebuildShown(), which scans up to it.
    if (count < covered_) {
        beginResetModel();
        covered_ = count;
        RebuildShown();
        endResetModel();
        return;
    }
    if (filter_ == DirectionFilter::All) {
        // Qt takes an inclusive last row: growing from 3 to 5 inserts rows 3 to 4.
        beginInsertRows({}, covered_, count - 1);
        covered_ = count;
        endInsertRows();
        return;
    }
    // The new rows are tested before anything is inserted, because beginInsertRows() needs the
    // final range while shown_ is still unchanged.
    std::vector<int> added;
    for (int r = covered_; r < count; ++r)
        if (Shown(r))
            added.push_back(r);
    // Advances even when every new row is hidden, or the next call would test the same rows again.
    // Nothing has to be announced then, since rowCount() reads shown_ under a filter.
    covered_ = count;
    if (added.empty())
        return;
    const int first = static_cast<int>(shown_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    shown_.insert(shown_.end(), added.begin(), added.end());
    endInsertRows();
}

void MonitorListModel::SyncRowCount() {
    SetRowCount(store_.GetCount());
}

// Only the row bookkeeping is cleared; the filter, version and layouts stay, and the next
// SetRowCount() starts from store row 0.
void MonitorListModel::Reset() {
    beginResetModel();
    covered_ = 0;
    shown_.clear();
    endResetModel();
}

void MonitorListModel::SetHexSelected(bool hex) {
    if (hex == hexSelected_)
        return;
    hexSelected_ = hex;
    if (rowCount() > 0)
        emit dataChanged(index(0, kColumnData), index(rowCount() - 1, kColumnData),
                         {Qt::DisplayRole});
}

void MonitorListModel::SetModuleVersion(int version) {
    if (version == moduleVersion_)
        return;
    moduleVersion_ = version;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void MonitorListModel::SetFrameLayouts(const FrameLayouts* layouts) {
    // Layouts without frames are stored as null, so HasFrameColumn() can be a plain pointer test.
    if (layouts && !layouts->HasFrames())
        layouts = nullptr;
    if (layouts == layouts_)
        return;
    beginResetModel();
    layouts_ = layouts;
    endResetModel();
}

void MonitorListModel::SetFrameMatching(bool on) {
    if (on == matching_)
        return;
    matching_ = on;
    if (HasFrameColumn() && rowCount() > 0)
        emit dataChanged(index(0, kColumnFrame), index(rowCount() - 1, kColumnFrame),
                         {Qt::DisplayRole});
}

FrameMatchResult MonitorListModel::MatchOfStoreRow(int storeRow) const {
    if (!HasFrameColumn())
        return {};
    return MatchRecord(*layouts_, store_.Get(storeRow), moduleVersion_);
}

void MonitorListModel::SetDirectionFilter(DirectionFilter filter) {
    if (filter == filter_)
        return;
    beginResetModel();
    filter_ = filter;
    RebuildShown();
    endResetModel();
}

int MonitorListModel::StoreRow(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    return filter_ == DirectionFilter::All ? row : shown_[static_cast<size_t>(row)];
}

int MonitorListModel::ListRow(int storeRow) const {
    if (storeRow < 0 || storeRow >= covered_)
        return -1;
    if (filter_ == DirectionFilter::All)
        return storeRow;
    // With shown_ holding 1, 4, 7, store row 4 gives list row 1; store row 5 lands on the 7, which
    // differs, and gives -1.
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), storeRow);
    return it != shown_.end() && *it == storeRow ? static_cast<int>(it - shown_.begin()) : -1;
}

QString MonitorListModel::RowCountText() const {
    const int total = covered_;
    // Singular or plural follows the total, not the visible count: one hidden row reads "0 of 1
    // row".
    const QString rows = total == 1 ? QStringLiteral("row") : QStringLiteral("rows");
    if (filter_ == DirectionFilter::All)
        return QStringLiteral("%1 %2").arg(total).arg(rows);
    return QStringLiteral("%1 of %2 %3").arg(rowCount()).arg(total).arg(rows);
}

}  // namespace velk::ui
