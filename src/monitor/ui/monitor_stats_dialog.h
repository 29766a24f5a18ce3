#pragma once

// The frame monitor's Statistics view ("MONSTATS", modeless): the table of
// velk-frame stats for the rows collected (each frame of the document, the
// unmatched rows, each direction), the nearest misses counted, and a plot of
// rows a second over the session, transmitted in blue and received in red
// as the list colours them. The monitor refreshes it at most a few times a
// second while rows arrive.

#include <QWidget>

#include "monitor/capture_stats.h"
#include "platform/qt/template_form.h"

class QStandardItemModel;

namespace velk {

inline constexpr const char* kMonitorStatsTemplateName = "MONSTATS";

namespace ui {

// Rows a second per direction, one point a second of the session; a session
// longer than the plot is wide shows its last seconds.
class RatePlot final : public QWidget {
    Q_OBJECT
  public:
    explicit RatePlot(QWidget* parent = nullptr);
    void SetSeries(RateSeries series, bool timed);
    const RateSeries& Series() const { return series_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    RateSeries series_;
    bool timed_ = true;
};

}  // namespace ui

class CMonitorStatsDlg final : public qt::TemplateDialog {
    Q_OBJECT
  public:
    explicit CMonitorStatsDlg(QWidget* parent);

    void OnInitDialog() override;
    // Close hides the view; the monitor keeps it for the next Statistics.
    void OnCommand(int id, int code) override;

    void Show(const CaptureStats& stats);

    // The table's cell text, row by row as shown ("" outside).
    QString TableText(int row, int column) const;
    int TableRows() const;
    QString MissText(int row, int column) const;
    int MissRows() const;
    int Refreshes() const { return refreshes_; }
    ui::RatePlot* Plot() const { return plot_; }

  private:
    QStandardItemModel* table_ = nullptr;
    QStandardItemModel* misses_ = nullptr;
    ui::RatePlot* plot_ = nullptr;
    int refreshes_ = 0;
};

}  // namespace velk
