#pragma once

// A model of how QtPdf's search (its engine's, with no options) finds a needle in a page's text, for
// checking our rule-out against where QtPdf would find hits without QtPdf at hand (the search fuzz
// target). PdfSearchAgreementTest shows it giving QtPdf's own counts on the fixtures.
//
// Both texts are lowered character by character. The needle is split into words at its spaces (two
// spaces making an empty word between), and each word again before and after each character of most
// scripts beyond Latin-1. The words are found in order; between two of them only spaces, line ends and
// no-break spaces may stand, at least one unless a character either side is of those scripts (after a
// space at the needle's start, anything may, but a blank must come before the word). A word
// found in the wrong place starts the search again after the first word's first find (so a hit that
// starts within that find is missed), and the next hit is looked for after the end of the last.

#include <QString>
#include <QStringList>
#include <algorithm>

namespace qtpdfmodel {

inline bool isBlank(char16_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == 0xA0;
}

// Characters the needle is split around, and which may meet the next word without a blank.
inline bool standsAlone(char16_t c) {
    return !(c < 255 || (c >= 0x0600 && c <= 0x06FF) || (c >= 0xFE70 && c <= 0xFEFF) ||
             (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0x0400 && c <= 0x04FF) || (c >= 0x0500 && c <= 0x052F) ||
             (c >= 0xA640 && c <= 0xA69F) || (c >= 0x2DE0 && c <= 0x2DFF) || c == 8467 ||
             (c >= 0x2000 && c <= 0x206F));
}

inline QString lowered(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() == 0x0130) // İ: "i", as the engine's tables lower it
            c = QLatin1Char('i');
        else if (!c.isSurrogate())
            c = QChar(char16_t(QChar::toLower(char32_t(c.unicode()))));
    }
    return out;
}

inline QStringList wordsOf(const QString& needle) {
    if (std::all_of(needle.begin(), needle.end(), [](QChar c) { return c == QLatin1Char(' '); }))
        return {needle};
    QStringList words;
    for (QString word : needle.split(QLatin1Char(' '))) {
        if (word.isEmpty()) {
            words.append(QString());
            continue;
        }
        qsizetype at = 0;
        while (at < word.size()) {
            if (!standsAlone(word[at].unicode())) {
                ++at;
                continue;
            }
            if (at > 0)
                words.append(word.first(at));
            words.append(word.sliced(at, 1));
            word = word.sliced(at + 1);
            at = 0;
        }
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

// How many hits QtPdf's search finds for the needle in the page's text.
inline int hits(const QString& pageText, const QString& needle) {
    const QString text = lowered(pageText);
    const QStringList words = wordsOf(lowered(needle));
    if (text.isEmpty() || words.isEmpty())
        return 0;
    const qsizetype length = text.size();
    int found = 0;
    qsizetype next = 0;
    while (next < length) {
        qsizetype start = next;
        qsizetype tryStart = next; // where the current try began
        qsizetype resultAt = 0;
        qsizetype hitStart = 0;
        bool spaceStart = false;
        bool missing = false;
        const int count = int(words.size());
        for (int i = 0; i < count; ++i) {
            const QString& word = words[i];
            if (word.isEmpty()) {
                if (i == count - 1) {
                    if (start >= length) {
                        missing = true;
                        break;
                    }
                    if (isBlank(text[start].unicode())) {
                        resultAt = start + 1;
                        break;
                    }
                    i = -1;
                    start = tryStart = std::max(start, tryStart + 1);
                } else if (i == 0) {
                    spaceStart = true;
                }
                continue;
            }
            const qsizetype at = text.indexOf(word, start);
            if (at < 0) {
                missing = true;
                break;
            }
            resultAt = at;
            const qsizetype end = at + word.size() - 1;
            if (i == 0)
                hitStart = at;
            bool match = true;
            if (i != 0 && !spaceStart) {
                const QString& last = words[i - 1];
                const char16_t lastChar = last.isEmpty() ? 0 : last.back().unicode();
                if (start == at && !(standsAlone(lastChar) || standsAlone(word[0].unicode())))
                    match = false;
                for (qsizetype d = start; d < at && match; ++d)
                    match = isBlank(text[d].unicode());
            } else if (spaceStart && at > 0) {
                if (!isBlank(text[at - 1].unicode())) {
                    match = false;
                    hitStart = at;
                } else {
                    hitStart = at - 1;
                }
            }
            if (match) {
                start = end + 1;
            } else {
                i = -1;
                // Never where this try started (an empty word there would start it again for ever).
                start = std::max(hitStart + words[spaceStart ? 1 : 0].size(), tryStart + 1);
                tryStart = start;
            }
        }
        if (missing)
            break;
        ++found;
        next = resultAt + words.back().size();
    }
    return found;
}

} // namespace qtpdfmodel
