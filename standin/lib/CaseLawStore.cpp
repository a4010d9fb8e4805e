/*
 * Keeps a searchable corpus of fixture judgments in SQLite. The constructor creates the
 * `judgments` table and an FTS5 index over it, then seeds the fixtures. `search` turns a user's
 * text into a quoted FTS5 expression that is bound as a parameter, ranks the hits and can give up
 * after a time limit. `judgment` fetches one row by key. `fromRow` and `kColumns` must list the
 * columns in the same order, since every query selects `kColumns` and reads the result by
 * position.
 */
#include "CaseLawStore.h"

#include "PdfMaker.h"
#include "StandinContext.h"

#include <QRegularExpression>

namespace standin {

namespace {

// Reads each column by its position in `kColumns`. Reordering one of the two without the other
// puts values into the wrong fields.
JudgmentFixture fromRow(const Row& row) {
    JudgmentFixture j;
    j.source = row[0].toString();
    j.id = row[1].toLongLong();
    j.idAsText = row[2].toBool();
    j.citation = row[3].toString();
    j.title = row[4].toString();
    j.court = row[5].toString();
    j.courtBadge = row[6].toString();
    j.judgmentDate = row[7].toString();
    j.bench = row[8].toString();
    j.headnote = row[9].toString();
    j.summary = row[10].toString();
    j.text = row[11].toString();
    j.officialPdf = row[12].toBool();
    return j;
}

// The `body` column fills the fixture's `text` field. The order here is the one `fromRow` indexes
// by.
constexpr const char* kColumns = "j.source, j.id, j.id_as_text, j.citation, j.title, j.court, j.court_badge, "
                                 "j.judgment_date, j.bench, j.headnote, j.summary, j.body, j.official_pdf";

} // namespace

CaseLawStore::CaseLawStore(StandinContext& context) : m_context(context) {
    StandinDatabase& db = m_context.db();
    // The FTS5 table is external-content (`content='judgments'`), so it holds only the index. Rows
    // must be added to it by hand under the same rowid as their `judgments` row.
    db.executeScript(R"(
        CREATE TABLE IF NOT EXISTS judgments (
            source TEXT NOT NULL, id INTEGER NOT NULL, id_as_text INTEGER NOT NULL, citation TEXT, title TEXT,
            court TEXT, court_badge TEXT, judgment_date TEXT, bench TEXT, headnote TEXT, summary TEXT,
            body TEXT, official_pdf INTEGER NOT NULL, PRIMARY KEY (source, id));
        CREATE VIRTUAL TABLE IF NOT EXISTS judgments_fts USING fts5(
            title, citation, headnote, summary, body, content='judgments', tokenize='unicode61');
    )");
    // Seeding runs in one transaction. `INSERT OR IGNORE` on the (source, id) primary key skips
    // judgments already stored, so constructing over an existing database adds only new fixtures.
    db.transaction([](StandinDatabase& tx) {
        for (const JudgmentFixture& j : caseLawFixtures()) {
            // A judgment is indexed only when its insert reports one row, so judgments skipped as
            // duplicates are not indexed a second time.
            if (tx.execute("INSERT OR IGNORE INTO judgments (source, id, id_as_text, citation, title, court, "
                           "court_badge, judgment_date, bench, headnote, summary, body, official_pdf) VALUES "
                           "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                           {j.source, j.id, j.idAsText, j.citation, j.title, j.court, j.courtBadge,
                            j.judgmentDate, j.bench, j.headnote, j.summary, j.text, j.officialPdf}) == 1)
                tx.execute("INSERT INTO judgments_fts (rowid, title, citation, headnote, summary, body) "
                           "SELECT rowid, title, citation, headnote, summary, body FROM judgments "
                           "WHERE source = ?1 AND id = ?2",
                           {j.source, j.id});
        }
    });
}

