#pragma once

#include "text/IdSource.h"

#include <QUuid>

// The identities of the workspace objects a controller makes (the brief, cards, bookmarks…):
// QUuid::createUuid, or seeded (a text's derived paragraph identities follow from its object's).
using ObjectIdSource = IdSource<QUuid>;
template <> QUuid IdSource<QUuid>::next() const;
