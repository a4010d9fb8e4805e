#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/api/CaseLawReplies.h"

#include <QByteArray>
#include <QJsonValue>

// Reads the case-law replies. The search and judgment replies have their snake_case keys converted
// first; the PDF and save replies are matched key for key. A judgment id arrives as a JSON integer
// or as decimal text and becomes 0 in any other form, never failing a reply. The judgment record's
// fields are each read on their own: a field that is not text is left absent. Any other wrong-typed
// value fails the whole reply with the decoder's one sentence, kDecodingFailure.
namespace CaseLawDecoding {

inline const QString kDecodingFailure =
    QStringLiteral("The data couldn't be read because it isn't in the correct format.");

Result<CaseSearchReply, DecodingFailure> searchReply(const QByteArray& body);
Result<JudgmentReply, DecodingFailure> judgmentReply(const QByteArray& body);
Result<JudgmentPdfReply, DecodingFailure> pdfReply(const QByteArray& body);
Result<SaveJudgmentReply, DecodingFailure> saveReply(const QByteArray& body);

// One search result, from an object whose keys are already converted.
std::optional<CaseCard> caseCard(const QJsonValue& value);

} // namespace CaseLawDecoding
