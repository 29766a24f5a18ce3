/*
 * Keeps string settings in a per-user QSettings store. Each call opens its own QSettings object,
 * so the only state shared between calls is the store format, and a changed format takes effect
 * from the next call on.
 */
#include "platform/qt/qt_settings.h"

#include <QSettings>

namespace velk::qt {

namespace {

QSettings::Format storeFormat = QSettings::NativeFormat;

QSettings Open() {
    return QSettings(storeFormat, QSettings::UserScope, QtSettings::kOrganisation,
                     QtSettings::kApplication);
}

// With an empty group the name alone is the key: "" and "a" give "a", while "g" and "a" give
// "g/a".
QString Key(std::string_view group, std::string_view name) {
    QString g = QString::fromUtf8(group.data(), qsizetype(group.size()));
    QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
    return g.isEmpty() ? n : g + u'/' + n;
}

}  // namespace

bool QtSettings::GroupExists(std::string_view group) {
    QSettings s = Open();
    s.beginGroup(QString::fromUtf8(group.data(), qsizetype(group.size())));
    // A group counts as existing only through its contents, a key or a subgroup.
    return !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
}

std::optional<std::string> QtSettings::Value(std::string_view group, std::string_view name) {
    QSettings s = Open();
    const QString key = Key(group, name);
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key).toString().toStdString();
}

bool QtSettings::SetValue(std::string_view group, std::string_view name, std::string_view value) {
    QSettings s = Open();
    s.setValue(Key(group, name), QString::fromUtf8(value.data(), qsizetype(value.size())));
    // Writes out now, so that status() can report a failed write.
    s.sync();
    return s.status() == QSettings::NoError;
}

QString QtSettings::Location() const {
    return Open().fileName();
}

void QtSettings::SetStoreFormat(QSettings::Format format) {
    storeFormat = format;
}

QSettings::Format QtSettings::StoreFormat() {
    return storeFormat;
}

}  // namespace velk::qt
