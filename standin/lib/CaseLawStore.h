#pragma once

#include "CaseLawFixtures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace standin {

class StandinContext;

// The stand-in's case-law corpus: the fixture judgments in SQLite with a full-text index (FTS5).
// Queries reach SQLite only as bound values: the text a user typed is cut into words, each quoted
// as one FTS5 string, so no search text can change what the query does.
class CaseLawStore {
public:
    enum class Courts { All, SupremeCourt, HighCourts };

    explicit CaseLawStore(StandinContext& context);

    // The best matches of every word of query, best first, at most limit of them; nothing when the
    // query ran out of its time limit (timeLimitMs).
    std::optional<std::vector<JudgmentFixture>> search(const QString& query, Courts courts, int limit = 25,
                                                       int timeLimitMs = 2000);
    std::optional<JudgmentFixture> judgment(const QString& source, qint64 id);

    // The runs of letters and digits of a user's text: the words a search must find.
    static QStringList words(const QString& query);
    // The FTS5 query for a user's text: each run of letters and digits as a quoted string, joined by
    // AND; empty when the text holds no word. A word of kMinStemLength letters or more matches every
    // word that starts with its stem, so "cheque dishonour" finds "cheques ... dishonoured".
    static QString matchExpression(const QString& query);
    // The word without one common English ending ("ing", "ed", "s") when kMinStemLength letters stay.
    static QString stem(const QString& word);
    static constexpr qsizetype kMinStemLength = 4;
    // The judgment as a PDF: the official copy, or one typeset from its text.
    static QByteArray pdf(const JudgmentFixture& judgment);

private:
    StandinContext& m_context;
};

} // namespace standin
