// Keyboard focus must be visible: every focusable control of every template
// takes Tab focus and draws it when the program or a key moves it there.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QStyleOption>
#include <QWidget>

#include "platform/qt/template_form.h"
#include "res/templates.h"

namespace velk::qt {
namespace {

bool Focusable(res::ControlKind k) {
    using K = res::ControlKind;
    switch (k) {
        case K::PushButton:
        case K::DefPushButton:
        case K::RadioButton:
        case K::CheckBox:
        case K::Edit:
        case K::DropList:
        case K::ListBox:
        case K::ListView:
        case K::RichEdit:
            return true;
        default:
            return false;
    }
}

QImage Look(QWidget* w) {
    return w->grab().toImage();
}

TEST(FocusVisibilityTest, EveryFocusableControlTakesTabFocusAndDrawsIt) {
    for (const res::DialogTemplate* t : res::AllDialogTemplates()) {
        SCOPED_TRACE(t->name);
        TemplateDialog d(*t, nullptr);
        d.show();
        QApplication::setActiveWindow(&d);
        for (const res::ControlTemplate& c : t->controls) {
            if (!Focusable(c.kind) || c.id == res::kNoId || (c.style & res::kHidden) ||
                (c.style & res::kDisabled))
                continue;
            SCOPED_TRACE(c.id);
            QWidget* w = d.Item(c.id);
            ASSERT_NE(w, nullptr);
            // Tab reaches a radio group at one of its buttons; the arrows
            // move inside it.
            bool tab = w->focusPolicy() & Qt::TabFocus;
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->group()) {
                for (QAbstractButton* member : b->group()->buttons())
                    tab = tab || (member->focusPolicy() & Qt::TabFocus);
            }
            EXPECT_TRUE(tab);
            EXPECT_TRUE(w->testAttribute(Qt::WA_MacShowFocusRect));

            // Another control first, so this one is drawn without focus; a
            // dialog with one control has it drawn before it is shown.
            bool moved = false;
            for (const res::ControlTemplate& other : t->controls) {
                if (other.id != c.id && other.id != res::kNoId && Focusable(other.kind) &&
                    !(other.style & res::kHidden)) {
                    d.Focus(other.id);
                    moved = true;
                    break;
                }
            }
            if (!moved)
                d.hide();
            ASSERT_FALSE(w->hasFocus());
            const QImage before = Look(w);
            if (!moved) {
                d.show();
                QApplication::setActiveWindow(&d);
            }
            d.Focus(c.id);
            ASSERT_TRUE(w->hasFocus());
            QStyleOption opt;
            opt.initFrom(w);
            EXPECT_TRUE(opt.state & QStyle::State_HasFocus);
            EXPECT_TRUE(opt.state & QStyle::State_KeyboardFocusChange)
                << "the style would draw no focus frame";
            // The style draws the default button in its focus colours
            // already; every other control must look different.
            if (c.kind != res::ControlKind::DefPushButton) {
                EXPECT_NE(Look(w), before) << "nothing shows the focus";
            }
        }
    }
}

}  // namespace
}  // namespace velk::qt
