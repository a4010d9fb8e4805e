#pragma once

#include "AskController.h"

#include <QHash>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// One AskController per space, so that a chat and its running answer outlive the assistant sheet.
// Cleared when the account changes or signs out, so that no chat reaches another account; an
// operation still running then finishes on its own controller and saves that space's file.
class AskControllerCache : public QObject {
    Q_OBJECT

public:
    // documentsDirectory: where the chat files are (nothing: chats live in memory only).
    explicit AskControllerCache(std::optional<QString> documentsDirectory,
                                QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);

    // The space's controller, made on first use; an existing one gets the context and case number.
    std::shared_ptr<AskController> forSpace(const BackendContext& context, const QUuid& spaceId,
                                            const std::optional<QString>& cnr);
    bool contains(const QUuid& spaceId) const { return m_controllers.contains(spaceId); }
    void clear();
    // The account is being erased: no controller writes its chat file any more.
    void stopSavingChats();

private:
    std::optional<QString> m_documentsDirectory;
    QNetworkAccessManager* m_network;
    QHash<QUuid, std::shared_ptr<AskController>> m_controllers;
};
