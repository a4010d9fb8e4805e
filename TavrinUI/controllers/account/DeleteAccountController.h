#pragma once

#include "DeleteAccountSummary.h"
#include "core/BackendContext.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

// The state and requests of the account deletion sheet: the summary of what will go (GET
// "api/reader/account/summary", 30 s), the typed confirmation, and the deletion itself (DELETE
// "api/reader/account" with {"confirm":"DELETE"}, 120 s). Requests carry "Bearer <token>" when the
// provider gives one. Outcomes are sentences in errorMessage; accountDeleted() says the backend
// accepted. GUI thread only; a request that outlives this object is dropped quietly.
class DeleteAccountController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY typedChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)

public:
    using Summary = DeleteAccountSummary;

    struct Timeouts {
        std::chrono::milliseconds summary{std::chrono::seconds(30)};
        std::chrono::milliseconds deletion{std::chrono::seconds(120)};
    };

    static inline const QString kRefused =
        QStringLiteral("The server refused the request. Your account has NOT been deleted.");
    static inline const QString kUnreachable =
        QStringLiteral("Couldn't reach the server. Your account has NOT been deleted.");
    static inline const QString kVerifyFirst =
        QStringLiteral("Verify your email address first: open the link in the mail we sent you, then "
                       "come back here to delete your account. Nothing has been deleted.");

    // backend: absent when no backend is configured (nothing is then sent).
    explicit DeleteAccountController(std::optional<BackendContext> backend, QObject* parent = nullptr);

    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    const std::optional<Summary>& summary() const { return m_summary; }
    bool loading() const { return m_loading; }
    const QString& typed() const { return m_typed; }
    void setTyped(const QString& typed);
    bool deleting() const { return m_deleting; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // The typed text, with horizontal white space trimmed at both ends and upper-cased, is "DELETE".
    bool canConfirm() const { return confirms(m_typed); }
    static bool confirms(const QString& typed);
    // The destructive button's rule.
    bool canDelete() const { return canConfirm() && !m_deleting && !m_verificationRequired; }

    // For an email account whose address is not verified: the backend refuses it any request
    // (it gets no token), so the sheet says at once, in errorMessage, to verify first, and the
    // deletion is never sent.
    void requireVerifiedAddress();

    // Fetches the counts once; with no backend only ends loading.
    QCoro::Task<> loadSummary();
    // Sends the deletion when there is a backend and the confirmation still holds.
    QCoro::Task<> deleteAccount();

Q_SIGNALS:
    void summaryChanged();
    void loadingChanged();
    void typedChanged();
    void deletingChanged();
    void errorMessageChanged();
    // The backend accepted the deletion. Emitted before deleting turns false.
    void accountDeleted();

private:
    void setSummary(std::optional<Summary> summary);
    void setLoading(bool loading);
    void setDeleting(bool deleting);
    void setErrorMessage(std::optional<QString> message);

    std::optional<BackendContext> m_backend;
    Timeouts m_timeouts;
    std::optional<Summary> m_summary;
    bool m_loading = true;
    QString m_typed;
    bool m_deleting = false;
    bool m_verificationRequired = false;
    std::optional<QString> m_errorMessage;
};
