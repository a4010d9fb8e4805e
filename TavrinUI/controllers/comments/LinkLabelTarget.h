#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// Whose label the link label sheet edits: an anchor of an object, or (no index) the object's own
// text.
struct LinkLabelTarget {
    QUuid id;
    std::optional<qint64> anchorIndex;
    QString existing;

    bool operator==(const LinkLabelTarget&) const = default;
};
