#pragma once

#include "AskController.h"
#include "AskControllerRegistry.h"

#include <QHash>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// One AskController per space, so that a chat and its running answer outlive the assistant sheet.
// Cleared when the account changes or signs out, so that no chat reaches another account; an
// operation still running then finishes on its own controller and saves that space's file (of its
// account), and a cache made meanwhile (the next sign-in) takes that controller from the registry
// instead of a second one.
class AskControllerCache : public QObject {
    Q_OBJECT

public:
    // documentsDirectory and accountKey: where the chat files are and whose they are (no folder or an
    // empty key: chats live in memory only). registry: the controllers alive that outlive this cache
    // (null: this cache's own).
    AskControllerCache(std::optional<QString> documentsDirectory, QString accountKey,
                       QNetworkAccessManager* network = nullptr,
                       std::shared_ptr<AskControllerRegistry> registry = nullptr, QObject* parent = nullptr);

    // The space's controller: this cache's, else the one still alive over its chat file, else a new
    // one. One that existed gets the context and case number. One whose file was removed under it (its
    // project deleted; the space may come back, as "Imported" does) is replaced by a new one.
    std::shared_ptr<AskController> forSpace(const BackendContext& context, const QUuid& spaceId,
                                            const std::optional<QString>& cnr);
    bool contains(const QUuid& spaceId) const { return m_controllers.contains(spaceId); }
    void clear();
    // Clears the cache when the key differs: the chats from now on are that account's.
    void setAccountKey(const QString& accountKey);

private:
    std::optional<QString> m_documentsDirectory;
    QString m_accountKey;
    QNetworkAccessManager* m_network;
    std::shared_ptr<AskControllerRegistry> m_registry;
    QHash<QUuid, std::shared_ptr<AskController>> m_controllers;
};
