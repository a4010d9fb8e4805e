#pragma once

#include <QString>
#include <optional>

// One section (provision) of an Act.
struct ActSection {
    qint64 id = 0;
    std::optional<QString> sectionNo;
    std::optional<QString> heading;
    std::optional<QString> bodyText;
    std::optional<qint64> orderno;

    bool operator==(const ActSection&) const = default;
};
