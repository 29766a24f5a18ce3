#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "res/accelerators.h"
#include "res/menu.h"

class QAction;
class QMenuBar;
class QWidget;

namespace velk::qt {

// (command, notification code): 0 from a menu item, 1 from an accelerator.
using MenuCommandHandler = std::function<void(int command, int code)>;

inline constexpr int kFromMenu = 0;
inline constexpr int kFromAccelerator = 1;

// Builds a menu bar from a menu table. Each item's QAction carries its
// command number as data() and raises onCommand(command, 0). The text after
// "\t" shows as the key text only; no shortcut is bound to it.
QMenuBar* BuildMenuBar(const res::MenuTemplate& menu, QWidget* parent,
                       MenuCommandHandler onCommand);

// The action carrying command (searching popups too), nullptr if none.
QAction* FindCommandAction(const QMenuBar* bar, int command);
// Every command number of the bar, in menu order.
std::vector<int> MenuCommands(const QMenuBar* bar);
// Grays or enables every item of the command; false when there is none.
bool EnableCommand(QMenuBar* bar, int command, bool enabled);
// The same on a window's own menu bar; a window without one ignores it.
bool EnableWindowMenuCommand(QWidget* window, int command, bool enabled);
// The window's own menu bar (never created on demand), nullptr if none.
QMenuBar* WindowMenuBar(QWidget* window);

// Translates the keys of an accelerator table for a window and all its
// controls: a matching key press is taken before the control sees it and
// raises onCommand(command, 1). Tab therefore raises its command instead of
// moving the focus, and Shift+Tab (no entry) is swallowed so focus never
// moves backwards. Keys in other windows (dialogs, popups) are left alone.
class AcceleratorFilter : public QObject {
    Q_OBJECT
  public:
    AcceleratorFilter(QWidget* window, const res::AcceleratorTable& table,
                      MenuCommandHandler onCommand);
    ~AcceleratorFilter() override;

    void SetEnabled(bool on) { enabled_ = on; }
    bool IsEnabled() const { return enabled_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;
    const res::AcceleratorTable& table_;
    MenuCommandHandler onCommand_;
    bool enabled_ = true;
};

// Installs the table on the window; the filter lives as long as the window.
AcceleratorFilter* InstallAccelerators(QWidget* window, const res::AcceleratorTable& table,
                                       MenuCommandHandler onCommand);

}  // namespace velk::qt
