#pragma once

// A table model whose colours and fonts come from overridable hooks, per row
// (item) and per cell (sub-item). Every hook answers an invalid QVariant by
// default, which lets the view use its own; a sub-item hook that answers
// wins over the item hook of its row. Selection colours stay the view's.
//
// Subclasses give the cell texts (CellText), rowCount and columnCount.

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

namespace velk::ui {

class CustomDrawListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;

    // DisplayRole: CellText; ForegroundRole, BackgroundRole, FontRole: the hooks.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    virtual QString CellText(int row, int column) const = 0;

    // A QFont, a QColor (or QBrush), or invalid for the view's own.
    virtual QVariant FontForItem(int row) const;
    virtual QVariant TextColorForItem(int row) const;
    virtual QVariant BkColorForItem(int row) const;
    virtual QVariant FontForSubItem(int row, int column) const;
    virtual QVariant TextColorForSubItem(int row, int column) const;
    virtual QVariant BkColorForSubItem(int row, int column) const;
};

}  // namespace velk::ui
