#pragma once

#include "StandinServer.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// Starts the stand-in backend in-process on a free loopback port with a fresh data folder,
// and stops it after the test.
class StandinFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Options the test may change before the server starts (override and call the base).
    virtual void configure(standin::StandinOptions& options) { Q_UNUSED(options); }

    standin::StandinServer& server() { return *m_server; }
    QUrl baseUrl() const;
    QString token(const QString& userId) const;
    std::vector<standin::RecordedRequest> requests() const { return m_server->requests(); }

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<standin::StandinServer> m_server;
};
