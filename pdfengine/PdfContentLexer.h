#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

struct PdfValue;

// Splits a page's content stream into the pieces its operators and their operands are written in:
// numbers, other operand values (strings, names, arrays, dictionaries), operators, and stray closing
// delimiters; white space and comments are passed over. It never reads past the end, and every token
// moves it on. A value is read only when asked for (value()); otherwise it is stepped over.
class PdfContentLexer {
public:
    enum class Kind : unsigned char {
        End,
        Number,   // bytes: the number as written (number() reads it)
        Value,    // a string, name, array or dictionary: value() reads it
        Operator, // bytes: the operator (key() for a switch)
        Stray,    // a closing ')', '>', ']' or a '{', '}' with nothing open: bytes is that one byte
    };
    struct Token {
        Kind kind = Kind::End;
        QByteArrayView bytes;
    };

    explicit PdfContentLexer(QByteArrayView data) : m_data(data) {}

    Token next();
    // The operand value the last token stands for (a Value token's, and only before the next token).
    PdfValue value();
    qsizetype position() const { return m_pos; }

    // A number as written in content: finite, or 0 for one that does not read as a finite number.
    // Plain decimals (the way content writes numbers) are read here directly, as a correctly rounded
    // conversion reads them; anything else goes through Qt's conversion.
    static double number(QByteArrayView bytes);
    // What an operator is switched on: its bytes packed into an integer; 0 for an operator of more than
    // three bytes, which no operator read here is.
    static constexpr quint32 key(QByteArrayView op) {
        if (op.size() > 3)
            return 0;
        quint32 k = 0;
        for (char b : op)
            k = (k << 8) | quint8(b);
        return k;
    }

private:
    void skipPendingValue();

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    qsizetype m_valueAt = -1; // where a Value token not yet read or stepped over starts
};
