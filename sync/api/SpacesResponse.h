#pragma once

#include "sync/api/RemoteSpace.h"

#include <QList>
#include <QUuid>

// The reply of GET api/reader/spaces.
struct SpacesResponse {
    QList<RemoteSpace> spaces;
    QList<QUuid> deleted; // spaces removed on the server; empty when the reply has none

    bool operator==(const SpacesResponse&) const = default;
};
