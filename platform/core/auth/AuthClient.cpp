#include "AuthClient.h"

#include "HttpAuthService.h"
#include "KeychainSecretStore.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<AuthService> g_service;
std::shared_ptr<SecretStore> g_secrets;
bool g_configured = false;
} // namespace

void AuthClient::configure() {
    if (g_configured)
        return;
    const AuthConfig config = AuthConfig::load();
    configure(config, std::make_shared<KeychainSecretStore>(config.keyringService));
}

void AuthClient::configure(const AuthConfig& config, std::shared_ptr<SecretStore> secrets) {
    if (g_configured)
        return;
    g_configured = true;
    g_secrets = std::move(secrets);
    g_service = new HttpAuthService(config, g_secrets, QCoreApplication::instance());
}

AuthService* AuthClient::shared() {
    return g_service.data();
}

std::shared_ptr<SecretStore> AuthClient::secretStore() {
    return g_secrets;
}
