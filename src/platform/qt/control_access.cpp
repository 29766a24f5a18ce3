// Access to a template's controls by id, as the system's dialog functions
// give it: texts, check marks, state, focus, lists and progress bars.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTextEdit>
#include <algorithm>
#include <cassert>

#include "platform/qt/control_host.h"
#include "platform/qt/template_widgets.h"

namespace velk::qt {

// Looks up without asserting; find is used because indexing the map would add an entry for an
// unknown id.
QWidget* ControlHost::Item(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.data();
}

// The assertion is gone in builds with NDEBUG, where an unknown id gives null; callers therefore
// still test the result.
QWidget* ControlHost::Control(int id) const {
    // A host without controls (no such template) has nothing to check against.
    assert((controls_.empty() || controls_.count(id) != 0) && "no control with this id");
    return Item(id);
}

// Picks the setter by widget class. For a combo box the match ignores case, and a text without a
// matching entry leaves nothing selected.
void ControlHost::SetItemText(int id, std::string_view text) {
    QWidget* w = Control(id);
    if (!w)
        return;
    Quiet quiet(*this);
    const QString t = FromStd(text);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // The label shows the text without its prefixes, so the full text is kept in a property,
        // from which GetItemText returns what was set here.
        l->setProperty(kRawTextProperty, t);
        l->setText(WithoutPrefixes(t));
        UpdateTips(l);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(t);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        pe->setPlainText(t);
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        // QPlainTextEdit does not derive from QTextEdit, so each needs its own branch;
        // setPlainText keeps text that looks like markup literal.
        te->setPlainText(t);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // A drop list shows only its entries: select the matching one.
        cb->setCurrentIndex(cb->findText(t, Qt::MatchFixedString));
    } else {
        // Other widgets keep the text as their window title, where GetItemText finds it again.
        w->setWindowTitle(t);
    }
}

std::string ControlHost::GetItemText(int id) const {
    QWidget* w = Control(id);
    if (!w)
        return {};
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // A label without the property has only its displayed text to give.
        QVariant raw = l->property(kRawTextProperty);
        return ToStd(raw.isValid() ? raw.toString() : l->text());
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return ToStd(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return ToStd(g->title());
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return ToStd(e->text());
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        return ToStd(pe->toPlainText());
    if (auto* te = qobject_cast<QTextEdit*>(w))
        return ToStd(te->toPlainText());
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return ToStd(cb->currentText());
    return ToStd(w->windowTitle());
}

void ControlHost::Check(int id, bool on) {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    // setChecked has no effect on a button that is not checkable, so such controls are left alone.
    if (!b || !b->isCheckable())
        return;
    Quiet quiet(*this);
    QButtonGroup* g = b->group();
    // An exclusive group refuses to clear its checked button; the system's
    // BM_SETCHECK does not.
    if (!on && g && g->exclusive()) {
        // Lifted for this one change only; left off, checking one button would no longer clear the
        // others of its group.
        g->setExclusive(false);
        b->setChecked(false);
        g->setExclusive(true);
    } else {
        b->setChecked(on);
    }
}

bool ControlHost::IsChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    return b && b->isChecked();
}

void ControlHost::Enable(int id, bool on) {
    if (QWidget* w = Control(id)) {
        Quiet quiet(*this);
        w->setEnabled(on);
    }
}

bool ControlHost::IsEnabled(int id) const {
    QWidget* w = Control(id);
    // The attribute records that the control itself was disabled; isEnabled would also be false
    // when just a parent is.
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void ControlHost::Show(int id, bool on) {
    if (QWidget* w = Control(id)) {
        Quiet quiet(*this);
        w->setVisible(on);
    }
}

bool ControlHost::IsShown(int id) const {
    QWidget* w = Control(id);
    if (!w)
        return false;
    // Asks whether the control would show once its parent does, so the answer also holds before
    // the window is open; isVisible would be false until then.
    return w->parentWidget() ? w->isVisibleTo(w->parentWidget()) : w->isVisible();
}

void ControlHost::LimitText(int id, int maxChars) {
    if (auto* e = qobject_cast<QLineEdit*>(Control(id))) {
        // validator() returns a const pointer, while SetLimit changes the validator. A field
        // without an EditValidator keeps its present limit.
        if (auto* v = dynamic_cast<EditValidator*>(const_cast<QValidator*>(e->validator())))
            v->SetLimit(maxChars);
    }
}

void ControlHost::Focus(int id) {
    if (QWidget* w = Control(id)) {
        Quiet quiet(*this);
        // The program moves the focus for keys it handles itself (the main
        // window's Tab cycle, an entry sent back to its field). The styles
        // draw a focus frame only in a window marked by a keyboard focus
        // change, which Qt sets for its own Tab alone: mark it here too.
        w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        w->setFocus(Qt::OtherFocusReason);
    }
}

bool ControlHost::HasFocus(int id) const {
    QWidget* w = Control(id);
    // In an inactive window hasFocus is false for every widget; focusWidget still names the one
    // that gets the focus back with the window.
    return w && (w->hasFocus() || w->window()->focusWidget() == w);
}

// ---------------------------------------------------------------------------
// Lists

void ControlHost::ListReset(int id) {
    // QListWidget is itself a QAbstractItemView, so here and in the functions below its branch has
    // to come before the general one.
    QWidget* w = Control(id);
    Quiet quiet(*this);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        cb->clear();
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        lb->clear();
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        // Rows are removed instead of clearing the model, which would take its column headers away
        // too.
        if (auto* m = StandardModel(v))
            m->removeRows(0, m->rowCount());
    }
}

// An index of -1 is outside every list, which ListInsert takes as "at the end".
int ControlHost::ListAdd(int id, std::string_view text) {
    return ListInsert(id, -1, text);
}

