#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/api/ActsResponses.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

// Reads the statute replies. Keys are matched as sent (snake_case, no conversion). Records never
// fail: a missing, null or wrong-typed field takes its fallback. The envelopes fail as a whole on
// a field of the wrong JSON type or a list element that is not an object.
namespace ActsDecoding {

Result<MajorActsResponse, DecodingFailure> majorActs(const QByteArray& body);
Result<ActsSearchResponse, DecodingFailure> search(const QByteArray& body);
Result<ActResponse, DecodingFailure> act(const QByteArray& body);
Result<SaveActSectionResponse, DecodingFailure> saveSection(const QByteArray& body);

// Single records from one JSON object (anything else gives the record's defaults).
ActHit hit(const QJsonObject& object);
ActRow row(const QJsonObject& object);
ActSection section(const QJsonObject& object);
ActDetail detail(const QJsonObject& object);

} // namespace ActsDecoding
