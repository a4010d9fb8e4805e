#pragma once

#include <QStringList>

// Stored workspace files that a load found damaged (a record or a snapshot that fails its check,
// or a snapshot that cannot be read). They were kept, renamed aside and never written again; the
// state before the damage was loaded in their place.
struct WorkspaceDamage {
    enum class Kind {
        Snapshot, // the snapshot itself: the workspace opened without what it held
        Journal,  // a later record: the workspace opened with the state before it
        // The record kept for merging its free text (MergeRecord): where a text arrives without its
        // facts, both versions of what was changed here and elsewhere are kept.
        MergeRecord,
    };
    Kind kind = Kind::Journal;
    // Where each damaged file is kept now.
    QStringList keptAt{};

    bool operator==(const WorkspaceDamage&) const = default;
};
