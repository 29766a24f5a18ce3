#include "monitor/ui/monitor_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstring>
#include <string>

#include "monitor/monitor_cell_text.h"

namespace velk::ui {
namespace {

// Collects what QAbstractItemModelTester reports, so a broken model contract
// fails the test instead of aborting the run.
class ModelTesterWarnings {
  public:
    // The list is static and outlives one test, so it is emptied before the handler goes in.
    // Create this object before the tester, or the tester's first complaints go to the previous
    // handler.
    ModelTesterWarnings() {
        messages().clear();
        previous_ = qInstallMessageHandler(&Handler);
    }
    ~ModelTesterWarnings() { qInstallMessageHandler(previous_); }
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

  private:
    // Qt takes a plain function pointer here, which is why the collected texts are static.
    // Messages of other categories are dropped while this handler is installed, not passed on to
    // the previous one.
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg && QString::fromLatin1(context.category) == "qt.modeltest")
            messages() << text;
    }
    QtMessageHandler previous_ = nullptr;
};

// The bytes are copied as they are, so they must fit the record's own buffer. An empty string
// gives a record of size 0, which the model treats differently from a filled one.
MonitorRecord Record(uint16_t direction, const std::string& data, uint16_t mode = 3) {
    MonitorRecord r;
    r.SetDirection(direction);
    r.SetMode(mode);
    r.SetSize(static_cast<uint16_t>(data.size()));
    std::memcpy(r.Data(), data.data(), data.size());
    return r;
}

class MonitorListModelTest : public ::testing::Test {
  protected:
    // The model is built on the store, so the store has to be declared first: members are
    // constructed in this order and destroyed in reverse.
    MonitorRecordStore store;
    MonitorListModel model{store};

    QVariant Data(int row, int column, int role = Qt::DisplayRole) const {
        return model.data(model.index(row, column), role);
    }
};

TEST_F(MonitorListModelTest, KeepsTheModelContractWhileRowsArriveAndRenderingChanges) {
    ModelTesterWarnings warnings;
    // Attached while the model is still empty, so the tester follows each later insert, change and
    // reset. Warning mode reports through Qt's logging, which the handler above can collect; Fatal
    // would abort.
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.SetModuleVersion(3);
    store.Add(Record(1, "AB"));
    model.SyncRowCount();
    store.Add(Record(0, "CD"));
    store.Add(Record(0, "EF"));
    model.SyncRowCount();
    model.SyncRowCount();  // nothing new: no signal
    // Three records but two signals: the first sync reports row 0 alone, the second reports rows 1
    // to 2 as one range. In each spy entry, argument 0 is the parent, 1 the first row and 2 the
    // last.
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_EQ(inserted[1][1].toInt(), 1) << "only the new rows are inserted";
    EXPECT_EQ(inserted[1][2].toInt(), 2);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 5);

    model.SetHexSelected(false);
    // Only the data column is repainted, from the first row to the last. The count of one also
    // shows that setting the module version on the empty model raised no dataChanged.
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex topLeft = changed[0][0].value<QModelIndex>();
    const QModelIndex bottomRight = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(topLeft, model.index(0, 4));
    EXPECT_EQ(bottomRight, model.index(2, 4));
    EXPECT_EQ(Data(2, 4).toString(), "E F ");

    store.Clear();
    model.Reset();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    // The store is empty at this point, so the limit is its capacity and not what it currently
    // holds. Negative counts end at 0.
    model.SetRowCount(5000);
    EXPECT_EQ(model.rowCount(), 1024) << "never more rows than the store holds";
    model.SetRowCount(-3);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(MonitorListModelTest, CellsAndHeadersComeFromTheCellTexts) {
    model.SetModuleVersion(3);
    store.Add(Record(1,
                     "\x02"
                     "A\x03",
                     4));
    model.SyncRowCount();
    const char* expected[] = {"Transmission", "Modebus Master", "3", "00:00:00:000", "02 41 03 "};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(Data(0, c).toString().toStdString(), expected[c]) << c;
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString().toStdString(),
                  MonitorColumnHeader(c));
    }
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    model.SetHexSelected(false);
    EXPECT_EQ(Data(0, 4).toString(), "STX A ETX ");
    model.SetModuleVersion(2);
    EXPECT_EQ(Data(0, 1).toString(), "");
    EXPECT_EQ(Data(0, 3).toString(), "");

    // Nothing is kept per row: the text follows the store.
    store.Clear();
    store.Add(Record(0, "Z"));
    EXPECT_EQ(Data(0, 0).toString(), "Reception");
    EXPECT_EQ(Data(0, 4).toString(), "Z ");
    EXPECT_FALSE(Data(0, 5).isValid());
}

