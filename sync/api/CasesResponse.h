#pragma once

#include "sync/api/RemoteCase.h"

#include <QList>

// The reply of GET api/reader/cases.
struct CasesResponse {
    QList<RemoteCase> cases;

    bool operator==(const CasesResponse&) const = default;
};
