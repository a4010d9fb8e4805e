#include "AskControllerCache.h"

#include <utility>

AskControllerCache::AskControllerCache(std::optional<QString> documentsDirectory,
                                       QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_documentsDirectory(std::move(documentsDirectory)), m_network(network) {}

std::shared_ptr<AskController> AskControllerCache::forSpace(const BackendContext& context,
                                                            const QUuid& spaceId,
                                                            const std::optional<QString>& cnr) {
    if (const auto found = m_controllers.constFind(spaceId); found != m_controllers.constEnd()) {
        (*found)->setContext(context);
        (*found)->setCnr(cnr);
        return *found;
    }
    auto controller = AskController::create(context, spaceId, cnr, m_documentsDirectory, m_network);
    m_controllers.insert(spaceId, controller);
    return controller;
}

void AskControllerCache::stopSavingChats() {
    for (const auto& controller : std::as_const(m_controllers))
        controller->stopSavingChat();
}

void AskControllerCache::clear() {
    m_controllers.clear();
}
