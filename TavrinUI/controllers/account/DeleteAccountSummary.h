#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// What the backend says deleting the account will remove. The reply's keys are used as they
// stand (no snake-case conversion): {"documents", "projects", "cases", "storedFiles"}, all four
// required and whole numbers; other members are ignored.
struct DeleteAccountSummary {
    qint64 documents = 0;
    qint64 projects = 0;
    qint64 cases = 0;
    qint64 storedFiles = 0;

    // Nothing when the body is not such an object (a count missing, given as text or as a fraction).
    static std::optional<DeleteAccountSummary> decode(const QByteArray& json);

    bool operator==(const DeleteAccountSummary&) const = default;
};
