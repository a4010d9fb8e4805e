#pragma once

#include "LibraryDocument.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One project ("matter"). Its id also names its backend space and its workspace.
struct LibraryProject {
    QUuid id;
    QString title; // also the name under which the space is registered
    QList<LibraryDocument> documents;
    bool syncEnabled = true;
    std::optional<QString> cnr; // the linked case's CNR, else its case reference

    bool operator==(const LibraryProject&) const = default;
};

size_t qHash(const LibraryProject& project, size_t seed = 0);
