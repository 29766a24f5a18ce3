// Every dialog template, built by its own dialog and initialised as the
// program does it, shows its texts whole at the default font: each static
// text, button and drop-down entry fits its control, and short fields show
// their whole limit.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <functional>
#include <map>
#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/monitor_gate_dialog.h"
#include "app/port_dialog.h"
#include "app/sel_cpu_dialog.h"
#include "document/frame_record.h"
#include "document/ui/basic_parameter_panel.h"
#include "document/ui/bcc_settings_dialog.h"
#include "document/ui/segment_editor_dialog.h"
#include "online/ui/link_control_dialog.h"
#include "online/ui/read_write_dialog.h"
#include "platform/qt/control_host.h"
#include "res/templates.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk {
namespace {

// What does not fit, or "" when all does; measured from the widget's font
// and its rectangles, as it is painted.
std::string Overflow(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    const QStyle* st = w->style();
    auto clipped = [&](const QString& text, int need, int room) {
        return need > room ? text.toStdString() + " needs " + std::to_string(need) + " has " +
                                 std::to_string(room)
                           : std::string();
    };
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty())
            return {};
        const QRect r = l->contentsRect();
        if (!l->wordWrap())
            return clipped(l->text(), fm.horizontalAdvance(l->text()), r.width());
        const QRect need = fm.boundingRect(r, Qt::TextWordWrap | int(l->alignment()), l->text());
        return clipped(l->text(), need.height(), r.height());
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        const int frame = st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int margin = st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        return clipped(b->text(), fm.horizontalAdvance(b->text()) + 2 * margin,
                       b->width() - 2 * frame);
    }
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        const bool radio = qobject_cast<QRadioButton*>(w);
        const int indicator = st->pixelMetric(
            radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, b);
        const int spacing = st->pixelMetric(
            radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr,
            b);
        return clipped(b->text(), fm.horizontalAdvance(b->text()),
                       b->width() - indicator - spacing);
    }
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return clipped(g->title(), fm.horizontalAdvance(g->title()), g->width());
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox o;
        o.initFrom(cb);
        o.rect = cb->rect();
        const int room =
            st->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, cb).width();
        for (int i = 0; i < cb->count(); ++i) {
            std::string bad = clipped(cb->itemText(i), fm.horizontalAdvance(cb->itemText(i)), room);
            if (!bad.empty())
                return bad;
        }
        return {};
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        const int room = lb->viewport()->width();
        for (int i = 0; i < lb->count(); ++i) {
            const QString text = lb->item(i)->text();
            const int need = fm.horizontalAdvance(text);
            // A line longer than the list says so and shows whole as its tip.
            if (need > room && lb->item(i)->toolTip() != text)
                return clipped(text, need, room);
        }
        return {};
    }
    return {};
}

// Each template by the dialog that shows it, initialised.
class TemplateFitTest : public ::testing::Test {
  protected:
    test::ScriptedGuiShell shell;
    platform::FakeClock clock;
    test::MemorySettings settings;
    test::TempDir dir;
    // Built from the shell, clock and settings above, so it must stay declared after them: members
    // are constructed in order of declaration.
    AppState state{shell, clock, settings};
    EditorBccState bcc;

    void SetUp() override {
        state.document.folders.programFolder = dir.path().string();
        state.document.folders.userDataFolder = dir.path().string();
    }

    std::unique_ptr<qt::TemplateDialog> Dialog(const std::string& name) {
        using Make = std::function<std::unique_ptr<qt::TemplateDialog>()>;
        const std::map<std::string, Make> makers = {
            {"COMMREAD",
             [&] {
                 return std::make_unique<ReadDialog>(state.link, state.document, state.choices,
                                                     nullptr, [] {});
             }},
            {"COMMOCHANGE",
             [&] { return std::make_unique<RunStopDialog>(state.link, state.choices, nullptr); }},
            {"LOOPBACK",
             [&] { return std::make_unique<LoopbackDialog>(state.link, state.choices, nullptr); }},
            {"MONITORGATE", [&] { return std::make_unique<MonitorGateDialog>(state, nullptr); }},
            {"PORT", [&] { return std::make_unique<PortDialog>(state.connect, nullptr); }},
            {"SEL_CPU", [&] { return std::make_unique<SelCpuDialog>(state.connect, nullptr); }},
            {"SgEditor",
             [&] { return std::make_unique<SgEditorDialog>(shell, state.document, nullptr, 0); }},
            {"BCCSETTINGS",
             [&] {
                 return std::make_unique<BccSettingsDialog>(shell, state.document, bcc, nullptr);
             }},
        };
        auto it = makers.find(name);
        auto d = it != makers.end() ? it->second()
                                    : std::make_unique<qt::TemplateDialog>(name.c_str(), nullptr);
        d->Initialise();
        return d;
    }

