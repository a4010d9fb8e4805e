#include "PhoneNumberText.h"

#include <algorithm>

namespace PhoneNumberText {

namespace {
constexpr qsizetype kNationalDigits = 10;
}

QString display(const QString& number) {
    const QString prefix = QStringLiteral("+91");
    if (!number.startsWith(prefix) || number.size() != prefix.size() + kNationalDigits)
        return number;
    const QStringView national = QStringView(number).sliced(prefix.size());
    if (!std::all_of(national.begin(), national.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return number;
    return prefix + u' ' + national.first(5).toString() + u' ' + national.sliced(5).toString();
}

} // namespace PhoneNumberText
