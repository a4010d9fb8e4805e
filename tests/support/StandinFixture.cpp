#include "StandinFixture.h"

void StandinFixture::SetUp() {
    ASSERT_TRUE(m_dataDir.isValid());
    standin::StandinOptions options;
    options.dataDir = m_dataDir.path();
    configure(options);
    m_server = std::make_unique<standin::StandinServer>(options);
    ASSERT_TRUE(m_server->start()) << "the stand-in did not start";
}

void StandinFixture::TearDown() {
    if (m_server)
        m_server->stop();
    m_server.reset();
}

QUrl StandinFixture::baseUrl() const {
    return QUrl(m_server->origin());
}

QString StandinFixture::token(const QString& userId) const {
    return m_server->issueToken(userId);
}
