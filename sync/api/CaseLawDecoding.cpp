/*
 * Decodes the case-law replies into their structs. parse checks that the body is one JSON object
 * and, for search and judgment replies, converts its keys. Fields then reads each expected key. A
 * wrong type only marks the reader failed, so each decoder reads every field and then checks
 * failed() once. Search results go through caseCard one by one, and any bad card fails the reply.
 * The judgment record uses forgivingText, which never fails. Every failure carries the same
 * kDecodingFailure sentence.
 */
#include "sync/api/CaseLawDecoding.h"

#include "sync/api/LenientInt64.h"
#include "sync/api/SnakeCaseKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace CaseLawDecoding {

namespace {

// Every failure carries the same sentence and no detail of what went wrong.
DecodingFailure failure() {
    return DecodingFailure{kDecodingFailure};
}

// A body that is not JSON, or whose top level is not an object (an array, for example), gives
// nothing.
std::optional<QJsonObject> parse(const QByteArray& body, bool convertKeys) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    if (!convertKeys)
        return doc.object();
    return SnakeCaseKeys::convertKeys(doc.object()).toObject();
}

// Reads optional fields of one object: absent or null gives nothing, another type marks the
// reader failed and gives nothing.
class Fields {
public:
    explicit Fields(QJsonObject object) : m_object(std::move(object)) {}

    bool failed() const { return m_failed; }

    // Absent and null both give nothing without failing. {"title": 5} marks the reader failed, and
    // the failure stays set for every later read.
    std::optional<QString> text(const QString& key) {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            m_failed = true;
            return std::nullopt;
        }
        return value.toString();
    }
    std::optional<bool> flag(const QString& key) {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isBool()) {
            m_failed = true;
            return std::nullopt;
        }
        return value.toBool();
    }
    std::optional<double> number(const QString& key) {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isDouble()) {
            m_failed = true;
            return std::nullopt;
        }
        return value.toDouble();
    }
    // Does no type check and never fails; the caller decides what shape the value must have.
    std::optional<QJsonValue> value(const QString& key) const {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return value;
    }
    void fail() { m_failed = true; }
    const QJsonObject& object() const { return m_object; }

private:
    QJsonObject m_object;
    bool m_failed = false;
};

// Unlike Fields::text, a number or any other non-text value is simply absent and does not fail.
std::optional<QString> forgivingText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Only the record itself must be an object; each of its fields is read with forgivingText.
std::optional<JudgmentDetail> judgmentDetail(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    return JudgmentDetail{
        forgivingText(object, QStringLiteral("citation")),
        forgivingText(object, QStringLiteral("title")),
        forgivingText(object, QStringLiteral("court")),
        forgivingText(object, QStringLiteral("judgmentDate")),
        forgivingText(object, QStringLiteral("bench")),
        forgivingText(object, QStringLiteral("summary")),
        forgivingText(object, QStringLiteral("headnote")),
        forgivingText(object, QStringLiteral("judgmentText")),
    };
}

} // namespace

std::optional<CaseCard> caseCard(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    Fields fields(value.toObject());
    CaseCard card;
    // The id is read leniently and any failure becomes 0. "42" and 42 both give 42, while "12a" or
    // a missing key give 0, and the card still decodes.
    card.caseId = decodeLenientOptionalInt64(fields.object(), QStringLiteral("caseId")).value_or(0);
    card.sourceTable = fields.text(QStringLiteral("sourceTable"));
    card.citation = fields.text(QStringLiteral("citation"));
    card.title = fields.text(QStringLiteral("title"));
    card.court = fields.text(QStringLiteral("court"));
    card.courtBadge = fields.text(QStringLiteral("courtBadge"));
    card.judgmentDate = fields.text(QStringLiteral("judgmentDate"));
    card.bench = fields.text(QStringLiteral("bench"));
    card.summary = fields.text(QStringLiteral("summary"));
    card.headnote = fields.text(QStringLiteral("headnote"));
    card.similarity = fields.number(QStringLiteral("similarity"));
    // One check after all reads catches a wrong type in any text field or in the similarity
    // number.
    if (fields.failed())
        return std::nullopt;
    return card;
}

Result<CaseSearchReply, DecodingFailure> searchReply(const QByteArray& body) {
    const auto object = parse(body, true);
    if (!object)
        return failure();
    Fields fields(*object);
    CaseSearchReply reply;
    reply.success = fields.flag(QStringLiteral("success"));
    reply.error = fields.text(QStringLiteral("error"));
    // An absent or null "results" leaves reply.results as nothing, which differs from [] giving an
    // empty list.
    if (const auto results = fields.value(QStringLiteral("results"))) {
        if (!results->isArray())
            return failure();
        QList<CaseCard> cards;
        for (const QJsonValue& element : results->toArray()) {
            auto card = caseCard(element);
            // One bad element fails the whole reply rather than being skipped.
            if (!card)
                return failure();
            cards.append(std::move(*card));
        }
        reply.results = std::move(cards);
    }
    // This catches a non-boolean "success" or non-text "error" read above.
    if (fields.failed())
        return failure();
    return reply;
}

Result<JudgmentReply, DecodingFailure> judgmentReply(const QByteArray& body) {
    const auto object = parse(body, true);
    if (!object)
        return failure();
    Fields fields(*object);
    JudgmentReply reply;
    reply.error = fields.text(QStringLiteral("error"));
    if (const auto judgment = fields.value(QStringLiteral("judgment"))) {
        // A "judgment" that is present but is not an object fails the reply.
        reply.judgment = judgmentDetail(*judgment);
        if (!reply.judgment)
            return failure();
    }
    if (fields.failed())
        return failure();
    return reply;
}

Result<JudgmentPdfReply, DecodingFailure> pdfReply(const QByteArray& body) {
    // Keys are not converted here, so the PDF and save replies are matched exactly as sent.
    const auto object = parse(body, false);
    if (!object)
        return failure();
    Fields fields(*object);
    JudgmentPdfReply reply{fields.flag(QStringLiteral("success")), fields.text(QStringLiteral("url")),
                           fields.flag(QStringLiteral("rendered")), fields.text(QStringLiteral("error"))};
    if (fields.failed())
        return failure();
    return reply;
}

Result<SaveJudgmentReply, DecodingFailure> saveReply(const QByteArray& body) {
    const auto object = parse(body, false);
    if (!object)
        return failure();
    Fields fields(*object);
    SaveJudgmentReply reply{fields.flag(QStringLiteral("success")), fields.text(QStringLiteral("error"))};
    if (fields.failed())
        return failure();
    return reply;
}

} // namespace CaseLawDecoding
