/*
 * Makes paragraph identities, random nonzero 64-bit values, and converts them between numbers,
 * sixteen hexadecimal digits and a block format's text property. Reading rejects anything toHex
 * cannot write, so a missing, non-text, malformed or zero property reads as null.
 */
#include "ParagraphId.h"

#include "core/HexDigits.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>

// 0 is the null identity, so it is drawn again.
ParagraphId ParagraphId::make() {
    quint64 value = 0;
    while (value == 0)
        value = QRandomGenerator::global()->generate64();
    return {value};
}

QByteArray ParagraphId::toHex() const {
    // Padding keeps leading zeros: 0xab becomes fourteen zeros then "ab", the only length fromHex
    // accepts.
    return QByteArray::number(value, 16).rightJustified(16, '0');
}

std::optional<ParagraphId> ParagraphId::fromHex(QByteArrayView digits) {
    if (digits.size() != 16)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        const int digit = hex::digitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | quint64(digit);
    }
    if (value == 0)
        return std::nullopt;
    return ParagraphId{value};
}

namespace ParagraphIds {

ParagraphId of(const QTextBlock& block) {
    const QVariant value = block.blockFormat().property(kProperty);
    if (value.userType() != QMetaType::QString)
        return {};
    return ParagraphId::fromHex(value.toString().toLatin1()).value_or(ParagraphId{});
}

void set(QTextCursor& cursor, ParagraphId id) {
    QTextBlockFormat format = cursor.blockFormat();
    if (id.isNull())
        format.clearProperty(kProperty);
    else
        format.setProperty(kProperty, QString::fromLatin1(id.toHex()));
    cursor.setBlockFormat(format);
}

} // namespace ParagraphIds
