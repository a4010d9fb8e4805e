#pragma once

#include <QByteArray>

// QJsonDocument drops a U+FEFF (a byte order mark's character) that begins a string when the string
// holds no escape, in keys and values alike, where an escaped one (\ufeff) is kept. Escaping every
// such character first makes its reading give the text exactly as written, as the strict reader
// (JsonPullReader) does.
namespace JsonTextBoms {

// `json` with each U+FEFF that follows a quote written as \ufeff: the same JSON value, or as
// malformed as before. Shares `json` unchanged when there is none.
QByteArray escaped(const QByteArray& json);

} // namespace JsonTextBoms
