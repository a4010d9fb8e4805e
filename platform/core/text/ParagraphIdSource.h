#pragma once

#include "IdSource.h"
#include "ParagraphId.h"

// The identities of paragraphs made while a text is saved: ParagraphId::make, or seeded.
using ParagraphIdSource = IdSource<ParagraphId>;
template <> ParagraphId IdSource<ParagraphId>::next() const;
