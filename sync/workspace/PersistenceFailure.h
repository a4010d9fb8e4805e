#pragma once

#include <QString>

// Why a snapshot could not be saved or loaded.
struct PersistenceFailure {
    QString description;

    bool operator==(const PersistenceFailure&) const = default;
};
