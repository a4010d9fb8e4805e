#include "ResearchText.h"

#include "markdown/LineText.h"
#include "text/Graphemes.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace ResearchText {

namespace {
constexpr qsizetype kMaxLeadCharacters = 40;
}

QString rowSummary(const QString& text) {
    QString source = LineText::normalizedLineEnds(text);
    source.remove(QStringLiteral("Summary:\n"));
    QStringList kept;
    for (QString line : source.split(u'\n', Qt::SkipEmptyParts)) {
        line = LineText::trimBlanks(line);
        while (line.startsWith(u'#'))
            line.remove(0, 1);
        line.remove(QStringLiteral("**"));
        if (line.startsWith(QStringLiteral("- ")))
            line.remove(0, 2);
        line = LineText::trimBlanks(line);
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept.join(u' ');
}

std::optional<SummaryParagraph> summaryText(const QString& raw) {
    QString line = LineText::trimBlanks(raw);
    if (line.isEmpty() || line.toLower() == QStringLiteral("summary:"))
        return std::nullopt;
    if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("\u2022 ")))
        line.remove(0, 2);
    const bool heading = line.startsWith(u'#');
    if (heading) {
        while (line.startsWith(u'#'))
            line.remove(0, 1);
        line = LineText::trimBlanks(line);
    }
    if (line.isEmpty())
        return std::nullopt;
    SummaryParagraph paragraph;
    paragraph.text = InlineMarkdown::parse(line).value_or(InlineText::plain(line));
    paragraph.heading = heading;
    if (!heading) {
        const QString plain = paragraph.text.plainText();
        const qsizetype colon = plain.indexOf(QStringLiteral(": "));
        if (colon >= 0 && Graphemes::count(plain.left(colon)) <= kMaxLeadCharacters)
            paragraph.leadLength = colon;
    }
    return paragraph;
}

QList<SummaryParagraph> summaryParagraphs(const QString& summary) {
    QList<SummaryParagraph> paragraphs;
    for (const QString& line : LineText::normalizedLineEnds(summary).split(u'\n', Qt::SkipEmptyParts))
        if (auto paragraph = summaryText(line))
            paragraphs.append(std::move(*paragraph));
    return paragraphs;
}

QString rowTitle(const CaseCard& card) {
    if (card.title)
        return *card.title;
    return card.citation.value_or(QStringLiteral("Untitled"));
}

QString shortDate(const QString& date) {
    return date.left(10);
}

QString particulars(const JudgmentDetail& detail) {
    QStringList items;
    if (detail.citation)
        items.append(*detail.citation);
    if (detail.court)
        items.append(*detail.court);
    if (detail.judgmentDate)
        items.append(shortDate(*detail.judgmentDate));
    if (detail.bench)
        items.append(*detail.bench);
    return items.join(QStringLiteral("  \u00B7  "));
}

int resultsColumnWidth(int screenWidth) {
    return int(std::min(std::max(0.32 * screenWidth, 300.0), 460.0));
}

bool isSearchable(const QString& query) {
    return Graphemes::count(LineText::trimBlanks(query)) >= 2;
}

} // namespace ResearchText
