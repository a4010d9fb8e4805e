#include "sync/workspace/JsonTextBoms.h"

namespace JsonTextBoms {

QByteArray escaped(const QByteArray& json) {
    // In JSON a raw U+FEFF right after a quote begins a string (or follows an escaped quote inside
    // one): escaping it keeps the value. After a closing quote it is malformed either way.
    static constexpr QByteArrayView kRaw("\"\xEF\xBB\xBF");
    static constexpr QByteArrayView kEscaped("\"\\ufeff");
    qsizetype found = json.indexOf(kRaw);
    if (found < 0)
        return json;
    QByteArray out;
    out.reserve(json.size() + 16);
    qsizetype from = 0;
    for (; found >= 0; found = json.indexOf(kRaw, from)) {
        out.append(json.constData() + from, found - from);
        out.append(kEscaped);
        from = found + kRaw.size();
    }
    out.append(json.constData() + from, json.size() - from);
    return out;
}

} // namespace JsonTextBoms
