#pragma once

#include <QObject>

// Assigns value to an observed field and emits its change signal, only when the value really
// changed: the one setter shape every controller property uses.
template <typename T, typename Owner, typename Value>
bool updateProperty(Owner* owner, T& field, Value&& value, void (Owner::*changed)()) {
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    Q_EMIT(owner->*changed)();
    return true;
}
