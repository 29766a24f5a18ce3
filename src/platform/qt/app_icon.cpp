#include "platform/qt/app_icon.h"

#include <QDir>

// The resource lives in a static library: its initialiser must be referenced
// or the linker drops it. Q_INIT_RESOURCE must be used outside a namespace.
static void InitIconResource() {
    Q_INIT_RESOURCE(app_icon);
}

namespace velk::qt {

QIcon AppIcon() {
    static const QIcon icon = [] {
        InitIconResource();
        QIcon i;
        for (int size : {16, 32, 48, 64})
            i.addFile(QStringLiteral(":/velk/icon/app_icon_%1.png").arg(size), QSize(size, size));
        return i;
    }();
    return icon;
}

}  // namespace velk::qt
