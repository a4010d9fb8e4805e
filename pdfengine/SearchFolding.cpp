#include "pdfengine/SearchFolding.h"

namespace {

// What QtPdf's search lets stand between a needle's words (and between its letters of most scripts
// beyond Latin-1): spaces, line ends and no-break spaces. A needle's spaces match a run of them.
bool isBlank(char16_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == 0xA0;
}

// Blocks whose letters' cases have stood unchanged in Unicode's tables since long before the engine's
// (Latin to Cyrillic, Armenian, the Indic scripts, Thai, Georgian, Latin and Greek additions,
// punctuation and symbols, CJK, Hangul, the compatibility and full-width forms). Not the right-to-left
// scripts: the engine shows some Arabic letters as others.
bool inSettledBlock(char16_t c) {
    return c <= 0x058F || (c >= 0x0900 && c <= 0x0EFF) || (c >= 0x10A0 && c <= 0x10FF) ||
           (c >= 0x1E00 && c <= 0x1FFF) || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xE000 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// Whether a character may have a case in some table: letters, letter-like numbers and symbols, and
// characters unassigned in Qt's tables (which a newer table may give a case).
bool mayHaveCase(char16_t c) {
    switch (QChar::category(char32_t(c))) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
        return false;
    default:
        return true;
    }
}

bool isCertain(char16_t c) {
    if (c < 0x80)
        return true;
    if (QChar::isSurrogate(c))
        return false;
    if (c >= 0xFB00 && c <= 0xFB06)
        return true; // ligatures, spelled out
    if (!inSettledBlock(c))
        return !mayHaveCase(c);
    // A letter whose other case lies outside those blocks (Ⱥ and ⱥ) is as uncertain as that one.
    const char32_t lower = QChar::toLower(char32_t(c));
    const char32_t upper = QChar::toUpper(char32_t(c));
    return (lower == c || (lower < 0x10000 && inSettledBlock(char16_t(lower)))) &&
           (upper == c || (upper < 0x10000 && inSettledBlock(char16_t(upper))));
}

// Appends a character's key.
void putKey(QString& keyed, char16_t c) {
    if (c < 0x80) {
        keyed.append(QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c));
        return;
    }
    if (c >= 0xFB00 && c <= 0xFB06) {
        static const char* spelled[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
        for (const char* s = spelled[c - 0xFB00]; *s; ++s)
            keyed.append(QLatin1Char(*s));
        return;
    }
    if (c == 0x0130) { // İ, lowered to "i" (its folding keeps it apart)
        keyed.append(QLatin1Char('i'));
        return;
    }
    keyed.append(QChar(char16_t(QChar::toCaseFolded(QChar::toLower(QChar::toUpper(char32_t(c)))))));
}

} // namespace

QString SearchFolding::keyedText(QStringView text) {
    QString keyed;
    keyed.reserve(text.size());
    for (QChar character : text) {
        const char16_t c = character.unicode();
        if (isBlank(c))
            continue;
        if (isCertain(c))
            putKey(keyed, c);
        else if (keyed.isEmpty() || keyed.back() != QChar(kUncertain))
            keyed.append(QChar(kUncertain));
    }
    return keyed;
}

QStringList SearchFolding::neededPieces(QStringView needle) {
    // After a space at its start, QtPdf's search finds the needle's words in order with anything
    // between them: each word is a piece of its own.
    const bool wordsApart = needle.startsWith(QLatin1Char(' '));
    QStringList pieces;
    QString piece;
    for (QChar character : needle) {
        const char16_t c = character.unicode();
        if (wordsApart && c == ' ' && !piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
        if (isBlank(c))
            continue;
        if (isCertain(c)) {
            putKey(piece, c);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

bool SearchFolding::isCertainCase(char16_t c) {
    return isCertain(c);
}