    void ExpectAllFit(QWidget* host, const char* name) {
        host->show();
        // Lets the pending layout and resize events run, so that the rectangles measured next are
        // the final ones.
        QApplication::processEvents();
        for (QWidget* w : host->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty())
                continue;  // a part of a control (a scroll bar, a viewport)
            EXPECT_EQ(Overflow(w), "") << name << " control " << w->objectName().toStdString();
        }
    }
};

TEST_F(TemplateFitTest, EveryTextOfEveryTemplateFitsItsControl) {
    for (const res::DialogTemplate* t : res::AllDialogTemplates()) {
        SCOPED_TRACE(t->name);
        if (res::SameResourceName(t->name, "FrEditor")) {
            // The main window's panel, as the program starts it; the Type
            // list with the longest entries it takes.
            MainWindow window(state, shell);
            // The deferred start-up message is delivered by hand, since no event loop of the
            // program runs here; the panel is measured only once the window reports itself
            // initialised.
            window.OnUserMessage(kUmDeferredInit);
            ASSERT_TRUE(window.Initialised());
            ExpectAllFit(&window.Panel(), t->name);
            // Changing to RS 422 and back makes the panel go through both sides before the Type
            // list is measured again.
            SelectRs422Side(state.document, window.Panel());
            SelectRs232Side(state.document, window.Panel());
            EXPECT_EQ(Overflow(window.Panel().Item(panel_id::kType)), "");
            continue;
        }
        auto d = Dialog(t->name);
        ExpectAllFit(d.get(), t->name);
    }
}

// A label beside a field stands level with the field's text, as the units
// place them (within a unit), whatever height the style gives the field;
// and a label has room for glyphs that reach above the line ('[', 'f').
TEST_F(TemplateFitTest, LabelsStandLevelWithTheirFieldsTextAndKeepTheirGlyphs) {
    MainWindow window(state, shell);
    window.OnUserMessage(kUmDeferredInit);
    qt::TemplateForm& panel = window.Panel();
    window.show();
    QApplication::processEvents();
    const int unit = panel.UnitsPer100().height() / 100 + 1;
    const std::pair<int, int> rows[] = {
        {601, panel_id::kStation},
        {602, panel_id::kType},
        {panel_id::kInitCommandLabel, panel_id::kInitCommand},
        {604, panel_id::kBaudrate},
        {605, panel_id::kDataBit},
        {606, panel_id::kParity},
        {613, panel_id::kStopBit},
    };
    for (auto [labelId, fieldId] : rows) {
        QWidget* label = panel.Item(labelId);
        QWidget* field = panel.Item(fieldId);
        const QRect text = label->contentsRect().translated(label->pos());
        const int labelMiddle = text.top() + label->fontMetrics().height() / 2;
        const int fieldMiddle = field->geometry().center().y();
        EXPECT_LE(std::abs(labelMiddle - fieldMiddle), unit)
            << labelId << ": " << labelMiddle << " beside " << fieldMiddle;
    }
    panel.SetItemText(panel_id::kHeader, "Header:[STX]|f");
    auto* header = panel.ItemAs<QLabel>(panel_id::kHeader);
    const QFontMetrics fm = header->fontMetrics();
    const QRect ink = fm.tightBoundingRect(header->text());
    EXPECT_GE(header->contentsRect().top() + fm.ascent() + ink.top(), 0) << "the tops are inside";
    EXPECT_LE(header->contentsRect().top() + fm.ascent() + ink.bottom(), header->height());
}

TEST_F(TemplateFitTest, NameFieldsShowFifteenCharacters) {
    auto d = Dialog("SgEditor");
    d->show();
    for (int id : {sg::kName, sg::kImmediateResponse}) {
        auto* e = d->ItemAs<QLineEdit>(id);
        ASSERT_NE(e, nullptr);
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        // The frame is taken off on both sides, then 4 more pixels: a contents width of 120 with a
        // frame of 2 leaves 112.
        const int room = e->contentsRect().width() - 2 * frame - 4;
        for (QString name : {"Send_Data_00015", "ReadRegister_07", "abcdefghijklmno"}) {
            // Guards the samples themselves; a shorter one would pass without testing the limit.
            ASSERT_EQ(name.size(), 15);
            EXPECT_LE(e->fontMetrics().horizontalAdvance(name), room)
                << id << " " << name.toStdString();
        }
    }
}

