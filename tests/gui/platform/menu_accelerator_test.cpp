/*
 * Checks a menu bar built from a resource menu and a key table installed on a window, both of
 * which report a command number together with a code for where it came from. The menu tests
 * flatten the bar into text lines, trigger its commands and gray items by number, directly and
 * through the shell. The key tests show a window holding a small form, put the focus on a control,
 * send it a key and compare what the table raised with what the control itself saw. The window has
 * to be active before a key is sent, because the focus checks depend on it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/menu_builder.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/template_form.h"
#include "res/accelerators.h"
#include "res/menu.h"

namespace velk::qt {
namespace {

// The menu as a flat outline: "popup > text = command", "popup > ---".
void Outline(const QMenu* menu, const std::string& path, std::vector<std::string>& out) {
    // A popup adds no line of its own, only a longer path for its items. "&Write" inside "&Flash
    // Memory" inside "&Online" comes out as "&Online > &Flash Memory > &Write = 128", the number
    // being read from the action's data.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back(path + " > ---");
        } else if (a->menu()) {
            Outline(a->menu(), path + " > " + a->text().toStdString(), out);
        } else {
            out.push_back(path + " > " + a->text().toStdString() + " = " +
                          std::to_string(a->data().toInt()));
        }
    }
}

std::vector<std::string> Outline(const QMenuBar* bar) {
    std::vector<std::string> out;
    // Entries of the bar without a popup are skipped, so the outline cannot show them. The test
    // compares the number of top-level actions separately for that reason.
    for (QAction* a : bar->actions())
        if (a->menu())
            Outline(a->menu(), a->text().toStdString(), out);
    return out;
}

TEST(MenuBuilderTest, FrEditorMenuHasEveryItemInOrder) {
    std::vector<std::pair<int, int>> raised;
    QWidget owner;
    QMenuBar* bar = BuildMenuBar(res::FrEditorMenu(), &owner,
                                 [&](int c, int code) { raised.emplace_back(c, code); });
    const std::vector<std::string> expected = {
        "&File > &New = 101",
        "&File > &Open... = 102",
        "&File > &Save = 103",
        "&File > Save &As... = 104",
        "&File > ---",
        "&File > Check &Frames... = 132",
        "&File > ---",
        "&File > Open &Lib = 126",
        "&File > ---",
        "&File > E&xit\tAlt-X = 106",
        "&Online > &Connect = 107",
        "&Online > &Disconnect = 108",
        "&Online > &Read = 109",
        "&Online > &Write = 100",
        "&Online > &Verify = 131",
        "&Online > ---",
        "&Online > OS Do&wnload = 115",
        "&Online > Diagnostic &Test = 130",
        "&Online > Change &Run/Stop = 111",
        "&Online > &Online Change Mode = 129",
        "&Online > ---",
        "&Online > &Flash Memory > &Information = 127",
        "&Online > &Flash Memory > &Write = 128",
        "O&ption > &Port = 1103",
        "&Monitor > Tx/Rx &Monitor = 701",
        "&Help > Frame Editor = 114",
    };
    EXPECT_EQ(Outline(bar), expected);
    EXPECT_EQ(bar->actions().size(), 5);
    // The 26 expected lines hold 5 separators, which leaves 21 commands.
    EXPECT_EQ(MenuCommands(bar).size(), 21u);

    // The key text is shown only: no shortcut steals Alt+X from the table.
    QAction* exit = FindCommandAction(bar, 106);
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->shortcut().isEmpty());

    // Each item is found again by its number and triggered once. 21 reports, with 101 first and
    // 114 last, show that the handler is connected throughout and that MenuCommands keeps the
    // order of the menu.
    for (int command : MenuCommands(bar))
        FindCommandAction(bar, command)->trigger();
    ASSERT_EQ(raised.size(), 21u);
    EXPECT_EQ(raised.front(), std::make_pair(101, kFromMenu));
    EXPECT_EQ(raised.back(), std::make_pair(114, kFromMenu));
    EXPECT_EQ(FindCommandAction(bar, 119), nullptr) << "key-only commands have no item";
}

TEST(MenuBuilderTest, GrayingByCommandNumber) {
    QMainWindow window;
    window.setMenuBar(BuildMenuBar(res::FrEditorMenu(), &window, {}));
    QMenuBar* bar = WindowMenuBar(&window);
    ASSERT_EQ(bar, window.menuBar());

    EXPECT_TRUE(EnableCommand(bar, 108, false));
    EXPECT_FALSE(FindCommandAction(bar, 108)->isEnabled());
    EXPECT_TRUE(FindCommandAction(bar, 107)->isEnabled());
    // The result tells whether an item with that number was found; 4242 is not in this menu.
    EXPECT_FALSE(EnableCommand(bar, 4242, false));

    // Through the shell, nested popups included.
    QtShell shell;
    // 128 lies one popup deeper than 108, and its neighbour 127 must stay enabled. Item 108 was
    // grayed on the bar above and is enabled here through the shell, so both ways must reach the
    // same actions.
    shell.EnableMenuCommand(&window, 128, false);
    EXPECT_FALSE(FindCommandAction(bar, 128)->isEnabled());
    EXPECT_TRUE(FindCommandAction(bar, 127)->isEnabled());
    shell.EnableMenuCommand(&window, 128, true);
    shell.EnableMenuCommand(&window, 108, true);
    EXPECT_TRUE(FindCommandAction(bar, 128)->isEnabled());
    EXPECT_TRUE(FindCommandAction(bar, 108)->isEnabled());

    // A window without a menu ignores it, and gets none.
    QMainWindow bare;
    shell.EnableMenuCommand(&bare, 108, false);
    // QMainWindow::menuBar() would create a bar when asked, so the check goes through
    // WindowMenuBar, which must find none.
    EXPECT_EQ(WindowMenuBar(&bare), nullptr);
    QWidget plain;
    EXPECT_FALSE(EnableWindowMenuCommand(&plain, 108, false));
}

constexpr res::ControlTemplate kPanel[] = {
    {184, res::ControlKind::DropList, "", 5, 5, 60, 80},
    {150, res::ControlKind::Edit, "", 5, 22, 60, 12, res::kAutoHScroll},
    {167, res::ControlKind::ListBox, "", 5, 40, 100, 60, res::kNotify},
};
constexpr res::DialogTemplate kPanelTemplate{"Panel", "Panel",        120, 110,
                                             8,       "MS Shell Dlg", 0,   kPanel};

// Keeps two records apart: raised takes what the key table reports, controlCommands what the
// form's controls report. The menu bar gets an empty handler, so a command in raised can only have
// come from the table.
class AcceleratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window takes ownership of the form as its central widget, so the fixture never
        // deletes it.
        form = new TemplateForm(kPanelTemplate);
        form->SetCommandHandler(
            [this](int id, int code) { controlCommands.emplace_back(id, code); });
        window.setCentralWidget(form);
        window.setMenuBar(BuildMenuBar(res::FrEditorMenu(), &window, {}));
        filter = InstallAccelerators(&window, res::FrEditorAcc(),
                                     [this](int c, int code) { raised.emplace_back(c, code); });
        form->ListAdd(184, "00");
        form->ListAdd(167, "0 frame");
        form->ListAdd(167, "1 frame");
        window.show();
        // A widget has the focus only while its window is active. If activation fails here, the
        // test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget* FocusOn(int id) {
        form->Focus(id);
        EXPECT_TRUE(form->Item(id)->hasFocus());
        return form->Item(id);
    }

    QMainWindow window;
    TemplateForm* form = nullptr;
    AcceleratorFilter* filter = nullptr;
    std::vector<std::pair<int, int>> raised;
    std::vector<std::pair<int, int>> controlCommands;
};

// Runs 3 controls against 5 keys, 15 rounds in all, each starting from the same text, cursor and
// selection.
TEST_F(AcceleratorTest, EveryKeyRaisesItsCommandWhateverControlHasTheFocus) {
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int command;
    };
    const Key keys[] = {
        {Qt::Key_Delete, Qt::NoModifier, 120},    {Qt::Key_Return, Qt::NoModifier, 122},
        {Qt::Key_Enter, Qt::KeypadModifier, 122}, {Qt::Key_Tab, Qt::NoModifier, 119},
        {Qt::Key_X, Qt::AltModifier, 106},
    };
    for (int id : {150, 167, 184}) {
        for (const Key& k : keys) {
            SCOPED_TRACE(testing::Message() << "control " << id << " command " << k.command);
            form->SetItemText(150, "abc");
            // With the cursor at 0, a Delete that reached the edit would turn "abc" into "bc", so
            // unchanged text proves that the key was taken before it.
            form->ItemAs<QLineEdit>(150)->setCursorPosition(0);
            form->ListSelect(167, 1);
            raised.clear();
            QWidget* w = FocusOn(id);
            QTest::keyClick(w, k.key, k.mods);
            // The whole list is compared, so a command raised twice by one key fails as well.
            EXPECT_EQ(raised, (std::vector<std::pair<int, int>>{{k.command, kFromAccelerator}}));
            EXPECT_TRUE(w->hasFocus()) << "Tab does not move the focus";
            EXPECT_EQ(form->GetItemText(150), "abc") << "the edit never sees the key";
            EXPECT_EQ(form->ListSelection(167), 1);
        }
    }
    // Covers all rounds at once: neither the keys nor the calls that reset the controls may make
    // the form report a command.
    EXPECT_TRUE(controlCommands.empty());
}

TEST_F(AcceleratorTest, OtherKeysAndOtherWindowsAreLeftAlone) {
    QWidget* edit = FocusOn(150);
    form->SetItemText(150, "abc");
    form->ItemAs<QLineEdit>(150)->setCursorPosition(0);

    // Shift+Tab has no entry; it is taken so the focus cannot go backwards.
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(edit->hasFocus());
    // Modifiers must match: Ctrl+Delete is the edit's (delete a word).
    QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form->GetItemText(150), "");
    // The table's entry is X with Alt alone; the added Shift must keep it from matching.
    QTest::keyClick(edit, Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(raised.empty());

    // A dialog over the window gets its own keys.
    QDialog dialog(&window);
    auto* dialogEdit = new QLineEdit("xyz", &dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialogEdit->setFocus();
    dialogEdit->setCursorPosition(0);
    QTest::keyClick(dialogEdit, Qt::Key_Delete);
    EXPECT_EQ(dialogEdit->text(), "yz");
    EXPECT_TRUE(raised.empty());
    dialog.hide();

    // Until the table is loaded no key is translated.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    filter->SetEnabled(false);
    edit = FocusOn(150);
    form->SetItemText(150, "abc");
    form->ItemAs<QLineEdit>(150)->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(form->GetItemText(150), "bc");
    EXPECT_TRUE(raised.empty());
}

}  // namespace
}  // namespace velk::qt

namespace velk::qt {
namespace {

// The handler deletes the window while the key event is still being delivered to a control inside
// it, so the filter must not touch the window or itself once the command returns.
TEST(AcceleratorCloseTest, ACommandMayDestroyTheWindow) {
    auto* window = new QMainWindow;
    auto* form = new TemplateForm(kPanelTemplate);
    window->setCentralWidget(form);
    // Turns null when the window is deleted, which lets the test see that the command really
    // destroyed it.
    QPointer<QMainWindow> alive(window);
    int raised = 0;
    InstallAccelerators(window, res::FrEditorAcc(), [&](int command, int) {
        ++raised;
        if (command == 106)
            delete alive.data();
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    form->Focus(150);
    // Only a press is sent, since a full key click would go on to send a release to a control that
    // is gone. The event lives on the test's stack and so outlasts its receiver.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(form->Item(150), &press);
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(alive);
}

}  // namespace
}  // namespace velk::qt