// The filter keeps a map of store rows: rows arriving, a filter change and a
// shrink must each report what they did to the view.
TEST_F(MonitorListModelTest, TheDirectionFilterKeepsTheModelContractAndMapsRows) {
    ModelTesterWarnings warnings;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.SetModuleVersion(3);
    store.Add(Record(1, "A"));
    store.Add(Record(0, "B"));
    store.Add(Record(1, ""));  // size 0: no direction shown, so only under All
    model.SyncRowCount();
    model.SetDirectionFilter(DirectionFilter::Transmitted);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.RowCountText(), "1 of 3 rows");
    // Forgets the inserts reported so far, so the counts below belong only to records added under
    // the filter.
    inserted.clear();
    store.Add(Record(0, "C"));
    model.SyncRowCount();
    EXPECT_EQ(inserted.count(), 0) << "a hidden row inserts nothing";
    EXPECT_EQ(model.RowCountText(), "1 of 4 rows");
    // These become store rows 4 and 5. Only store row 0 was visible before, so they arrive as list
    // rows 1 and 2 in a single insert.
    store.Add(Record(1, "D"));
    store.Add(Record(1, "E"));
    model.SyncRowCount();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(Data(2, 4).toString(), "45 ");

    // Index is the list row, value the store row. Both directions of the map are checked: list row
    // 1 leads to store row 4, and store row 4 back to list row 1.
    const int storeRows[] = {0, 4, 5};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(model.StoreRow(row), storeRows[row]);
        EXPECT_EQ(model.ListRow(storeRows[row]), row);
    }
    // Minus one covers three different misses: a list row past the end, a store row hidden by the
    // filter, and a store row the model has not been told about.
    EXPECT_EQ(model.StoreRow(3), -1);
    EXPECT_EQ(model.ListRow(1), -1);
    EXPECT_EQ(model.ListRow(6), -1) << "not covered";

    // Store rows 1 and 3 were received, so list row 1 is the record "C", shown as 43.
    model.SetDirectionFilter(DirectionFilter::Received);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Data(1, 4).toString(), "43 ");
    // The count is in store rows, not visible ones. Cutting it to 2 leaves "A" and "B", of which
    // only "B" passes the filter.
    model.SetRowCount(2);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.RowCountText(), "1 of 2 rows");
    model.SetDirectionFilter(DirectionFilter::All);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.RowCountText(), "2 rows");
    model.SetRowCount(1);
    EXPECT_EQ(model.RowCountText(), "1 row");
    model.Reset();
    EXPECT_EQ(model.RowCountText(), "0 rows");
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(MonitorListModelTest, RowsAreBlueWhenTransmittedAndRedOtherwise) {
    store.Add(Record(1, "A"));
    store.Add(Record(0, "B"));
    store.Add(Record(1, ""));  // size 0: every cell empty
    store.Add(Record(9, "C"));
    model.SyncRowCount();
    const QColor expected[] = {MonitorListModel::TransmissionColor(),
                               MonitorListModel::OtherColor(), MonitorListModel::OtherColor(),
                               MonitorListModel::OtherColor()};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(Data(row, c, Qt::ForegroundRole).value<QColor>(), expected[row])
                << row << "," << c;
            EXPECT_FALSE(Data(row, c, Qt::BackgroundRole).isValid()) << row << "," << c;
            EXPECT_FALSE(Data(row, c, Qt::FontRole).isValid()) << row << "," << c;
        }
    EXPECT_EQ(MonitorListModel::TransmissionColor(), QColor(Qt::blue));
    EXPECT_EQ(MonitorListModel::OtherColor(), QColor(Qt::red));
}

