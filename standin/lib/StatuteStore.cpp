/*
 * Keeps the sample statute corpus in SQLite and answers the statute routes from it. The
 * constructor creates the tables: Acts, sections ordered within each Act, and an FTS5 index whose
 * rowids are section ids. ensureSeeded fills them from statuteFixtures once per store, on the
 * first read, unless Acts are already stored. search merges Acts whose title or short names hold
 * the query with ranked section matches, all shaped by hitOf; majorActs, act and section read rows
 * directly. Each Act's stored WireForm values decide whether its ids and counts go out as numbers,
 * strings or not at all.
 */
#include "StatuteStore.h"

#include "StandinDatabase.h"
#include "StatuteFixtures.h"

#include <QRegularExpression>
#include <QStringList>

namespace standin {

namespace {

// An absent value is stored as SQL NULL.
QVariant sqlText(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

// An empty string is stored as NULL, so an empty sectionNo or heading later goes out as JSON null.
QVariant sqlText(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void putText(QJsonObject& object, const QString& key, const QVariant& value) {
    // SQL NULL becomes JSON null; any other value is sent as a string.
    object.insert(key, value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString()));
}

// An id or a count in the form the Act's fixture sends it.
void putNumber(QJsonObject& object, const QString& key, qint64 value, WireForm form) {
    switch (form) {
    case WireForm::Number:
        object.insert(key, value);
        break;
    case WireForm::Text:
        object.insert(key, QString::number(value));
        break;
    case WireForm::Missing:
        break;
    }
}

// LIKE pattern matching text anywhere, with the pattern characters of text taken literally.
QString containsPattern(const QString& text) {
    // Backslashes are doubled first so the escapes added after are not doubled again. Example:
    // "50%_off" gives "%50\%\_off%", read with ESCAPE '\' in search.
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// An FTS5 query that needs every word of text, each as a quoted phrase (so that no word is read as
// query syntax) that may begin a longer word.
QString matchExpression(const QString& text) {
    // Example: words ab"c and ipc become "ab""c"* "ipc"*; FTS5 needs every space-separated phrase.
    // An empty query gives an empty expression, which search takes as nothing to match.
    QStringList terms;
    for (QString word : StatuteStore::words(text)) {
        word.replace(u'"', QStringLiteral("\"\""));
        terms << u'"' + word + QStringLiteral("\"*");
    }
    return terms.join(u' ');
}

// The act columns every hit and row carries, in this order.
constexpr const char* kActColumns =
    "a.actid, a.title, a.number, a.enactment_date, a.act_type, a.state_name, a.granularity, a.hit_id_form";

QJsonObject hitOf(const Row& act, qint64 id, const QVariant& sectionNo, const QVariant& heading,
                  const QVariant& snippet) {
    QJsonObject hit;
    // Column 7 is the Act's hit_id_form, so the same Act sends every hit id in one form.
    putNumber(hit, QStringLiteral("id"), id, WireForm(act[7].toInt()));
    hit.insert(QStringLiteral("actid"), act[0].toString());
    putText(hit, QStringLiteral("section_no"), sectionNo);
    putText(hit, QStringLiteral("heading"), heading);
    putText(hit, QStringLiteral("snippet"), snippet);
    putText(hit, QStringLiteral("act_title"), act[1]);
    putText(hit, QStringLiteral("act_number"), act[2]);
    putText(hit, QStringLiteral("enactment_date"), act[3]);
    putText(hit, QStringLiteral("act_type"), act[4]);
    putText(hit, QStringLiteral("state_name"), act[5]);
    putText(hit, QStringLiteral("granularity"), act[6]);
    return hit;
}

} // namespace

StatuteStore::StatuteStore(StandinDatabase& db) : m_db(db) {
    // statute_index carries no key of its own: its rowid is set to the section's id so search can
    // join the two.
    m_db.executeScript(R"(
        CREATE TABLE IF NOT EXISTS statute_acts (
            id INTEGER PRIMARY KEY, actid TEXT UNIQUE NOT NULL, title TEXT NOT NULL, number TEXT,
            enactment_date TEXT, act_type TEXT NOT NULL, state_name TEXT, short_names TEXT,
            major_order INTEGER, section_count_form INTEGER NOT NULL, hit_id_form INTEGER NOT NULL,
            granularity TEXT);
        CREATE TABLE IF NOT EXISTS statute_sections (
            id INTEGER PRIMARY KEY, act INTEGER NOT NULL, orderno INTEGER NOT NULL, section_no TEXT,
            heading TEXT, body_text TEXT);
        CREATE INDEX IF NOT EXISTS statute_sections_by_act ON statute_sections (act, orderno);
        CREATE VIRTUAL TABLE IF NOT EXISTS statute_index USING fts5(
            act_names, section_label, heading, body_text, tokenize = 'unicode61');
    )");
}

void StatuteStore::ensureSeeded() {
    // Runs once per store instance. When the count query succeeds and finds Acts, nothing is
    // written; when it fails, seeding goes ahead.
    std::call_once(m_seeded, [this] {
        const auto count = m_db.query("SELECT COUNT(*) FROM statute_acts");
        if (count && !count->empty() && count->front()[0].toLongLong() > 0)
            return;
        // The whole corpus goes in within one transaction.
        m_db.transaction([](StandinDatabase& db) {
            for (const ActFixture& act : statuteFixtures()) {
                const auto inserted = db.query(
                    "INSERT INTO statute_acts (actid, title, number, enactment_date, act_type, state_name, "
                    "short_names, major_order, section_count_form, hit_id_form, granularity) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) RETURNING id",
                    {act.actid, act.title, sqlText(act.number), sqlText(act.enactmentDate), act.actType,
                     sqlText(act.stateName), act.shortNames,
                     act.majorOrder ? QVariant(*act.majorOrder) : QVariant(), int(act.sectionCountForm),
                     int(act.hitIdForm), sqlText(act.granularity)});
                // An Act whose insert fails is skipped with all its sections.
                if (!inserted || inserted->empty())
                    continue;
                const qint64 actRow = inserted->front()[0].toLongLong();
                // Every section of an Act is indexed with the Act's title and short names, so a
                // query such as "IPC 302" matches through act_names and the "Section 302" label
                // together.
                const QString names = act.title + u' ' + act.shortNames;
                int order = 0;
                for (const SectionFixture& section : act.sections) {
                    // orderno counts from 1 within each Act, in fixture order.
                    ++order;
                    const auto added = db.query(
                        "INSERT INTO statute_sections (act, orderno, section_no, heading, body_text) "
                        "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                        {actRow, order, sqlText(section.sectionNo), sqlText(section.heading),
                         section.bodyText});
                    if (!added || added->empty())
                        continue;
                    // An unnumbered section gets no label, so its label column holds an empty
                    // string.
                    const QString label = section.sectionNo.isEmpty()
                                              ? QString()
                                              : QStringLiteral("Section ") + section.sectionNo;
                    db.execute(
                        "INSERT INTO statute_index (rowid, act_names, section_label, heading, body_text) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)",
                        {added->front()[0], names, label, section.heading, section.bodyText});
                }
            }
        });
    });
}

QJsonArray StatuteStore::majorActs(int page, int limit) {
    // Example: page 2 with limit 30 skips 30 rows and returns rows 31 to 60; the offset is
    // computed in 64 bits.
    ensureSeeded();
    QJsonArray rows;
    const auto found =
        m_db.query("SELECT a.actid, a.title, a.number, a.enactment_date, a.section_count_form, "
                   "(SELECT COUNT(*) FROM statute_sections s WHERE s.act = a.id) "
                   "FROM statute_acts a WHERE a.act_type = 'CENTRAL' AND a.major_order IS NOT NULL "
                   "ORDER BY a.major_order LIMIT ?1 OFFSET ?2",
                   {limit, qint64(page - 1) * limit});
    for (const Row& row : found.value_or(std::vector<Row>{})) {
        QJsonObject act;
        act.insert(QStringLiteral("actid"), row[0].toString());
        putText(act, QStringLiteral("act_title"), row[1]);
        putText(act, QStringLiteral("act_number"), row[2]);
        putText(act, QStringLiteral("enactment_date"), row[3]);
        // Column 5 is the counted sections, sent in the form stored in column 4.
        putNumber(act, QStringLiteral("section_count"), row[5].toLongLong(), WireForm(row[4].toInt()));
        rows.append(act);
    }
    return rows;
}

QStringList StatuteStore::words(const QString& query) {
    // Example: "  a   b " gives ["a", "b"].
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return query.split(space, Qt::SkipEmptyParts);
}

std::optional<QJsonArray> StatuteStore::search(const QString& query, const std::optional<QString>& actType,
                                               int limit, int timeLimitMs) {
    ensureSeeded();
    // Each of the two queries gets this whole allowance, so a search can take up to twice
    // timeLimitMs.
    const std::chrono::milliseconds allowed(timeLimitMs);
    QJsonArray hits;
    const QVariant type = sqlText(actType);
    const QByteArray byTitle =
        QByteArray("SELECT ") + kActColumns +
        ", a.id FROM statute_acts a WHERE (a.title LIKE ?1 ESCAPE '\\' OR a.short_names LIKE ?1 ESCAPE '\\') "
        "AND (?2 IS NULL OR a.act_type = ?2) ORDER BY a.title LIMIT ?3";
    // The whole query is matched as one substring, so "Penal Code" finds the Act but "Code Penal"
    // does not.
    const auto acts = m_db.query(byTitle.constData(), {containsPattern(query), type, limit}, allowed);
    // Only a timeout ends the search empty; any other failure counts as no Act hits.
    if (!acts && m_db.timedOut())
        return std::nullopt;
    for (const Row& act : acts.value_or(std::vector<Row>{}))
        hits.append(hitOf(act, -act[8].toLongLong(), {}, {}, {}));

    const QString match = matchExpression(query);
    // Section hits only fill what the Act hits left: with limit 40 and 3 Act hits, at most 37.
    if (match.isEmpty() || hits.size() >= limit)
        return hits;
    // snippet takes from column 3 (body_text), with no highlight marks, "…" at cut ends and up to
    // 18 tokens. bm25 ranks lower as better; the weights make a label match count most, then
    // heading.
    const QByteArray bySection =
        QByteArray("SELECT ") + kActColumns +
        ", s.id, s.section_no, s.heading, snippet(statute_index, 3, '', '', '…', 18) "
        "FROM statute_index JOIN statute_sections s ON s.id = statute_index.rowid "
        "JOIN statute_acts a ON a.id = s.act "
        "WHERE statute_index MATCH ?1 AND (?2 IS NULL OR a.act_type = ?2) "
        "ORDER BY bm25(statute_index, 1.0, 8.0, 4.0, 1.0), s.id LIMIT ?3";
    const auto sections = m_db.query(bySection.constData(), {match, type, limit - hits.size()}, allowed);
    if (!sections && m_db.timedOut())
        return std::nullopt;
    for (const Row& row : sections.value_or(std::vector<Row>{}))
        hits.append(hitOf(row, row[8].toLongLong(), row[9], row[10], row[11]));
    return hits;
}

std::optional<QJsonObject> StatuteStore::act(const QString& actid) {
    ensureSeeded();
    const auto acts = m_db.query("SELECT id, actid, title, number, enactment_date, act_type, state_name "
                                 "FROM statute_acts WHERE actid = ?1",
                                 {actid});
    if (!acts || acts->empty())
        return std::nullopt;
    const Row& row = acts->front();
    QJsonObject detail;
    detail.insert(QStringLiteral("actid"), row[1].toString());
    putText(detail, QStringLiteral("act_title"), row[2]);
    putText(detail, QStringLiteral("act_number"), row[3]);
    putText(detail, QStringLiteral("enactment_date"), row[4]);
    putText(detail, QStringLiteral("act_type"), row[5]);
    putText(detail, QStringLiteral("state_name"), row[6]);
    QJsonArray sections;
    // Section ids here are always JSON numbers, whatever the Act's hit_id_form.
    const auto found = m_db.query("SELECT id, section_no, heading, body_text, orderno FROM statute_sections "
                                  "WHERE act = ?1 ORDER BY orderno",
                                  {row[0]});
    for (const Row& section : found.value_or(std::vector<Row>{})) {
        QJsonObject item;
        item.insert(QStringLiteral("id"), section[0].toLongLong());
        putText(item, QStringLiteral("section_no"), section[1]);
        putText(item, QStringLiteral("heading"), section[2]);
        putText(item, QStringLiteral("body_text"), section[3]);
        item.insert(QStringLiteral("orderno"), section[4].toLongLong());
        sections.append(item);
    }
    return QJsonObject{{QStringLiteral("act"), detail}, {QStringLiteral("sections"), sections}};
}

std::optional<StoredSection> StatuteStore::section(qint64 id) {
    ensureSeeded();
    const auto rows =
        m_db.query("SELECT s.id, a.actid, a.title, s.section_no, s.heading, s.body_text "
                   "FROM statute_sections s JOIN statute_acts a ON a.id = s.act WHERE s.id = ?1",
                   {id});
    if (!rows || rows->empty())
        return std::nullopt;
    const Row& row = rows->front();
    // NULL columns come back as empty strings, which the save route tests with isEmpty.
    return StoredSection{row[0].toLongLong(), row[1].toString(), row[2].toString(),
                         row[3].toString(),   row[4].toString(), row[5].toString()};
}

} // namespace standin
