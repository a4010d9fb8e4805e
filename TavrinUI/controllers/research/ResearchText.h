#pragma once

#include "markdown/InlineMarkdown.h"
#include "sync/api/CaseCard.h"

#include <QList>
#include <QString>

// One paragraph of a judgment's summary as the preview shows it.
struct SummaryParagraph {
    InlineText text;
    bool heading = false;     // a "#" line: the whole paragraph in bold
    qsizetype leadLength = 0; // a short "Lead: " line: the first leadLength characters in semibold

    bool operator==(const SummaryParagraph&) const = default;
};

// The texts the research screen derives from case-law records. Summaries arrive with
// Markdown-like marks; "\r\n" line ends count as "\n" everywhere.
namespace ResearchText {

// The one-line summary of a result row: "Summary:" lines, "#", "**" and leading "- " dropped, the
// lines joined with one blank.
QString rowSummary(const QString& text);
// The paragraphs of the preview's summary, in order; lines that give nothing are left out.
QList<SummaryParagraph> summaryParagraphs(const QString& summary);
// One line of a summary, or nothing for a line that is left out.
std::optional<SummaryParagraph> summaryText(const QString& line);

// A result row's title: the title, else the citation, else "Untitled".
QString rowTitle(const CaseCard& card);
// The first ten characters of a date text (all of it when shorter).
QString shortDate(const QString& date);
// citation, court, date and bench, those present, joined with "  ·  "; empty when none is present.
QString particulars(const JudgmentDetail& detail);
// The results column's width on a screen of this width: 32 %, within 300 to 460.
int resultsColumnWidth(int screenWidth);
// The Search button's rule: at least two characters once blanks and tabs are trimmed.
bool isSearchable(const QString& query);

} // namespace ResearchText
