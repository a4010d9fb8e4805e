#pragma once

#include "sync/workspace/CanvasRect.h"
#include "sync/workspace/CoordSpace.h"
#include "sync/workspace/WorkspaceAnchor.h"
#include "sync/workspace/WorkspaceObjectKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One annotation, card, ink page, cross-reference, bookmark or the brief of a project, identified
// by `id`. A plain value: built field by field (designated initialisers), compared and hashed over
// every field. Dates are UTC and meaningful to the millisecond.
struct WorkspaceObject {
    QUuid id{};
    QUuid projectId{};
    QUuid spaceId{}; // the backend space the object belongs to
    WorkspaceObjectKind kind = WorkspaceObjectKind::highlight;
    CoordSpace coordSpace = CoordSpace::document;
    std::optional<CanvasRect> canvas{}; // a card's frame on the notes canvas
    std::optional<QString> color{};     // "#" and hex digits
    // A card's text, a bookmark's title or a cross-reference's relation label.
    std::optional<QString> text{};
    // Page ink JSON of an ink page, or the drawing of a drawn comment; never read here.
    std::optional<QByteArray> inkData{};
    std::optional<QByteArray> richText{}; // the brief's RTF
    // The order carries meaning: an annotation belongs to its first anchor's page; a
    // cross-reference's two anchors are its two ends in order.
    QList<WorkspaceAnchor> anchors{};
    QDateTime updatedAt{};                // compared by the last-writer-wins rule
    std::optional<QDateTime> deletedAt{}; // never set here; kept as received from a server
    qint64 version = 1;
    // The record of facts a free text's paragraphs are merged by when typed on two computers (the
    // brief's, a card's lines): a card's travels in this member, which a server may drop; the brief's
    // travels inside its rich text and is kept here on the device (FreeText).
    std::optional<QString> paragraphTable{};

    bool operator==(const WorkspaceObject&) const = default;

    // A canvas note: kind comment in canvas space with the given frame, no anchors, colour, ink or
    // rich text, version 1.
    static WorkspaceObject note(QUuid projectId, QUuid spaceId, QString text, CanvasRect at,
                                QDateTime updatedAt, QUuid id);
};
// Every member moves as plain bytes (Qt's shared types, numbers, optionals of them): lists of
// thousands of objects then shift and grow by moving memory, not object by object.
Q_DECLARE_TYPEINFO(WorkspaceObject, Q_RELOCATABLE_TYPE);

size_t qHash(const WorkspaceObject& object, size_t seed = 0) noexcept;