QStringList CaseLawStore::words(const QString& query) {
    // Anything that is not a letter or digit splits words and is dropped, including quotes,
    // asterisks and FTS5 operators. "NI-Act, s.138" gives "NI", "Act", "s", "138".
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    QStringList found;
    for (auto it = word.globalMatch(query); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

QString CaseLawStore::stem(const QString& word) {
    // One common English ending goes, as long as four letters stay: "dishonoured" finds "dishonour"
    // and "dishonours", "cheques" finds "cheque".
    for (const QLatin1String ending : {QLatin1String("ing"), QLatin1String("ed"), QLatin1String("s")})
        if (word.size() - ending.size() >= kMinStemLength && word.endsWith(ending, Qt::CaseInsensitive))
            return word.first(word.size() - ending.size());
    return word;
}

// Traced: "NI Act cheques" gives `"NI" AND "Act" AND "cheque"*`. "NI" and "Act" are shorter than
// four letters, so they stay whole; "cheques" is stemmed and made a prefix. The length check looks
// at the word, not its stem, so "acts" stays "acts" (too short to lose its "s") but still becomes
// a prefix.
QString CaseLawStore::matchExpression(const QString& query) {
    QStringList terms;
    for (const QString& word : words(query)) {
        // A short word stays whole: as a prefix it would match a large part of the index.
        if (word.size() < kMinStemLength)
            terms.append(u'"' + word + u'"');
        else
            terms.append(u'"' + stem(word) + QStringLiteral("\"*"));
    }
    // A query with no words gives an empty list, and the join yields an empty string.
    return terms.join(QStringLiteral(" AND "));
}

std::optional<std::vector<JudgmentFixture>> CaseLawStore::search(const QString& query, Courts courts,
                                                                 int limit, int timeLimitMs) {
    const QString match = matchExpression(query);
    // With no words there is nothing to match. The result is an empty list rather than nullopt,
    // because nothing timed out.
    if (match.isEmpty())
        return std::vector<JudgmentFixture>{};
    // `bm25` is lower for better matches, so ascending order puts the best first. Ties go to the
    // later `judgment_date`, compared as text. A `?2` of 'all' turns off the court filter.
    const QString sql = QStringLiteral("SELECT %1 FROM judgments_fts f JOIN judgments j ON j.rowid = f.rowid "
                                       "WHERE judgments_fts MATCH ?1 AND (?2 = 'all' OR j.court_badge = ?2) "
                                       "ORDER BY bm25(judgments_fts), j.judgment_date DESC LIMIT ?3")
                            .arg(QLatin1String(kColumns));
    // `Courts::All` maps to "all", which the query takes as no filter.
    const QString badge = courts == Courts::SupremeCourt ? QStringLiteral("SC")
                          : courts == Courts::HighCourts ? QStringLiteral("HC")
                                                         : QStringLiteral("all");
    const QByteArray statement = sql.toUtf8();
    const auto rows = m_context.db().query(statement.constData(), {match, badge, limit},
                                           std::chrono::milliseconds(timeLimitMs));
    // Only a timeout yields nullopt. Any other failed query falls through to `value_or` and
    // returns an empty list.
    if (!rows && m_context.db().timedOut())
        return std::nullopt;
    std::vector<JudgmentFixture> found;
    for (const Row& row : rows.value_or(std::vector<Row>{}))
        found.push_back(fromRow(row));
    return found;
}

// (source, id) is the primary key, so at most one row comes back.
std::optional<JudgmentFixture> CaseLawStore::judgment(const QString& source, qint64 id) {
    const QString sql = QStringLiteral("SELECT %1 FROM judgments j WHERE j.source = ?1 AND j.id = ?2")
                            .arg(QLatin1String(kColumns));
    const QByteArray statement = sql.toUtf8();
    const auto rows = m_context.db().query(statement.constData(), {source, id});
    // A failed query and an unknown judgment both give nullopt.
    if (!rows || rows->empty())
        return std::nullopt;
    return fromRow(rows->front());
}

QByteArray CaseLawStore::pdf(const JudgmentFixture& judgment) {
    QStringList paragraphs;
    if (judgment.officialPdf)
        paragraphs << QStringLiteral("CERTIFIED COPY");
    // Only the first ten characters of `judgmentDate` are printed.
    paragraphs << judgment.court << judgment.citation << judgment.judgmentDate.left(10)
               << QStringLiteral("Coram: ") + judgment.bench << QStringLiteral("JUDGMENT");
    // Paragraphs are separated by blank lines. Empty pieces are skipped, so "a\n\n\n\nb" gives two
    // paragraphs.
    for (const QString& paragraph : judgment.text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        paragraphs << paragraph;
    // This closing note ends every PDF, whatever the judgment.
    paragraphs << QStringLiteral("Sample data: an invented judgment written for Tavrin's stand-in backend.");
    return makePdf(judgment.title, paragraphs);
}

} // namespace standin
