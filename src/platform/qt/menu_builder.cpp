#include "platform/qt/menu_builder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace velk::qt {

namespace {

// The action carries its command number and raises it as a menu command.
void BindCommand(QAction* a, int command, const std::shared_ptr<MenuCommandHandler>& handler) {
    // This number is also the mark by which CollectActions knows a command, so an action without
    // it is invisible to the lookups.
    a->setData(command);
    QObject::connect(a, &QAction::triggered, a, [handler, command] {
        if (*handler)
            (*handler)(command, kFromMenu);
    });
}

void AddItems(QMenu* menu, std::span<const res::MenuItem> items,
              const std::shared_ptr<MenuCommandHandler>& handler) {
    for (const res::MenuItem& item : items) {
        switch (item.kind) {
            case res::MenuItem::Kind::Separator:
                menu->addSeparator();
                break;
            case res::MenuItem::Kind::Popup:
                // Submenus recurse with the same shared handler, to whatever depth the template
                // nests.
                AddItems(menu->addMenu(QString::fromUtf8(item.text)), item.items, handler);
                break;
            case res::MenuItem::Kind::Command:
                BindCommand(menu->addAction(QString::fromUtf8(item.text)), item.command, handler);
                break;
        }
    }
}

// Goes depth first, so commands come out in menu order. An action that opens a submenu is replaced
// by the submenu's contents and not listed itself.
void CollectActions(const QWidget* w, std::vector<QAction*>& out) {
    for (QAction* a : w->actions()) {
        if (QMenu* sub = a->menu()) {
            CollectActions(sub, out);
        } else if (!a->isSeparator() && a->data().isValid()) {
            out.push_back(a);
        }
    }
}

bool Matches(const res::Accelerator& acc, int key, Qt::KeyboardModifiers mods) {
    // Keypad Enter arrives with this flag set and would otherwise fail the exact comparison below.
    // Shift or Ctrl still prevents a match, as only Alt or no modifier is accepted.
    mods &= ~Qt::KeypadModifier;
    const Qt::KeyboardModifiers wanted = acc.alt ? Qt::AltModifier : Qt::NoModifier;
    if (mods != wanted)
        return false;
    switch (acc.key) {
        case res::VirtualKey::Delete:
            return key == Qt::Key_Delete;
        case res::VirtualKey::Return:
            return key == Qt::Key_Return || key == Qt::Key_Enter;
        case res::VirtualKey::Tab:
            return key == Qt::Key_Tab;
        case res::VirtualKey::X:
            return key == Qt::Key_X;
    }
    return false;
}

}  // namespace

QMenuBar* BuildMenuBar(const res::MenuTemplate& menu, QWidget* parent,
                       MenuCommandHandler onCommand) {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QString::fromUtf8(menu.name));
    // One handler shared by the connections, each of which holds a reference; it lives until the
    // last action is gone.
    auto handler = std::make_shared<MenuCommandHandler>(std::move(onCommand));
    for (const res::MenuItem& popup : menu.popups) {
        if (popup.kind == res::MenuItem::Kind::Popup) {
            AddItems(bar->addMenu(QString::fromUtf8(popup.text)), popup.items, handler);
        } else if (popup.kind == res::MenuItem::Kind::Command) {
            BindCommand(bar->addAction(QString::fromUtf8(popup.text)), popup.command, handler);
        }
    }
    return bar;
}

// With several actions for one command, the first in menu order is returned.
QAction* FindCommandAction(const QMenuBar* bar, int command) {
    if (!bar)
        return nullptr;
    std::vector<QAction*> all;
    CollectActions(bar, all);
    for (QAction* a : all)
        if (a->data().toInt() == command)
            return a;
    return nullptr;
}

std::vector<int> MenuCommands(const QMenuBar* bar) {
    std::vector<int> out;
    if (!bar)
        return out;
    std::vector<QAction*> all;
    CollectActions(bar, all);
    for (QAction* a : all)
        out.push_back(a->data().toInt());
    return out;
}

// Changes every action carrying the command, not just the first, and returns false when there is
// none.
bool EnableCommand(QMenuBar* bar, int command, bool enabled) {
    if (!bar)
        return false;
    std::vector<QAction*> all;
    CollectActions(bar, all);
    bool found = false;
    for (QAction* a : all) {
        if (a->data().toInt() == command) {
            a->setEnabled(enabled);
            found = true;
        }
    }
    return found;
}

QMenuBar* WindowMenuBar(QWidget* window) {
    if (!window)
        return nullptr;
    // Direct children only, so the menu bar of a nested widget is not taken for the window's own.
    return window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

bool EnableWindowMenuCommand(QWidget* window, int command, bool enabled) {
    return EnableCommand(WindowMenuBar(window), command, enabled);
}

AcceleratorFilter::AcceleratorFilter(QWidget* window, const res::AcceleratorTable& table,
                                     MenuCommandHandler onCommand)
    : QObject(window), window_(window), table_(table), onCommand_(std::move(onCommand)) {
    // Application-wide, so the keys are seen before whichever control of the
    // window has the focus.
    qApp->installEventFilter(this);
}

AcceleratorFilter::~AcceleratorFilter() {
    // qApp is null once the application object is gone, which a filter may outlive.
    if (qApp)
        qApp->removeEventFilter(this);
}

// A matching key comes through twice: first as ShortcutOverride, which is only claimed, then as
// KeyPress, which runs the command. Running it on both would raise it twice.
bool AcceleratorFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // Key events also pass through objects that are not widgets, such as QWindow; the type test
    // drops those and makes the cast below valid.
    if (!enabled_ || !window_ || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // A dialog is a window of its own, so keys typed there are left alone even when this window is
    // its parent.
    if (target->window() != window_)
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers();
    for (const res::Accelerator& acc : table_.entries) {
        if (!Matches(acc, k, mods))
            continue;
        if (type == QEvent::ShortcutOverride) {
            // Keep any shortcut from taking the key; the press comes next.
            event->accept();
            return true;
        }
        // A copy: the command may close the window, and this filter with it.
        MenuCommandHandler handler = onCommand_;
        if (handler)
            handler(acc.command, kFromAccelerator);
        // No member may be touched after the handler has run, since the filter may be deleted by
        // then.
        return true;
    }
    // No backward focus cycle.
    if (k == Qt::Key_Backtab) {
        if (type == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }
    return false;
}

AcceleratorFilter* InstallAccelerators(QWidget* window, const res::AcceleratorTable& table,
                                       MenuCommandHandler onCommand) {
    // The window is the filter's QObject parent and deletes it, so callers need not keep the
    // pointer.
    return new AcceleratorFilter(window, table, std::move(onCommand));
}

}  // namespace velk::qt

// The moc output goes into this object, not the library-wide one.
#include "moc_menu_builder.cpp"  // NOLINT(bugprone-suspicious-include): moc's output
