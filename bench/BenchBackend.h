#pragma once

#include "StandinServer.h"
#include "core/BackendContext.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// The stand-in backend in this process, on a temporary folder, made on first use and kept for the
// benchmark program's life, with a token for one user.
struct BenchBackend {
    QTemporaryDir folder;
    std::unique_ptr<standin::StandinServer> server;
    QString token;

    static BenchBackend& shared() {
        static BenchBackend* backend = [] {
            auto* b = new BenchBackend;
            standin::StandinOptions options;
            options.dataDir = b->folder.path();
            b->server = std::make_unique<standin::StandinServer>(options);
            b->server->start();
            b->token = b->server->issueToken(QStringLiteral("bench-user"));
            return b;
        }();
        return *backend;
    }

    TokenProvider tokenProvider() const {
        return [token = token] {
            return [](QString value) -> QCoro::Task<std::optional<QString>> {
                co_return value;
            }(token);
        };
    }
};
