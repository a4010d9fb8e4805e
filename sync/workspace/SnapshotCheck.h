#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The check a snapshot file carries: one last member, "check", holding the CRC-32 of every byte
// before it (the comma that parts it from the member before excluded) as 8 lower-case hex digits:
//   {"objects":…,"cursor":12,"check":"1a2b3c4d"}
// Readers ignore members they do not know, so a reader of files written without it takes the file
// as it is. Files written before there was a check all end as `,"cursor":<integer>}` and are read
// unchecked; any other ending (a damaged member, its name included) is damage, never taken for one
// of those.
namespace SnapshotCheck {

// The bytes that end the checked file, in place of the last byte of `json` (its closing brace).
// Nothing when `json` is not an object's text.
QByteArray ending(QByteArrayView json);

enum class Verdict {
    Absent, // the ending of a file written before there was a check, and no check member anywhere
    Holds,
    Fails, // the bytes are not those that were written, or the ending is neither form
};
Verdict of(QByteArrayView file);

} // namespace SnapshotCheck