// A text longer than its one-line control ends in "…" and shows whole as the
// tip; one that fits has no tip.
TEST_F(TemplateFitTest, LongTextsAreElidedWithTheWholeTextAsTip) {
    MainWindow window(state, shell);
    window.OnUserMessage(kUmDeferredInit);
    qt::TemplateForm& panel = window.Panel();
    auto* header = panel.ItemAs<QLabel>(panel_id::kHeader);
    ASSERT_NE(header, nullptr);
    const std::string longHeader = "Header:[STX][ETX]0123456789ABCDEF0123456789ABCDEF0123456789";
    panel.SetItemText(panel_id::kHeader, longHeader);
    EXPECT_FALSE(header->wordWrap()) << "a wrapped rest would be cut off unseen";
    EXPECT_EQ(header->toolTip().toStdString(), longHeader);
    // The control hands back the whole text although it paints a shortened one, so code that reads
    // the panel never sees the ellipsis.
    EXPECT_EQ(panel.GetItemText(panel_id::kHeader), longHeader);

    // Taken while the long text is showing, because the next call replaces it; the comparison
    // below then proves that the label was repainted.
    const QImage elided = header->grab().toImage();
    panel.SetItemText(panel_id::kHeader, "Header:[STX]");
    // A tip left over from the long text would fail here.
    EXPECT_TRUE(header->toolTip().isEmpty());
    EXPECT_NE(header->grab().toImage(), elided);

    // A frame list line too long for the list.
    const int frame = 3;
    FrameRecord r = FrameRecord::From(state.document.document.working, frame);
    // Fifteen of the widest letters, to make the line as long as a name can.
    r.SetName("WWWWWWWWWWWWWWW");
    r.StoreTo(state.document.document.working, frame);
    // The name was changed directly in the working image, so the list line has to be rebuilt from
    // it, after StoreTo.
    RefreshFrameLine(state.document, panel, frame);
    auto* list = panel.ItemAs<QListWidget>(panel_id::kFrameList);
    ASSERT_NE(list, nullptr);
    window.show();
    QApplication::processEvents();
    // Passes for a line that is too wide only if its tip equals its text, which is the rule
    // Overflow applies to lists.
    EXPECT_EQ(Overflow(list), "");
}

// Assistive tools name every control a user can reach: by its own text, or
// by its label (no '&', no ':'), never by the value it holds; a label that
// names a control is its buddy.
TEST_F(TemplateFitTest, EveryInteractiveControlOfEveryDialogHasAnAccessibleName) {
    int walked = 0;
    auto walk = [&](QWidget* host, const char* name) {
        host->show();
        QApplication::processEvents();
        const QList<QLabel*> labels = host->findChildren<QLabel*>();
        for (QWidget* w : host->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->focusPolicy() == Qt::NoFocus ||
                qobject_cast<QLabel*>(w))
                continue;
            // A value to tell the name from.
            if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->count() > 0)
                cb->setCurrentIndex(cb->count() - 1);
            if (auto* e = qobject_cast<QLineEdit*>(w); e && e->text().isEmpty())
                e->setText("7");
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            QString accessible = a->text(QAccessible::Name);
            const QString value = a->text(QAccessible::Value);
            const std::string where = std::string(name) + " control " +
                                      w->objectName().toStdString() + " " +
                                      w->metaObject()->className();
            ++walked;
            // On Linux Qt gives a combo box its selection as the name and its
            // label through the label relation, which the screen reader reads
            // with it; elsewhere the name is the accessible name.
            if (qobject_cast<QComboBox*>(w) && accessible == value) {
                const auto related = a->relations(QAccessible::Label);
                accessible =
                    related.isEmpty()
                        ? w->accessibleName()
                        : qt::AccessibleLabelText(related.front().first->text(QAccessible::Name));
            }
            EXPECT_FALSE(accessible.isEmpty()) << where << " has no name";
            // A list's value is its name.
            if (!value.isEmpty() && !qobject_cast<QAbstractItemView*>(w)) {
                EXPECT_NE(accessible, value) << where << " is named by its value";
            }
            EXPECT_FALSE(accessible.contains(u'&') || accessible.endsWith(u':')) << where;
            for (QLabel* l : labels) {
                if (!w->accessibleName().isEmpty() &&
                    qt::AccessibleLabelText(l->text()) == w->accessibleName() &&
                    !qobject_cast<QAbstractButton*>(w)) {
                    EXPECT_EQ(l->buddy(), w) << where << ": its label is not its buddy";
                }
            }
        }
    };
    for (const res::DialogTemplate* t : res::AllDialogTemplates()) {
        SCOPED_TRACE(t->name);
        if (res::SameResourceName(t->name, "FrEditor")) {
            MainWindow window(state, shell);
            window.OnUserMessage(kUmDeferredInit);
            walk(&window.Panel(), t->name);
            continue;
        }
        auto d = Dialog(t->name);
        walk(d.get(), t->name);
    }
    EXPECT_GE(walked, 78);
    // The segment rows are told apart; the time edits go by their labels.
    auto sg = Dialog("SgEditor");
    EXPECT_EQ(sg->Item(sg::TypeList(3))->accessibleName().toStdString(), "SG3 Type");
    MainWindow window(state, shell);
    window.OnUserMessage(kUmDeferredInit);
    EXPECT_EQ(window.Panel().Item(panel_id::kDelayTime)->accessibleName().toStdString(),
              "Delay Time");
    EXPECT_EQ(window.Panel().Item(panel_id::kStation)->accessibleName().toStdString(), "Station");
}

}  // namespace
}  // namespace velk
