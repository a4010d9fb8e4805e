#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/api/CasesResponse.h"
#include "sync/api/DocumentsResponse.h"
#include "sync/api/SpacesResponse.h"

#include <QByteArray>
#include <QJsonValue>

// Reads the replies of the library's GET endpoints: JSON with snake_case keys, converted to our
// camelCase field names before matching. Any failing element fails the whole reply; no partial
// list is delivered. Links that are not https or loopback http are dropped (left absent).
namespace RemoteRecordDecoding {

Result<SpacesResponse, DecodingFailure> spacesResponse(const QByteArray& body);
Result<DocumentsResponse, DecodingFailure> documentsResponse(const QByteArray& body);
Result<CasesResponse, DecodingFailure> casesResponse(const QByteArray& body);

// Single records, from values whose keys are already converted; path names them in failure texts.
Result<RemoteSpace, DecodingFailure> space(const QJsonValue& value, const QString& path = {});
Result<RemoteDocument, DecodingFailure> document(const QJsonValue& value, const QString& path = {});
Result<RemoteUpload, DecodingFailure> upload(const QJsonValue& value, const QString& path = {});
Result<RemoteCase, DecodingFailure> remoteCase(const QJsonValue& value, const QString& path = {});
Result<RemoteOrder, DecodingFailure> order(const QJsonValue& value, const QString& path = {});

} // namespace RemoteRecordDecoding
