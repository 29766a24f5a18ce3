#pragma once

// The monitor's frame list as a virtual model: it keeps only a row count and
// a pointer to the record store, and makes every cell's text with
// GetCellText when the view asks for it. Rows whose first column reads
// "Transmission" are blue, every other row red.
//
// With a document's frame layouts a sixth column "Frame" names the frame
// each row is (FrameColumnText); without, the list has the five columns.
//
// A direction filter hides rows without touching the store: the model then
// keeps the store indexes of the rows it shows. Rows of the model are rows
// of the view; StoreRow() gives the record behind one.
//
// The dialog: after a poll that stored a row, SyncRowCount() (then scroll to
// the last row); on Start, Reset() after clearing the store; on Hex/ASCII,
// SetHexSelected(); once the module version is known, SetModuleVersion().

#include <QColor>
#include <vector>

#include "frames/frame_matcher.h"
#include "monitor/monitor_record_store.h"
#include "monitor/ui/custom_draw_list_model.h"

namespace velk::ui {

enum class DirectionFilter { All, Transmitted, Received };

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

    // The store rows the list covers: growing inserts only the new rows
    // that are shown, shrinking resets the model. Negative counts count as
    // 0, counts above the store's capacity as the capacity.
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

    // The Frame column, when layouts has frames (nullptr: none); layouts
    // must outlive the model. Resets the model: the columns change.
    void SetFrameLayouts(const FrameLayouts* layouts);
    bool HasFrameColumn() const { return layouts_ != nullptr; }
    // Rows are matched only while on (the rows are of the document's
    // channel); off, the Frame cells are empty.
    void SetFrameMatching(bool on);
    bool FrameMatching() const { return HasFrameColumn() && matching_; }
    // The match of a store row; nothing matched without layouts.
    FrameMatchResult MatchOfStoreRow(int storeRow) const;

    void SetDirectionFilter(DirectionFilter filter);
    DirectionFilter Filter() const { return filter_; }
    // The store row behind a list row (-1 outside the list), and the list
    // row showing a store row (-1 when it is hidden or not covered).
    int StoreRow(int row) const;
    int ListRow(int storeRow) const;
    // Store rows covered, shown or hidden.
    int StoreRowCount() const { return covered_; }
    // "3 rows", or with a filter "1 of 3 rows".
    QString RowCountText() const;

    static QColor TransmissionColor() { return QColor(0, 0, 255); }
    static QColor OtherColor() { return QColor(255, 0, 0); }

  private:
    bool Shown(int storeRow) const;
    void RebuildShown();

    const MonitorRecordStore& store_;
    int covered_ = 0;
    // The store rows shown, in order, while a filter is on.
    std::vector<int> shown_;
    DirectionFilter filter_ = DirectionFilter::All;
    bool hexSelected_ = true;
    int moduleVersion_ = -1;
    const FrameLayouts* layouts_ = nullptr;
    bool matching_ = true;
};

}  // namespace velk::ui
