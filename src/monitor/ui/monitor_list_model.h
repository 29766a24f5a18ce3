#pragma once

// The monitor's frame list as a virtual model: it keeps only a row count and
// a pointer to the record store, and makes every cell's text with
// GetCellText when the view asks for it. Rows whose first column reads
// "Transmission" are blue, every other row red.
//
// The dialog: after a poll that stored a row, SyncRowCount() (then scroll to
// the last row); on Start, Reset() after clearing the store; on Hex/ASCII,
// SetHexSelected(); once the module version is known, SetModuleVersion().

#include <QColor>

#include "monitor/monitor_record_store.h"
#include "monitor/ui/custom_draw_list_model.h"

namespace velk::ui {

class MonitorListModel final : public CustomDrawListModel {
    Q_OBJECT

  public:
    // store must outlive the model.
    explicit MonitorListModel(const MonitorRecordStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // GetCellText, cut to the kListTextLimit characters a list cell holds
    // (the full text is what File Save writes and the detail pane shows).
    QString CellText(int row, int column) const override;
    static constexpr int kListTextLimit = 259;
    QVariant TextColorForSubItem(int row, int column) const override;

    // The list's item count: growing inserts only the new rows, shrinking
    // resets the model. Negative counts count as 0, counts above the store's
    // capacity as the capacity.
    void SetRowCount(int count);
    // SetRowCount(store.GetCount()).
    void SyncRowCount();
    // Row count 0 (the store was cleared).
    void Reset();

    // Column 4 rendering; changing it reports column 4 of every row changed.
    void SetHexSelected(bool hex);
    bool HexSelected() const { return hexSelected_; }
    // Mode and time columns need version 3 or later. Reports every cell changed.
    void SetModuleVersion(int version);
    int ModuleVersion() const { return moduleVersion_; }

    static QColor TransmissionColor() { return QColor(0, 0, 255); }
    static QColor OtherColor() { return QColor(255, 0, 0); }

  private:
    const MonitorRecordStore& store_;
    int rows_ = 0;
    bool hexSelected_ = true;
    int moduleVersion_ = -1;
};

}  // namespace velk::ui
