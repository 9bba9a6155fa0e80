// Property lists (XML or binary), as the system's tools print them, read into Qt values:
// dictionaries become QVariantMap, arrays QVariantList, strings QString, integers qint64 (or
// quint64 above its range), reals double, booleans bool, dates QDateTime, data QByteArray.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

// False, with a short error text, when data is not a property list.
[[nodiscard]] bool parsePropertyList(const QByteArray &data, QVariant &value, QString &error);

} // namespace platform
