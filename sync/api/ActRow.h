#pragma once

#include <QString>
#include <optional>

// One row of the list of major central Acts; identified by actid.
struct ActRow {
    QString actid;
    QString actTitle = QStringLiteral("Act");
    std::optional<QString> actNumber;
    std::optional<QString> enactmentDate;
    // Sent as a number or as text; a number becomes its decimal text.
    std::optional<QString> sectionCount;

    bool operator==(const ActRow&) const = default;
};
