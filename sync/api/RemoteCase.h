#pragma once

#include <QString>
#include <optional>

// A case of the user's case diary.
struct RemoteCase {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<QString> cnr;
    std::optional<QString> caseRef;
    std::optional<QString> caseType;
    qint64 fileCount = 0;
    std::optional<QString> petitioner;
    std::optional<QString> respondent;

    // "Petitioner v. Respondent" with blanks collapsed and each word capitalised when there is a
    // non-empty petitioner (the respondent part only when it is non-empty too); else the name (even
    // empty), else the case number, else "Case " and the id.
    QString displayTitle() const;

    bool operator==(const RemoteCase&) const = default;
};
