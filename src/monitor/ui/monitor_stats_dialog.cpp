/*
 * Shows a capture's statistics as a summary line, a table of groups, a list of miss reasons and a
 * plot of rows per second. OnInitDialog() creates the two models and the plot, and Show() refills
 * them from the CaptureStats it is given. Each refresh replaces the rows completely, so nothing
 * carries over except the refresh count. The models and the plot may be null, and the code that
 * uses them checks for that. RatePlot keeps its own copy of the series and draws from it whenever
 * Qt asks for a repaint.
 */
#include "monitor/ui/monitor_stats_dialog.h"

#include <QFrame>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "res/control_ids.h"

namespace velk {

using namespace monitor_stats_id;

namespace {

constexpr const char* kTableHeaders[] = {
    "Frame", "Direction", "Count",  "Bytes",
    "First", "Last",      "Rate/s", "Interval ms (min/median/max)"};
// Pixel widths by column, in the order of kTableHeaders; a column added there needs an entry here
// too.
constexpr int kTableWidths[] = {120, 64, 48, 56, 88, 88, 56, 160};
// The list's colours: transmitted blue, received red.
const QColor kTransmittedColour(0, 0, 255);
const QColor kReceivedColour(255, 0, 0);

// The items have no owner until the caller passes the row to appendRow(), which hands them to the
// model.
QList<QStandardItem*> Cells(const std::vector<QString>& texts) {
    QList<QStandardItem*> row;
    for (const QString& t : texts) {
        auto* item = new QStandardItem(t);
        item->setEditable(false);
        row.append(item);
    }
    return row;
}

QList<QStandardItem*> GroupRow(const QString& label, const QString& direction,
                               const GroupStats& g) {
    // The order of these values must match kTableHeaders, as cells are placed by position.
    return Cells({label, direction, QString::number(g.count), QString::number(g.bytes),
                  QString::fromStdString(SessionTimeText(g.firstMs)),
                  QString::fromStdString(SessionTimeText(g.lastMs)),
                  QString::fromStdString(RateText(g.ratePerSecond)),
                  QString::fromStdString(IntervalText(g.interval))});
}

void SetUpList(QTreeView* view, QStandardItemModel* model) {
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(true);
    view->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

namespace ui {

RatePlot::RatePlot(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Rows per second"));
    setMinimumHeight(40);
}

void RatePlot::SetSeries(RateSeries series, bool timed) {
    series_ = std::move(series);
    timed_ = timed;
    // Only schedules a repaint, so several updates in quick succession can end in one paint.
    update();
}

void RatePlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm(font());
    // The transmitted series stands for both: its size sets the number of bins, and received is
    // read with the same indexes, so it must be at least as long.
    if (!timed_ || series_.transmitted.empty()) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(rect(), Qt::AlignCenter,
                   timed_ ? QStringLiteral("No rows yet")
                          : QStringLiteral("The module reports no time stamps (before V3)"));
        return;
    }
    const int bins = static_cast<int>(series_.transmitted.size());
    // Starts at 1 so that a series of zeros does not divide by zero when values are scaled.
    int peak = 1;
    for (int i = 0; i < bins; ++i)
        peak = std::max({peak, series_.transmitted[static_cast<size_t>(i)],
                         series_.received[static_cast<size_t>(i)]});
    const QString peakText = QString::number(peak);
    // The left margin grows with the digits of the peak, the widest label on that side.
    const int left = fm.horizontalAdvance(peakText) + 6;
    // Leaves half a text line above, for the peak label centred on the top edge, and a full line
    // plus 4 pixels below for the time span. With a font height of 16 and a widget 100 high, the
    // area starts at 8 and is 72 high.
    const QRect area(left, fm.height() / 2, width() - left - 4,
                     height() - fm.height() / 2 - fm.height() - 4);
    // In a widget this small only the background is painted.
    if (area.width() < 4 || area.height() < 4)
        return;
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(area);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(0, area.top() - fm.height() / 2, left - 4, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, peakText);
    p.drawText(QRect(0, area.bottom() - fm.height() / 2, left - 4, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    // One pixel a second at least; a longer session shows its end.
    const int shown = std::min(bins, std::max(2, area.width()));
    // With 500 bins and an area 300 wide, 300 are shown, starting at bin 200.
    const int first = bins - shown;
    // n points have n - 1 gaps, so the last point falls on the right edge; a single point gets
    // step 0 instead of a division by zero.
    const double step = shown > 1 ? static_cast<double>(area.width()) / (shown - 1) : 0;
    const QString span = QStringLiteral("%1 s").arg(shown);
    p.drawText(QRect(area.left(), area.bottom() + 2, area.width(), fm.height()),
               Qt::AlignRight | Qt::AlignTop, span);
    p.setRenderHint(QPainter::Antialiasing);
    // Received is drawn first, so transmitted stays visible where the two lines coincide.
    for (const auto& [values, colour] : {std::pair{&series_.received, kReceivedColour},
                                         {&series_.transmitted, kTransmittedColour}}) {
        QPolygonF line;
        for (int i = 0; i < shown; ++i) {
            const double v = (*values)[static_cast<size_t>(first) + static_cast<size_t>(i)];
            // Pixel rows grow downwards, hence the subtraction. With a peak of 8 and a height of
            // 72, a value of 2 lies 18 pixels above the bottom. v is a double, which keeps the
            // division from truncating.
            line << QPointF(area.left() + step * i, area.bottom() - v * area.height() / peak);
        }
        p.setPen(QPen(colour, 1.5));
        // A polyline needs two points to show anything, so a single second is drawn as a dot.
        if (line.size() == 1)
            p.drawEllipse(line.front(), 2, 2);
        else
            p.drawPolyline(line);
    }
}

}  // namespace ui

CMonitorStatsDlg::CMonitorStatsDlg(QWidget* parent)
    : qt::TemplateDialog(kMonitorStatsTemplateName, parent) {
    setModal(false);
}

void CMonitorStatsDlg::OnInitDialog() {
    // Both models are children of the dialog, which deletes them; the views only refer to them.
    table_ = new QStandardItemModel(0, static_cast<int>(std::size(kTableHeaders)), this);
    for (int c = 0; c < static_cast<int>(std::size(kTableHeaders)); ++c)
        table_->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(kTableHeaders[c]));
    misses_ = new QStandardItemModel(0, 2, this);
    misses_->setHeaderData(0, Qt::Horizontal, QStringLiteral("Count"));
    misses_->setHeaderData(1, Qt::Horizontal, QStringLiteral("Where the nearest frame failed"));
    if (auto* view = ItemAs<QTreeView>(kTable)) {
        // setModel() does not delete the model it replaces, so the old one is fetched first and
        // deleted once the view has let go of it. Deleting null is harmless.
        QAbstractItemModel* placeholder = view->model();
        SetUpList(view, table_);
        delete placeholder;
        for (int c = 0; c < static_cast<int>(std::size(kTableWidths)); ++c)
            view->header()->resizeSection(c, kTableWidths[c]);
    }
    if (auto* view = ItemAs<QTreeView>(kMisses)) {
        QAbstractItemModel* placeholder = view->model();
        SetUpList(view, misses_);
        delete placeholder;
        view->header()->resizeSection(0, 48);
    }
    if (QWidget* frame = Item(kPlot)) {
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(2, 2, 2, 2);
        plot_ = new ui::RatePlot(frame);
        layout->addWidget(plot_);
    }
}

// OK and Cancel both merely hide the window, so the tables, the plot and the refresh count
// survive.
void CMonitorStatsDlg::OnCommand(int id, int code) {
    if (id == qt::kIdCancel || id == qt::kIdOk)
        hide();
}

void CMonitorStatsDlg::Show(const CaptureStats& stats) {
    Initialise();
    ++refreshes_;
    // Taken once, so that the summary line and both tables describe the same moment.
    const CaptureStatsSummary s = stats.Summary();
    std::string summary = "Rows: " + std::to_string(s.rows);
    // With everything present the line reads like "Rows: 120, unmatched: 3, matching two or more
    // frames: 1, lines lost: 2".
    if (s.matching)
        summary += ", unmatched: " + std::to_string(s.unmatched.count) +
                   ", matching two or more frames: " + std::to_string(s.ambiguous);
    if (s.gaps > 0)
        summary += ", lines lost: " + std::to_string(s.gaps);
    SetItemText(kSummary, summary);

    if (table_) {
        // Removing the rows keeps the column headers, which clear() would drop as well.
        table_->removeRows(0, table_->rowCount());
        for (const FrameStats& f : s.frames)
            table_->appendRow(GroupRow(QString::fromLatin1(std::to_string(f.frame) + " " + f.name),
                                       QString::fromLatin1(FrameDirectionText(f.direction)),
                                       f.stats));
        // Without matching, the same unmatched group is shown under the label "all rows".
        table_->appendRow(
            GroupRow(s.matching ? QStringLiteral("unmatched") : QStringLiteral("all rows"), {},
                     s.unmatched));
        // The two direction rows are held in variables so that their items can be coloured before
        // the model takes them.
        auto transmitted = GroupRow(QStringLiteral("Transmission"), {}, s.transmitted);
        auto received = GroupRow(QStringLiteral("Reception"), {}, s.received);
        for (QStandardItem* item : transmitted)
            item->setForeground(kTransmittedColour);
        for (QStandardItem* item : received)
            item->setForeground(kReceivedColour);
        table_->appendRow(transmitted);
        table_->appendRow(received);
    }
    if (misses_) {
        misses_->removeRows(0, misses_->rowCount());
        for (const MissReason& m : s.misses)
            misses_->appendRow(Cells({QString::number(m.count), QString::fromLatin1(m.text)}));
    }
    if (plot_)
        plot_->SetSeries(stats.RowsPerSecond(), s.timed);
}

QString CMonitorStatsDlg::TableText(int row, int column) const {
    // A position outside the table gives an invalid index, whose data converts to an empty string.
    return table_ ? table_->index(row, column).data().toString() : QString();
}

int CMonitorStatsDlg::TableRows() const {
    return table_ ? table_->rowCount() : 0;
}

QString CMonitorStatsDlg::MissText(int row, int column) const {
    return misses_ ? misses_->index(row, column).data().toString() : QString();
}

int CMonitorStatsDlg::MissRows() const {
    return misses_ ? misses_->rowCount() : 0;
}

}  // namespace velk
