#pragma once

#include "sync/api/ActDetail.h"
#include "sync/api/ActHit.h"
#include "sync/api/ActRow.h"
#include "sync/api/ActSection.h"

#include <QList>
#include <optional>

// The reply envelopes of the statute endpoints. Strict where the records are lenient: a field of
// the wrong JSON type, or a list element that is not an object, fails the whole reply.

// GET "api/acts/central-acts".
struct MajorActsResponse {
    std::optional<bool> success;
    std::optional<QList<ActRow>> data;
    bool operator==(const MajorActsResponse&) const = default;
};

// GET "api/acts/search".
struct ActsSearchResponse {
    std::optional<bool> success;
    std::optional<QList<ActHit>> results;
    std::optional<QString> error;
    bool operator==(const ActsSearchResponse&) const = default;
};

// GET "api/acts/acts/<actid>".
struct ActResponse {
    std::optional<bool> success;
    std::optional<ActDetail> act;
    std::optional<QList<ActSection>> sections;
    bool operator==(const ActResponse&) const = default;
};

// POST "api/reader/save-act-section".
struct SaveActSectionResponse {
    std::optional<bool> success;
    std::optional<QString> error;
    bool operator==(const SaveActSectionResponse&) const = default;
};
