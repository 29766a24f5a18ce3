/*
 * Builds dialogs from constant control templates and checks the resulting Qt widgets, their
 * geometry, the commands they raise and the value a modal run returns. Input reaches the widgets
 * as simulated clicks and keys, or through the dialog's own id-based calls; a recording subclass
 * keeps the (id, code) pairs that arrive, so tests can tell user actions from program changes.
 * Geometry is compared in units recomputed from the template's font, not in fixed pixels. Tests
 * that depend on layout or active focus wait for the window first, and those that compare the
 * record clear it between steps.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <utility>
#include <vector>

#include "platform/qt/control_host.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/template_form.h"
#include "res/dialog_template.h"

namespace velk::qt {
namespace {

using res::ControlKind;
using res::ControlTemplate;
using res::DialogTemplate;

// Every control kind, with a few styles.
constexpr ControlTemplate kAllControls[] = {
    {10, ControlKind::Label, "&Slot:", 7, 7, 40, 8},
    {11, ControlKind::GroupBox, "Channel", 7, 20, 120, 40},
    {12, ControlKind::PushButton, "Apply", 140, 7, 50, 14},
    {1, ControlKind::DefPushButton, "OK", 140, 25, 50, 14},
    {13, ControlKind::RadioButton, "RS-232C", 12, 30, 50, 10, res::kGroup},
    {14, ControlKind::RadioButton, "RS-422", 12, 42, 50, 10},
    {15, ControlKind::CheckBox, "Echo", 70, 30, 50, 10, res::kDisabled},
    {16, ControlKind::Edit, "", 7, 66, 60, 12, res::kNumber | res::kAutoHScroll},
    {17, ControlKind::DropList, "", 70, 66, 60, 80},
    {18, ControlKind::ListBox, "", 7, 82, 80, 50, res::kNotify | res::kVScroll},
    {19, ControlKind::Frame, "", 95, 82, 40, 20},
    {20, ControlKind::Icon, "", 140, 82, 21, 20},
    {21, ControlKind::ProgressBar, "", 7, 136, 120, 8},
    {22, ControlKind::ListView, "List1", 7, 148, 120, 40},
    {23, ControlKind::RichEdit, "", 130, 148, 60, 40, res::kMultiline | res::kReadOnly},
    {24, ControlKind::Edit, "", 130, 110, 60, 30, res::kMultiline | res::kHidden},
    {res::kNoId, ControlKind::Label, "Rate(%):", 100, 136, 30, 8},
    {2, ControlKind::PushButton, "Cancel", 140, 43, 50, 14},
};
// The 200 by 195 units are repeated as literals in the size checks of the first test, and the ids
// and states in many others, so a change here has to be followed there.
constexpr DialogTemplate kAllTemplate{"AllControls",  "All Controls", 200,         195, 8,
                                      "MS Shell Dlg", res::kSysMenu,  kAllControls};

// Records every command; ends like the default dialog for OK and Cancel.
class RecordingDialog : public TemplateDialog {
  public:
    explicit RecordingDialog(const DialogTemplate& t) : TemplateDialog(t, nullptr) {}
    // The pair is stored before the base class acts, so a command that ends the dialog is in the
    // record too.
    void OnCommand(int id, int code) override {
        commands.emplace_back(id, code);
        TemplateDialog::OnCommand(id, code);
    }
    // In order of arrival. Tests that read back() on a possibly silent step assert first that the
    // list is not empty.
    std::vector<std::pair<int, int>> commands;
};

// Used as a plain function pointer in the table of expected kinds. qobject_cast also accepts
// subclasses, so Is<QFrame> would be true for a QLabel as well.
template <class W>
bool Is(QWidget* w) {
    return qobject_cast<W*>(w) != nullptr;
}

// The units a host placed its controls in: its font's, down as they are and
// across stretched by the whole percent its texts needed (Windows' Tahoma
// needs more for "Rate(%):" than the sans serif font of Linux).
struct Units {
    // Pixel size that stands for 4 units across and 8 units down.
    QSize base;
    int stretch = 0;  // percent; 0 when none gives the host's units
    // The divisor 400 is 4 units per base width times 100 percent. With a base width of 6 and a
    // stretch of 110, 40 units give 40 * 660 / 400 = 66 pixels.
    int Across(int v) const { return MulDiv(v, base.width() * stretch, 400); }
    int Down(int v) const { return MulDiv(v, base.height(), 8); }
    // Position and size are scaled separately, so the right edge may differ by a pixel from
    // scaling x + w in one go.
    QRect Rect(int x, int y, int w, int h) const {
        return QRect(Across(x), Down(y), Across(w), Down(h));
    }
};

// Recovers the stretch by trying whole percents from 100 up until 100 units come out as wide as
// the host reports. With a base width of 6 and a reported 165, the search stops at 110, as 100 *
// 660 / 400 = 165. From a base width of 4 up, each percent adds at least a pixel, so no two
// percents give the same width.
Units UnitsOf(const ControlHost& host, const QFont& font) {
    Units u{DialogBaseUnits(font)};
    for (int s = 100; s <= kMaxStretch && u.stretch == 0; ++s)
        if (MulDiv(100, u.base.width() * s, 400) == host.UnitsPer100().width())
            u.stretch = s;
    // A stretch still 0 here means no percent matched; callers must check it, since Across would
    // then turn everything into 0.
    return u;
}

// Where a user clicks a radio button or a check box: on its indicator (a
// control wider than its text takes no click in the empty part).
QPoint IndicatorOf(QWidget* w) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    // A null or non-button widget gives the default point, which QTest::mouseClick takes as the
    // widget's centre.
    if (!b)
        return {};
    QStyleOptionButton o;
    // The style computes the indicator's place from the option's rectangle and direction, so these
    // must be copied from the widget before the query.
    o.initFrom(b);
    const auto element = qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonIndicator
                                                        : QStyle::SE_CheckBoxIndicator;
    return b->style()->subElementRect(element, &o, b).center();
}

void ClickIndicator(QWidget* w) {
    // A fatal assertion in a helper leaves just the helper; the calling test runs on.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, IndicatorOf(w));
}

TEST(TemplateDialogTest, BuildsEveryControlKindWithIdsPositionsAndStates) {
    RecordingDialog d(kAllTemplate);
    const QFont font = TemplateFont(kAllTemplate);
    const Units units = UnitsOf(d, font);
    // Fatal, because with a stretch of 0 every horizontal expectation below would be 0 and the
    // failures would say nothing useful.
    ASSERT_NE(units.stretch, 0) << "units across " << d.UnitsPer100().width() << " per 100";
    EXPECT_EQ(d.UnitsPer100().height(), DialogUnitsToPixels(font, 0, 100).height());

    EXPECT_EQ(d.windowTitle(), "All Controls");
    EXPECT_EQ(d.size(), QSize(units.Across(200), units.Down(195)));
    // Just the height is compared with the plain font conversion: the width may be stretched, the
    // height is not.
    EXPECT_EQ(d.size().height(), DialogUnitsToPixels(font, 200, 195).height());
    EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "the dialog has a fixed size";

    struct Expect {
        int id;
        bool (*kind)(QWidget*);
    };
    // The same template kind can give different widgets: Edit is a QLineEdit for 16 but a
    // QPlainTextEdit for 24, which has kMultiline. Icon is a QLabel that carries a pixmap.
    const Expect kinds[] = {
        {10, Is<QLabel>},         {11, Is<QGroupBox>},    {12, Is<QPushButton>},
        {1, Is<QPushButton>},     {13, Is<QRadioButton>}, {14, Is<QRadioButton>},
        {15, Is<QCheckBox>},      {16, Is<QLineEdit>},    {17, Is<QComboBox>},
        {18, Is<QListWidget>},    {19, Is<QFrame>},       {20, Is<QLabel>},
        {21, Is<QProgressBar>},   {22, Is<QTreeView>},    {23, Is<QTextEdit>},
        {24, Is<QPlainTextEdit>}, {2, Is<QPushButton>},
    };
    for (const Expect& e : kinds) {
        QWidget* w = d.Item(e.id);
        ASSERT_NE(w, nullptr) << e.id;
        EXPECT_TRUE(e.kind(w)) << "kind of " << e.id << " is " << w->metaObject()->className();
        EXPECT_EQ(w->objectName(), QString::number(e.id));
        EXPECT_EQ(w->parentWidget(), &d);
    }
    EXPECT_EQ(d.Item(999), nullptr);

    // Positions: dialog units of the template's font; a drop list is one
    // line high, whatever its dropped height.
    for (const ControlTemplate& c : kAllControls) {
        // Controls without an id cannot be looked up; the one in this template is found by object
        // name further down.
        if (c.id == res::kNoId)
            continue;
        QRect expected = units.Rect(c.x, c.y, c.w, c.h);
        QRect actual = d.Item(c.id)->geometry();
        if (c.kind == ControlKind::Label) {
            // The text where the units put it, with room left, above and below.
            const QRect text = d.Item(c.id)->contentsRect().translated(actual.topLeft());
            // contentsRect() is in the label's own coordinates and was moved by its position, so
            // both sides are in the dialog's. The widget starts left of and above the template's
            // place, and its margins bring the text back to exactly that place.
            EXPECT_EQ(text.left(), expected.left()) << c.id;
            EXPECT_EQ(text.top(), expected.top()) << c.id;
            EXPECT_EQ(text.width(), expected.width()) << c.id;
            EXPECT_GE(text.height(), expected.height()) << c.id;
            EXPECT_LT(actual.left(), expected.left()) << c.id;
            EXPECT_LT(actual.top(), expected.top()) << c.id;
            continue;
        }
        EXPECT_EQ(actual.left(), expected.left()) << c.id;
        EXPECT_EQ(actual.top(), expected.top()) << c.id;
        EXPECT_EQ(actual.width(), expected.width()) << c.id;
        if (c.kind == ControlKind::DropList) {
            EXPECT_LT(actual.height(), expected.height());
        } else {
            EXPECT_EQ(actual.height(), expected.height()) << c.id;
        }
    }

    // The unnamed label exists, named "-1", but is not addressable.
    bool found = false;
    // Object names need not be unique, so each label of that name is tried.
    for (QLabel* l : d.findChildren<QLabel*>(QStringLiteral("-1")))
        found |= l->text() == "Rate(%):";
    EXPECT_TRUE(found);

    // States.
    EXPECT_FALSE(d.IsEnabled(15));
    EXPECT_TRUE(d.IsEnabled(16));
    EXPECT_FALSE(d.IsShown(24));
    // The dialog has not been shown yet, so QWidget::isVisible() would be false for each control;
    // IsShown has to report the control's own flag.
    EXPECT_TRUE(d.IsShown(16));
    EXPECT_TRUE(d.ItemAs<QPushButton>(1)->isDefault());
    EXPECT_FALSE(d.ItemAs<QPushButton>(12)->isDefault());
    EXPECT_FALSE(d.ItemAs<QComboBox>(17)->isEditable());
    EXPECT_EQ(d.ItemAs<QListWidget>(18)->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(d.ItemAs<QLabel>(20)->pixmap().isNull()) << "the icon control shows the app icon";

    // A label shows its & prefix resolved and keeps it as its text.
    EXPECT_EQ(d.ItemAs<QLabel>(10)->text(), "Slot:");
    EXPECT_EQ(d.GetItemText(10), "&Slot:");

    d.Show(24, true);
    d.Enable(15, true);
    EXPECT_TRUE(d.IsShown(24));
    EXPECT_TRUE(d.IsEnabled(15));
    // A control's own flags, whatever its window's.
    d.setEnabled(false);
    // QWidget::isEnabled() would be false here, because a disabled window disables its children.
    EXPECT_TRUE(d.IsEnabled(16));
    // Set while the window is disabled, to prove that enabling the window again does not bring
    // this control back with it.
    d.Enable(16, false);
    d.setEnabled(true);
    EXPECT_FALSE(d.IsEnabled(16));
}

TEST(TemplateDialogTest, DialogUnitsFollowTheFont) {
    QFont small = QApplication::font();
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(16);
    QSize s = DialogBaseUnits(small);
    QSize l = DialogBaseUnits(large);
    EXPECT_GT(s.width(), 0);
    EXPECT_GT(s.height(), s.width()) << "a character is higher than wide";
    EXPECT_GT(l.width(), s.width());
    EXPECT_GT(l.height(), s.height());
    // 4 horizontal units are one average character, 8 vertical ones its height.
    EXPECT_EQ(DialogUnitsToPixels(small, 4, 8), s);
    // 400 / 4 and 800 / 8 are both 100 characters. The exact result shows that the product is
    // taken before the division: scaling one rounded unit by 400 could drift by many pixels.
    EXPECT_EQ(DialogUnitsToPixels(small, 400, 800), QSize(100 * s.width(), 100 * s.height()));
    EXPECT_EQ(DialogRectToPixels(small, 4, 8, 4, 8), QRect(QPoint(s.width(), s.height()), s));
}

// A name without a template still constructs a dialog. Looking up an id in it gives null and
// reading its text gives an empty string, whereas setters stop a debug build, as the death test
// shows.
TEST(TemplateDialogTest, UnknownTemplateGivesAnEmptyDialog) {
    TemplateDialog d("NoSuchTemplate", nullptr);
    EXPECT_EQ(d.Item(1), nullptr);
    EXPECT_TRUE(d.GetItemText(1).empty());
}

// Radio groups start at each kGroup control and end at the next non-radio.
constexpr ControlTemplate kRadios[] = {
    {30, ControlKind::RadioButton, "A1", 5, 5, 40, 10, res::kGroup},
    {31, ControlKind::RadioButton, "A2", 5, 15, 40, 10},
    {32, ControlKind::RadioButton, "B1", 5, 25, 40, 10, res::kGroup},
    {33, ControlKind::RadioButton, "B2", 5, 35, 40, 10},
    {34, ControlKind::Label, "between", 5, 45, 40, 10},
    {35, ControlKind::RadioButton, "C1", 5, 55, 40, 10},
    {36, ControlKind::RadioButton, "C2", 5, 65, 40, 10},
};
// Gives three groups: 30 and 31, 32 and 33, then 35 and 36. The last has no kGroup control and is
// separate just because the label 34 lies between.
constexpr DialogTemplate kRadioTemplate{"Radios", "Radios", 100, 80, 8, "MS Shell Dlg", 0, kRadios};

TEST(TemplateDialogTest, RadioGroupsAreExclusivePerGroup) {
    RecordingDialog d(kRadioTemplate);
    auto* a1 = d.ItemAs<QRadioButton>(30);
    auto* b1 = d.ItemAs<QRadioButton>(32);
    auto* c1 = d.ItemAs<QRadioButton>(35);
    ASSERT_TRUE(a1 && b1 && c1);
    EXPECT_EQ(a1->group(), d.ItemAs<QRadioButton>(31)->group());
    EXPECT_NE(a1->group(), b1->group());
    EXPECT_EQ(b1->group(), d.ItemAs<QRadioButton>(33)->group());
    EXPECT_NE(b1->group(), c1->group()) << "a label ends the group";
    EXPECT_EQ(c1->group(), d.ItemAs<QRadioButton>(36)->group());

    // User clicks.
    ClickIndicator(a1);
    ClickIndicator(b1);
    ClickIndicator(c1);
    // One button checked in each of the three groups at once; a single shared group would have
    // kept just the last click.
    EXPECT_TRUE(d.IsChecked(30) && d.IsChecked(32) && d.IsChecked(35));
    ClickIndicator(d.Item(31));
    EXPECT_FALSE(d.IsChecked(30));
    EXPECT_TRUE(d.IsChecked(31));
    EXPECT_TRUE(d.IsChecked(32)) << "other groups keep their choice";
    EXPECT_TRUE(d.IsChecked(35));

    // Through the host: checking one clears its group; clearing is allowed.
    d.Check(33, true);
    EXPECT_FALSE(d.IsChecked(32));
    // A checked button in an exclusive QButtonGroup does not uncheck on a plain setChecked(false),
    // so the host needs more than that call. The check of exclusive() below makes sure the group's
    // rule is in force again afterwards.
    d.Check(33, false);
    EXPECT_FALSE(d.IsChecked(32) || d.IsChecked(33));
    EXPECT_TRUE(b1->group()->exclusive());
    EXPECT_TRUE(d.IsChecked(31));

    // Clicks notified; host changes did not.
    std::vector<std::pair<int, int>> expected = {{30, 0}, {32, 0}, {35, 0}, {31, 0}};
    // Four clicks, four entries in click order. Button 30 lost its check when 31 was clicked, and
    // that adds no entry.
    EXPECT_EQ(d.commands, expected);
}

class NotificationTest : public ::testing::Test {
  protected:
    // Fills the drop list with three entries and the list box with five, then shows the dialog.
    // The wait matters because row rectangles and clicks need a laid-out window. Clearing the
    // record last gives each test an empty start, and a failed assertion here skips the test body.
    void SetUp() override {
        d.ListAdd(17, "LINK 0");
        d.ListAdd(17, "LINK 1");
        d.ListAdd(17, "LINK 2");
        for (int i = 0; i < 5; ++i)
            d.ListAdd(18, "frame " + std::to_string(i));
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.commands.clear();
    }
    // The centre is in viewport coordinates, so clicks that use it must go to the list's
    // viewport(), not to the list itself.
    QPoint RowCenter(int row) {
        auto* lb = d.ItemAs<QListWidget>(18);
        return lb->visualItemRect(lb->item(row)).center();
    }
    RecordingDialog d{kAllTemplate};
};

TEST_F(NotificationTest, UserActionsNotifyWithTheirCodes) {
    QTest::mouseClick(d.Item(12), Qt::LeftButton);
    EXPECT_EQ(d.commands.back(), std::make_pair(12, kBnClicked));

    // The template starts 15 disabled, and Qt ignores clicks on a disabled widget.
    d.Enable(15, true);
    ClickIndicator(d.Item(15));
    EXPECT_EQ(d.commands.back(), std::make_pair(15, kBnClicked));
    EXPECT_TRUE(d.IsChecked(15));

    d.commands.clear();
    QTest::keyClicks(d.Item(16), "42");
    // One notification per keystroke, so two digits give two entries.
    EXPECT_EQ(d.commands, (std::vector<std::pair<int, int>>{{16, kEnChange}, {16, kEnChange}}));

    d.commands.clear();
    // Fixes the starting row without notifying, so the Down key moves from 0 to 1 and its single
    // kSelChange is the whole record.
    d.ListSelect(17, 0);
    QTest::keyClick(d.Item(17), Qt::Key_Down);
    EXPECT_EQ(d.ListSelection(17), 1);
    EXPECT_EQ(d.commands, (std::vector<std::pair<int, int>>{{17, kSelChange}}));

    d.commands.clear();
    auto* lb = d.ItemAs<QListWidget>(18);
    QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, RowCenter(2));
    EXPECT_EQ(d.ListSelection(18), 2);
    ASSERT_FALSE(d.commands.empty());
    EXPECT_EQ(d.commands.back(), std::make_pair(18, kSelChange));

    d.commands.clear();
    QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, RowCenter(3));
    // Just the last command is compared, since the selecting click and the first half of the
    // double click may notify before it.
    QTest::mouseDClick(lb->viewport(), Qt::LeftButton, {}, RowCenter(3));
    EXPECT_EQ(d.ListSelection(18), 3);
    ASSERT_FALSE(d.commands.empty());
    EXPECT_EQ(d.commands.back(), std::make_pair(18, kDblClick));
}

TEST_F(NotificationTest, HostChangesDoNotNotify) {
    d.SetItemText(16, "123");
    d.SetItemText(10, "Station:");
    d.SetItemText(24, "multi\nline");
    d.Check(13, true);
    d.Check(15, true);
    d.ListSelect(17, 2);
    d.ListSelect(18, 4);
    d.ListSelect(18, -1);
    d.ListInsert(18, 0, "first");
    d.ListDelete(18, 0);
    d.ListReset(17);
    d.ListAdd(17, "again");
    d.Enable(12, false);
    d.Show(12, false);
    d.Focus(16);
    // front() on an empty vector would be undefined, but gtest evaluates the streamed text only
    // when the expectation has failed, and then there is an entry.
    EXPECT_TRUE(d.commands.empty()) << d.commands.front().first << "," << d.commands.front().second;
    EXPECT_EQ(d.GetItemText(16), "123");
    EXPECT_EQ(d.GetItemText(24), "multi\nline");
    EXPECT_EQ(d.GetItemText(10), "Station:");
}

TEST_F(NotificationTest, EscAndTheCloseBoxRaiseCancelAndEndWithZero) {
    // The key goes to the edit, not the dialog, so this also covers its way up from a focused
    // control.
    QTest::keyClick(d.Item(16), Qt::Key_Escape);
    EXPECT_EQ(d.commands, (std::vector<std::pair<int, int>>{{kIdCancel, kBnClicked}}));
    EXPECT_TRUE(d.HasEnded());
    EXPECT_EQ(d.EndResult(), 0);
    EXPECT_FALSE(d.isVisible());

    // A second dialog, because the first has already ended and is hidden.
    RecordingDialog other(kAllTemplate);
    other.show();
    other.close();
    EXPECT_EQ(other.commands, (std::vector<std::pair<int, int>>{{kIdCancel, kBnClicked}}));
}

TEST_F(NotificationTest, EnterPressesTheFocusedOrTheDefaultButton) {
    d.Focus(16);
    // The focus is on an edit, so Enter falls to the default button, whose command ends the dialog
    // with 1.
    QTest::keyClick(d.Item(16), Qt::Key_Return);
    EXPECT_EQ(d.commands, (std::vector<std::pair<int, int>>{{kIdOk, kBnClicked}}));
    EXPECT_EQ(d.EndResult(), 1);

    // The first half ended this dialog. BeginModal puts it back to a running state, without which
    // the last HasEnded() check would still see the old end.
    d.BeginModal();
    d.show();
    d.commands.clear();
    d.Focus(12);
    // Button 12 is not the default, so its command shows that the focused button takes precedence.
    // The keypad's Enter is a different Qt key from Return and is covered here.
    QTest::keyClick(d.Item(12), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(d.commands, (std::vector<std::pair<int, int>>{{12, kBnClicked}}));
    EXPECT_FALSE(d.HasEnded());
}

// The list semantics the dialog procedures rely on.
TEST(ControlHostListTest, SelectionSurvivesAddsAndDeletesLikeTheSystemLists) {
    RecordingDialog d(kAllTemplate);
    // A drop list, a list box and a list view: three different Qt widgets that must behave alike
    // behind the same calls.
    for (int id : {17, 18, 22}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(d.ListAdd(id, "a"), 0);
        EXPECT_EQ(d.ListAdd(id, "c"), 1);
        // A plain QComboBox makes the first entry added to it current, so the host has to undo or
        // prevent that.
        EXPECT_EQ(d.ListSelection(id), -1) << "adding selects nothing";
        EXPECT_EQ(d.ListInsert(id, 1, "b"), 1);
        // An index of -1 appends: a, b, c are there, so "d" lands at 3.
        EXPECT_EQ(d.ListInsert(id, -1, "d"), 3);
        EXPECT_EQ(d.ListCount(id), 4);
        EXPECT_EQ(d.ListText(id, 1), "b");
        EXPECT_EQ(d.ListText(id, 9), "");

        d.ListSelect(id, 2);
        EXPECT_EQ(d.ListSelection(id), 2);
        // Removes "c", leaving a, b, d. The selection must become empty and not slide to the
        // neighbour that now has index 2.
        d.ListDelete(id, 2);
        EXPECT_EQ(d.ListSelection(id), -1) << "the selected entry went";
        EXPECT_EQ(d.ListText(id, 2), "d");

        d.ListSelect(id, 0);
        d.ListDelete(id, 1);
        EXPECT_EQ(d.ListSelection(id), 0) << "another entry's delete keeps the selection";
        // An index past the end clears the selection, as -1 does, and does not leave the old one.
        d.ListSelect(id, 99);
        EXPECT_EQ(d.ListSelection(id), -1);
        d.ListReset(id);
        EXPECT_EQ(d.ListCount(id), 0);
        EXPECT_EQ(d.ListSelection(id), -1);
    }
    EXPECT_TRUE(d.commands.empty());
}

TEST(ControlHostEditTest, NumberLimitAndWidthRulesApplyToTyping) {
    static constexpr ControlTemplate kEdits[] = {
        {40, ControlKind::Edit, "", 5, 5, 200, 12, res::kNumber | res::kAutoHScroll},
        {41, ControlKind::Edit, "", 5, 20, 200, 12, res::kAutoHScroll},
        {42, ControlKind::Edit, "", 5, 35, 30, 12},  // no kAutoHScroll: text must fit
    };
    static constexpr DialogTemplate kEditTemplate{"Edits", "Edits",        220, 60,
                                                  8,       "MS Shell Dlg", 0,   kEdits};
    RecordingDialog d(kEditTemplate);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));

    QTest::keyClicks(d.Item(40), "1a2-3 ");
    // Letters, the minus sign and the space are all dropped: kNumber lets digits alone through.
    EXPECT_EQ(d.GetItemText(40), "123");

    d.LimitText(41, 5);
    QTest::keyClicks(d.Item(41), "abcdefgh");
    EXPECT_EQ(d.GetItemText(41), "abcde");
    // The program may set longer text; the user can still shorten it.
    d.SetItemText(41, "0123456789");
    // QLineEdit's own maximum length would cut this to five characters, so the limit has to act on
    // typing and not on the stored text.
    EXPECT_EQ(d.GetItemText(41), "0123456789");
    QTest::keyClick(d.Item(41), Qt::Key_End);
    QTest::keyClick(d.Item(41), Qt::Key_Backspace);
    EXPECT_EQ(d.GetItemText(41), "012345678");
    QTest::keyClicks(d.Item(41), "x");
    // Nine characters are still over the limit of 5, so typing adds nothing although one was just
    // deleted.
    EXPECT_EQ(d.GetItemText(41), "012345678");
    // A limit of 0 means no limit: the next "x" is accepted as the tenth character.
    d.LimitText(41, 0);
    QTest::keyClicks(d.Item(41), "x");
    EXPECT_EQ(d.GetItemText(41), "012345678x");

    // Sixty wide letters are far more than a 30-unit field can show, so typing must stop early in
    // whatever font is used.
    QTest::keyClicks(d.Item(42), QString(60, u'W'));
    const std::string fitted = d.GetItemText(42);
    EXPECT_FALSE(fitted.empty());
    EXPECT_LT(fitted.size(), 60u) << "an edit without horizontal scroll stops when full";
    auto* e = d.ItemAs<QLineEdit>(42);
    EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), e->width());
}

TEST(ControlHostFocusTest, FocusIsTrackedForHiddenAndShownDialogs) {
    RecordingDialog d(kAllTemplate);
    d.Focus(18);
    // QWidget::hasFocus() is false while the window is not active, so the host must track the
    // chosen control by other means.
    EXPECT_TRUE(d.HasFocus(18)) << "before the dialog is shown";
    EXPECT_FALSE(d.HasFocus(16));
    d.show();
    // Waits for activation, not mere exposure, because Qt gives keyboard focus to the active
    // window's widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.Focus(16);
    EXPECT_TRUE(d.HasFocus(16));
    EXPECT_FALSE(d.HasFocus(18));
}

TEST(ControlHostProgressTest, RangeAndPosition) {
    RecordingDialog d(kAllTemplate);
    d.SetProgressRange(21, 0, 7);
    d.SetProgressPos(21, 3);
    EXPECT_EQ(d.ProgressPos(21), 3);
    d.SetProgressPos(21, 99);
    // Past the range, the position is clamped to the maximum. QProgressBar::setValue() ignores
    // such a value, which would have left 3.
    EXPECT_EQ(d.ProgressPos(21), 7);
}

// A dialog that ends itself in its initialisation.
class EndsAtInit : public TemplateDialog {
  public:
    EndsAtInit() : TemplateDialog(kAllTemplate, nullptr) {}
    void OnInitDialog() override {
        ++inits;
        // Ends the dialog before it is shown; 7 is distinct from the 1 and 0 that OK and Cancel
        // give.
        EndDialog(7);
    }
    int inits = 0;
};

TEST(QtShellRunModalTest, ReturnsTheEndDialogValue) {
    QtShell shell;
    RecordingDialog d(kAllTemplate);
    // A zero timer fires once an event loop runs, which is inside RunModal. Without a click queued
    // beforehand the call would wait for a user.
    QTimer::singleShot(0, &d, [&d] { QTest::mouseClick(d.Item(1), Qt::LeftButton); });
    EXPECT_EQ(shell.RunModal(d), 1);

    RecordingDialog cancelled(kAllTemplate);
    QTimer::singleShot(0, &cancelled,
                       [&cancelled] { QTest::keyClick(&cancelled, Qt::Key_Escape); });
    EXPECT_EQ(shell.RunModal(cancelled), 0);

    EndsAtInit early;
    // RunModal has to run OnInitDialog itself and look for an end before showing the dialog or
    // waiting; otherwise this call would hang.
    EXPECT_EQ(shell.RunModal(early), 7) << "never shown, never blocks";
    EXPECT_EQ(early.inits, 1);
    EXPECT_FALSE(early.isVisible());
}

}  // namespace
}  // namespace velk::qt

#ifndef NDEBUG
namespace velk::qt {
namespace {

// A slip between a template and its dialog code stops a debug build at once.
TEST(TemplateDialogDeathTest, AnIdTheTemplateLacksStopsADebugBuild) {
    TemplateDialog d("COMMREAD", nullptr);
    // Makes sure the template was found. With an unknown name the dialog would be empty, and the
    // deaths below would occur for any id, proving nothing about 399.
    ASSERT_NE(d.Item(301), nullptr);
    // gtest runs the statement in a child process and matches its error output against the text,
    // so the dialog here stays intact for the next check.
    EXPECT_DEATH(d.SetItemText(399, "x"), "no control with this id");
    EXPECT_DEATH(d.Check(399, true), "no control with this id");
}

}  // namespace
}  // namespace velk::qt
#endif
