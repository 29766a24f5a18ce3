/*
 * Answers a view's queries for one cell by calling the virtual hooks: the text hook directly, and
 * for colours and fonts a cell hook and a row hook, of which one answer is kept.
 */
#include "monitor/ui/custom_draw_list_model.h"

namespace velk::ui {

namespace {

// Both arguments are evaluated before the call, so the row hook runs even when the cell hook
// answers.
QVariant Either(const QVariant& subItem, const QVariant& item) {
    return subItem.isValid() ? subItem : item;
}

}  // namespace

QVariant CustomDrawListModel::data(const QModelIndex& index, int role) const {
    // checkIndex also refuses an out-of-range index, so the hooks get a row and column that exist.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row(), column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return CellText(row, column);
        case Qt::ForegroundRole:
            return Either(TextColorForSubItem(row, column), TextColorForItem(row));
        case Qt::BackgroundRole:
            return Either(BkColorForSubItem(row, column), BkColorForItem(row));
        case Qt::FontRole:
            return Either(FontForSubItem(row, column), FontForItem(row));
        default:
            return {};
    }
}

QVariant CustomDrawListModel::FontForItem(int) const {
    return {};
}
QVariant CustomDrawListModel::TextColorForItem(int) const {
    return {};
}
QVariant CustomDrawListModel::BkColorForItem(int) const {
    return {};
}
QVariant CustomDrawListModel::FontForSubItem(int, int) const {
    return {};
}
QVariant CustomDrawListModel::TextColorForSubItem(int, int) const {
    return {};
}
QVariant CustomDrawListModel::BkColorForSubItem(int, int) const {
    return {};
}

}  // namespace velk::ui
