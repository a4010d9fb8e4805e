#include "auth/KeychainSecretStore.h"

#include "AsyncTest.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

TEST(KeychainSecretStore, ASecretWrittenIsReadBackUntilRemovedOrEveryCallFailsAsAStorageError) {
    // A service name of the test's own, so that a real keyring on a developer's desktop is left as found.
    KeychainSecretStore store(QStringLiteral("tavrin-tests-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString key = QStringLiteral("session");
    const AuthResult<AuthDone> written = await(store.write(key, QStringLiteral("v1 \u00e9")));
    if (written) {
        const auto read = await(store.read(key));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->value_or(QString()), QStringLiteral("v1 \u00e9"));
        EXPECT_TRUE(await(store.remove(key)));
        const auto gone = await(store.read(key));
        ASSERT_TRUE(gone);
        EXPECT_FALSE(gone->has_value());
        EXPECT_TRUE(await(store.remove(key))) << "removing a key that holds nothing succeeds";
        return;
    }
    // No keyring here (a machine without a session bus, or without a keyring on it): every call
    // reports the failure as a Storage error with a description, never a value.
    EXPECT_EQ(written.error().kind, AuthError::Kind::Storage);
    EXPECT_FALSE(written.error().description.isEmpty());
    const auto read = await(store.read(key));
    EXPECT_TRUE(read ? !read->has_value() : read.error().kind == AuthError::Kind::Storage);
    const auto removed = await(store.remove(key));
    EXPECT_TRUE(removed || removed.error().kind == AuthError::Kind::Storage);
}

} // namespace
