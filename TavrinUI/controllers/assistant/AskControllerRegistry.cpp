#include "AskControllerRegistry.h"

std::shared_ptr<AskController> AskControllerRegistry::find(const std::optional<QString>& chatFile) const {
    return chatFile ? m_controllers.value(*chatFile).lock() : nullptr;
}

void AskControllerRegistry::add(const std::shared_ptr<AskController>& controller) {
    if (!controller->chatFilePath())
        return;
    // Controllers whose operations ended are gone: their entries go with them.
    m_controllers.removeIf([](const auto& entry) { return entry.value().expired(); });
    m_controllers.insert(*controller->chatFilePath(), controller);
}

void AskControllerRegistry::stopSaving(const QString& chatFile) {
    // Taken out too: a cache made later starts afresh on the removed file rather than with a controller
    // that never saves.
    if (const auto controller = m_controllers.take(chatFile).lock())
        controller->stopSavingChat();
}
