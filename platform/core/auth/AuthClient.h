#pragma once

#include "AuthConfig.h"
#include "AuthService.h"
#include "SecretStore.h"

#include <memory>

// The program's one authentication service client and the secret store it shares with the
// account object. Configured once at start-up, before anything uses it.
class AuthClient {
public:
    // The bundled configuration (AuthConfig::load) and the system keyring. Later calls do nothing.
    static void configure();
    // For tests and tools: a given configuration and secret store. Later calls do nothing.
    static void configure(const AuthConfig& config, std::shared_ptr<SecretStore> secrets);

    // Nothing before configure(). The client is owned by the application object and goes with it.
    static AuthService* shared();
    static std::shared_ptr<SecretStore> secretStore();
};
