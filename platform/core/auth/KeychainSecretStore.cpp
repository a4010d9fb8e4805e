/*
 * Stores secrets in the system keyring through QtKeychain. Each read, write or removal first
 * checks that a session bus may exist. It then creates one keychain job for the key under the
 * service name, starts it, and suspends until the job's finished signal. The job's error is mapped
 * to an AuthResult. Jobs do not delete themselves; a scoped pointer schedules deleteLater when the
 * coroutine ends, so the job is still valid while its error and data are read after the await.
 */
#include "KeychainSecretStore.h"

#include "desktop/SessionBus.h"

#include <QCoroSignal>
#include <QScopedPointer>
#include <qt6keychain/keychain.h>

namespace {
using JobPointer = QScopedPointer<QKeychain::Job, QScopedPointerDeleteLater>;

// Auto-delete is off so the job outlives its finished signal and can still be queried; the
// insecure fallback is off so a missing keyring yields an error.
template <typename Job> Job* prepare(Job* job, const QString& key) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

AuthError storageError(const QKeychain::Job& job) {
    return AuthError{AuthError::Kind::Storage, job.errorString()};
}

// Every keyring QtKeychain can use on Linux is reached over the session bus.
AuthError noKeyring() {
    return AuthError{AuthError::Kind::Storage, QStringLiteral("No keyring is available (no session bus).")};
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString serviceName) : m_serviceName(std::move(serviceName)) {}

QCoro::Task<AuthResult<std::optional<QString>>> KeychainSecretStore::read(QString key) {
    if (!SessionBus::mayBeReachable())
        co_return noKeyring();
    auto* job = prepare(new QKeychain::ReadPasswordJob(m_serviceName), key);
    JobPointer owner(job);
    job->start();
    co_await qCoro(static_cast<QKeychain::Job*>(job), &QKeychain::Job::finished);
    // A missing entry is not a failure: it reads as an empty optional, as SecretStore requires.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::optional<QString>{};
    if (job->error() != QKeychain::NoError)
        co_return storageError(*job);
    co_return std::optional<QString>{job->textData()};
}

QCoro::Task<AuthResult<AuthDone>> KeychainSecretStore::write(QString key, QString value) {
    if (!SessionBus::mayBeReachable())
        co_return noKeyring();
    auto* job = prepare(new QKeychain::WritePasswordJob(m_serviceName), key);
    JobPointer owner(job);
    job->setTextData(value);
    job->start();
    co_await qCoro(static_cast<QKeychain::Job*>(job), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        co_return storageError(*job);
    co_return AuthDone{};
}

QCoro::Task<AuthResult<AuthDone>> KeychainSecretStore::remove(QString key) {
    if (!SessionBus::mayBeReachable())
        co_return noKeyring();
    auto* job = prepare(new QKeychain::DeletePasswordJob(m_serviceName), key);
    JobPointer owner(job);
    job->start();
    co_await qCoro(static_cast<QKeychain::Job*>(job), &QKeychain::Job::finished);
    // Deleting a key that holds nothing counts as success, as SecretStore requires.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return storageError(*job);
    co_return AuthDone{};
}