// Returns where the entry really went: index 7 in a list of three entries appends and returns 3. A
// control that is no list gives -1.
int ControlHost::ListInsert(int id, int index, std::string_view text) {
    QWidget* w = Control(id);
    Quiet quiet(*this);
    const QString t = FromStd(text);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index > cb->count())
            index = cb->count();
        // Noted before the insertion, which can change the current index.
        const bool none = cb->currentIndex() < 0;
        cb->insertItem(index, t);
        // Qt selects the first entry of an empty box; the system does not.
        if (none)
            cb->setCurrentIndex(-1);
        return index;
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index > lb->count())
            index = lb->count();
        lb->insertItem(index, t);
        // Only an entry too wide for the list gets its full text as a tip, judged by the room at
        // the time of insertion.
        if (TextWidth(lb, t) > ListRoom(lb))
            lb->item(index)->setToolTip(t);
        return index;
    }
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        QStandardItemModel* m = StandardModel(v);
        if (!m)
            return -1;
        if (index < 0 || index > m->rowCount())
            index = m->rowCount();
        // The model takes ownership of the new item.
        m->insertRow(index, new QStandardItem(t));
        return index;
    }
    return -1;
}

void ControlHost::ListDelete(int id, int index) {
    QWidget* w = Control(id);
    Quiet quiet(*this);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index >= cb->count())
            return;
        // Noted before the removal, after which Qt may make a neighbour current; deleting the
        // selected entry is meant to leave none selected.
        const bool wasSelected = cb->currentIndex() == index;
        cb->removeItem(index);
        if (wasSelected)
            cb->setCurrentIndex(-1);
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index >= lb->count())
            return;
        const bool wasSelected = ListSelection(id) == index;
        // takeItem detaches the entry and hands over its ownership, so it has to be deleted here.
        delete lb->takeItem(index);
        if (wasSelected) {
            // Selection and current item are separate in Qt, so both are cleared.
            lb->clearSelection();
            lb->setCurrentItem(nullptr);
        }
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        QStandardItemModel* m = StandardModel(v);
        if (!m || index < 0 || index >= m->rowCount())
            return;
        // Asked while index still names the row about to go.
        const bool wasSelected = ListSelection(id) == index;
        m->removeRow(index);
        if (wasSelected && v->selectionModel()) {
            v->selectionModel()->clearSelection();
            // NoUpdate moves the current index without touching the selection, which was cleared
            // just before.
            v->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    }
}

int ControlHost::ListCount(int id) const {
    QWidget* w = Control(id);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->count();
    if (auto* lb = qobject_cast<QListWidget*>(w))
        return lb->count();
    // Works on the view's own model, and a view that has none yet counts as empty.
    if (auto* v = qobject_cast<QAbstractItemView*>(w))
        return v->model() ? v->model()->rowCount() : 0;
    return 0;
}

std::string ControlHost::ListText(int id, int index) const {
    QWidget* w = Control(id);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        return index >= 0 && index < cb->count() ? ToStd(cb->itemText(index)) : std::string();
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        // item returns null for an index outside the list, so no range check is needed.
        QListWidgetItem* item = lb->item(index);
        return item ? ToStd(item->text()) : std::string();
    }
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (!v->model())
            return {};
        // A row outside the model gives an invalid index and thus an empty text; the text comes
        // from the first column.
        QModelIndex mi = v->model()->index(index, 0);
        return mi.isValid() ? ToStd(mi.data().toString()) : std::string();
    }
    return {};
}

// An index outside the list, such as -1, removes the selection.
void ControlHost::ListSelect(int id, int index) {
    QWidget* w = Control(id);
    Quiet quiet(*this);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        cb->setCurrentIndex(index >= 0 && index < cb->count() ? index : -1);
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (index >= 0 && index < lb->count()) {
            // ClearAndSelect drops earlier selected entries, also in a list that allows several.
            lb->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            lb->scrollToItem(lb->item(index));
        } else {
            lb->clearSelection();
            lb->setCurrentItem(nullptr);
        }
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (!v->model() || !v->selectionModel())
            return;
        QModelIndex mi = v->model()->index(index, 0);
        if (mi.isValid()) {
            // Rows extends the selection over all columns, so a table shows the whole line as
            // selected.
            v->selectionModel()->setCurrentIndex(
                mi, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            v->scrollTo(mi);
        } else {
            // ListSelection reads the selection and not the current index, so it returns -1 after
            // this.
            v->selectionModel()->clearSelection();
        }
    }
}

int ControlHost::ListSelection(int id) const {
    QWidget* w = Control(id);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->currentIndex();
    // List widgets are answered here too, through their selection model.
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (!v->selectionModel())
            return -1;
        const QModelIndexList rows = v->selectionModel()->selectedIndexes();
        // With several rows selected this is the first one Qt lists, which need not be the
        // topmost.
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Progress bars

void ControlHost::SetProgressRange(int id, int low, int high) {
    // Qt resets the bar when its value lies outside the new range, so the range should be set
    // before the position.
    if (auto* p = qobject_cast<QProgressBar*>(Control(id)))
        p->setRange(low, high);
}

void ControlHost::SetProgressPos(int id, int pos) {
    // QProgressBar ignores a value outside its range; clamped, 120 in a range of 0 to 100 shows a
    // full bar.
    if (auto* p = qobject_cast<QProgressBar*>(Control(id)))
        p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
}

int ControlHost::ProgressPos(int id) const {
    auto* p = qobject_cast<QProgressBar*>(Control(id));
    // A control that is no progress bar reads as 0.
    return p ? p->value() : 0;
}

}  // namespace velk::qt
