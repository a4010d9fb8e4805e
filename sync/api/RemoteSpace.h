#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// One backend space: the server side of a project.
struct RemoteSpace {
    QUuid id;
    std::optional<QString> name;
    std::optional<qint64> folderId; // the linked case's folder
    std::optional<QString> cnr;     // case number of the linked court case
    std::optional<QString> caseRef; // another reference of the linked case

    bool operator==(const RemoteSpace&) const = default;
};
