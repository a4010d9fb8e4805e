#pragma once

#include <QString>
#include <optional>

// The header data of an opened Act; every field is optional text.
struct ActDetail {
    std::optional<QString> actid;
    std::optional<QString> actTitle;
    std::optional<QString> actNumber;
    std::optional<QString> enactmentDate;
    std::optional<QString> actType;
    std::optional<QString> stateName;

    bool operator==(const ActDetail&) const = default;
};