// The reusable class: each hook answers "let the view decide" until a
// subclass says otherwise, and a cell's own answer wins over its row's.
class TwoByTwo : public CustomDrawListModel {
  public:
    bool overrideItem = false, overrideSubItem = false;
    int rowCount(const QModelIndex& = {}) const override { return 2; }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QString CellText(int row, int column) const override {
        return QString("%1/%2").arg(row).arg(column);
    }
    QVariant TextColorForItem(int row) const override {
        return overrideItem ? QVariant(QColor(Qt::green))
                            : CustomDrawListModel::TextColorForItem(row);
    }
    QVariant BkColorForItem(int row) const override {
        return overrideItem && row == 1 ? QVariant(QColor(Qt::yellow)) : QVariant();
    }
    QVariant FontForSubItem(int row, int column) const override {
        if (!overrideSubItem || column != 1)
            return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    QVariant TextColorForSubItem(int row, int column) const override {
        return overrideSubItem && column == 1 ? QVariant(QColor(Qt::cyan)) : QVariant();
    }
};

TEST(CustomDrawListModelTest, HooksDefaultToTheViewAndCellsWinOverRows) {
    TwoByTwo m;
    for (int role : {Qt::ForegroundRole, Qt::BackgroundRole, Qt::FontRole})
        EXPECT_FALSE(m.data(m.index(0, 0), role).isValid()) << role;
    EXPECT_EQ(m.data(m.index(1, 0)).toString(), "1/0");

    m.overrideItem = true;
    m.overrideSubItem = true;
    // Both cells are in row 0, whose row colour is green. Column 0 has no colour of its own and
    // falls back to it; column 1 answers cyan and wins.
    EXPECT_EQ(m.data(m.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(m.data(m.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::cyan));
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
    // The cell hook for the background is not overridden, so row 1's yellow reaches column 1 too.
    EXPECT_EQ(m.data(m.index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_TRUE(m.data(m.index(1, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m.data(m.index(1, 0), Qt::FontRole).isValid());
    EXPECT_FALSE(m.data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::EditRole).isValid());
}

// A view on the model offscreen: the delegate takes the text colour from the
// model and leaves selected cells to the view's highlight.
TEST_F(MonitorListModelTest, AViewPaintsWithTheModelsColours) {
    store.Add(Record(1, "A"));
    store.Add(Record(0, "B"));
    model.SyncRowCount();
    QTableView view;
    view.setModel(&model);
    view.resize(600, 200);
    view.show();
    QStyleOptionViewItem option;
    option.initFrom(&view);
    auto* delegate = view.itemDelegateForIndex(model.index(0, 2));
    ASSERT_NE(delegate, nullptr);
    // initStyleOption is protected in QStyledItemDelegate; the using declaration makes it
    // callable, so the palette can be examined without comparing pixels.
    struct Probe : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
    Probe probe;
    probe.initStyleOption(&option, model.index(0, 2));
    EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::blue));
    probe.initStyleOption(&option, model.index(1, 2));
    EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::red));
    // The row colour goes into the Text role only. If it reached HighlightedText as well, selected
    // cells would lose the view's own contrast.
    EXPECT_NE(option.palette.color(QPalette::HighlightedText), QColor(Qt::red));
    EXPECT_EQ(option.text, "1");
}

}  // namespace
}  // namespace velk::ui
