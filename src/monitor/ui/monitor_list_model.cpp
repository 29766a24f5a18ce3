#include "monitor/ui/monitor_list_model.h"

#include <algorithm>
#include <string>

#include "monitor/monitor_cell_text.h"

namespace velk::ui {

MonitorListModel::MonitorListModel(const MonitorRecordStore& store, QObject* parent)
    : CustomDrawListModel(parent), store_(store) {}

int MonitorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int MonitorListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMonitorColumnCount;
}

QVariant MonitorListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kMonitorColumnCount)
        return {};
    return QString::fromLatin1(MonitorColumnHeader(section));
}

QString MonitorListModel::CellText(int row, int column) const {
    const MonitorRecord record = store_.Get(row);
    const std::string text = GetCellText(record, column, moduleVersion_, hexSelected_);
    return QString::fromLatin1(text.data(),
                               static_cast<qsizetype>(std::min<size_t>(text.size(), kListTextLimit)));
}

QVariant MonitorListModel::TextColorForSubItem(int row, int) const {
    const bool transmitted =
        CellText(row, kColumnDirection) == QLatin1String(MonitorDirectionText(1));
    return transmitted ? TransmissionColor() : OtherColor();
}

void MonitorListModel::SetRowCount(int count) {
    if (count < 0)
        count = 0;
    if (count > MonitorRecordStore::kCapacity)
        count = MonitorRecordStore::kCapacity;
    if (count == rows_)
        return;
    if (count > rows_) {
        beginInsertRows({}, rows_, count - 1);
        rows_ = count;
        endInsertRows();
        return;
    }
    beginResetModel();
    rows_ = count;
    endResetModel();
}

void MonitorListModel::SyncRowCount() {
    SetRowCount(store_.GetCount());
}

void MonitorListModel::Reset() {
    beginResetModel();
    rows_ = 0;
    endResetModel();
}

void MonitorListModel::SetHexSelected(bool hex) {
    if (hex == hexSelected_)
        return;
    hexSelected_ = hex;
    if (rows_ > 0)
        emit dataChanged(index(0, kColumnData), index(rows_ - 1, kColumnData), {Qt::DisplayRole});
}

void MonitorListModel::SetModuleVersion(int version) {
    if (version == moduleVersion_)
        return;
    moduleVersion_ = version;
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, kMonitorColumnCount - 1));
}

}  // namespace velk::ui
