#pragma once

#include <QString>
#include <vector>

namespace standin {

// One judgment of the stand-in's case-law corpus. Every judgment, party and citation here is
// invented sample data written for this project ("TSR" is the made-up "Tavrin Sample Reports").
struct JudgmentFixture {
    QString source; // one of caseLawSources()
    qint64 id = 0;
    bool idAsText = false; // the search reply sends this id as decimal text, as some backends do
    QString citation;
    QString title;
    QString court;
    QString courtBadge; // "SC" or "HC"
    QString judgmentDate;
    QString bench;
    QString headnote;         // empty: none on record
    QString summary;          // Markdown-like lines; empty: none on record
    QString text;             // paragraphs separated by blank lines
    bool officialPdf = false; // false: the PDF is rendered from the text
};

// The fixed list of source tables the case-law routes accept.
const std::vector<QString>& caseLawSources();
const std::vector<JudgmentFixture>& caseLawFixtures();

} // namespace standin
