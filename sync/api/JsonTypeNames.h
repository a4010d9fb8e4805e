#pragma once

#include <QJsonValue>
#include <QString>

namespace JsonTypeNames {

// "a number", "a string", "an array", ... for decoding failure texts.
QString describe(const QJsonValue& value);

} // namespace JsonTypeNames
