/*
 * Handles "&" mnemonic marks in texts for buttons, actions and menus: escaped doubles every "&",
 * and shown returns the text a button displays once its marks are read.
 */
#include "MnemonicText.h"

namespace MnemonicText {

QString escaped(const QString& text) {
    QString result = text;
    return result.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString shown(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // "&&" gives one "&"; a lone "&", also one at the end, is dropped.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                result.append(text.at(++i));
            continue;
        }
        result.append(text.at(i));
    }
    return result;
}

} // namespace MnemonicText
