#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/api/SyncRequest.h"
#include "sync/api/SyncResponse.h"

#include <QByteArray>

// The sync endpoint's JSON: keys exactly as the fields are named (no key conversion), dates as
// ISO 8601 in whole seconds with "Z" (fractional seconds fail a reply), bytes as Base64, UUIDs
// written in upper case, absent optional fields left out.
namespace SyncEndpointCoding {

// Compact JSON; fails when a number in the changes is not finite (nothing is sent then).
Result<QByteArray, DecodingFailure> encode(const SyncRequest& request);
Result<SyncResponse, DecodingFailure> decodeResponse(const QByteArray& body);

} // namespace SyncEndpointCoding
