#pragma once

#include "AskController.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

// The assistant's controllers still alive in the process, by chat file. A controller outlives the cache
// that made it while an operation runs (a sign-out drops the cache mid-answer); a new cache takes that one
// rather than making a second over the same file, which would read the file before the answer lands and
// overwrite it with its next save. Kept by the library model, which outlives every signed-in window.
// Holds no controller alive. GUI thread only.
class AskControllerRegistry {
public:
    // The controller alive over the chat file, if any.
    std::shared_ptr<AskController> find(const std::optional<QString>& chatFile) const;
    // Remembers a new controller by its chat file (one without a file is not kept).
    void add(const std::shared_ptr<AskController>& controller);
    // The file is being removed (its account erased or its project deleted): the controller alive over it,
    // if any, writes it no more and is handed out no more.
    void stopSaving(const QString& chatFile);

private:
    QHash<QString, std::weak_ptr<AskController>> m_controllers;
};
