/*
 * Returns tooltip text unchanged unless Qt would take it for rich text; in that case it escapes
 * the text.
 */
#include "PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString toolTip(const QString& text) {
    if (text.isEmpty() || !Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace PlainText
