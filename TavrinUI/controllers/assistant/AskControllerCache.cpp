/*
 * Gives each space id one AskController for the current account. forSpace looks in its own hash
 * first, then in a registry keyed by chat file path and shared with later caches, and otherwise
 * creates a controller and registers it. A cached controller whose saving was stopped is passed
 * over, so the space gets a controller that saves again. Changing the account key drops every
 * entry, so later lookups build chat paths with the new key.
 */
#include "AskControllerCache.h"

#include "ChatFile.h"

#include <utility>

AskControllerCache::AskControllerCache(std::optional<QString> documentsDirectory, QString accountKey,
                                       QNetworkAccessManager* network,
                                       std::shared_ptr<AskControllerRegistry> registry, QObject* parent)
    : QObject(parent), m_documentsDirectory(std::move(documentsDirectory)),
      m_accountKey(std::move(accountKey)), m_network(network),
      m_registry(registry ? std::move(registry) : std::make_shared<AskControllerRegistry>()) {}

std::shared_ptr<AskController> AskControllerCache::forSpace(const BackendContext& context,
                                                            const QUuid& spaceId,
                                                            const std::optional<QString>& cnr) {
    // Built on every call from the current folder and key; it may be nothing, and then the
    // registry finds nothing and adds nothing.
    const auto chatFile = ChatFile::path(m_documentsDirectory, m_accountKey, spaceId);
    std::shared_ptr<AskController> controller = m_controllers.value(spaceId);
    if (controller && controller->savingStopped())
        controller = nullptr;
    if (!controller)
        controller = m_registry->find(chatFile);
    if (controller) {
        controller->setContext(context);
        // Whether found in the hash or the registry, the controller takes the caller's context and
        // case number.
        controller->setCnr(cnr);
    } else {
        controller = AskController::create(context, spaceId, cnr, chatFile, m_network);
        m_registry->add(controller);
    }
    // Replaces any earlier entry for the space, including one passed over above.
    m_controllers.insert(spaceId, controller);
    return controller;
}

void AskControllerCache::clear() {
    // Only drops this cache's references. A running operation keeps its controller alive on its
    // own.
    m_controllers.clear();
}

void AskControllerCache::setAccountKey(const QString& accountKey) {
    if (accountKey == m_accountKey)
        return;
    m_accountKey = accountKey;
    clear();
}
