#include "identity/PasswordHasher.h"

#include <QStringList>
#include <gtest/gtest.h>

using standin::identity::PasswordHasher;

namespace {

class PasswordHasherTest : public ::testing::Test {
protected:
    void SetUp() override { PasswordHasher::setIterations(1000); }
    void TearDown() override { PasswordHasher::setIterations(PasswordHasher::kDefaultIterations); }
};

TEST_F(PasswordHasherTest, Pbkdf2MatchesPublishedVectors) {
    // RFC 7914, section 11.
    const struct {
        QByteArray password;
        QByteArray salt;
        int iterations;
        QByteArray hex;
    } cases[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c7"
         "1b845b1e3"
         "0bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a2"
         "72bdebba1"
         "d078478f62b397f33c8d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordHasher::pbkdf2Sha256(c.password, c.salt, c.iterations, 64).toHex(), c.hex)
            << c.password.data();
}

TEST_F(PasswordHasherTest, HashesAreSaltedOneWayAndVerify) {
    const QString password = QStringLiteral("correct horse");
    const QString first = PasswordHasher::hash(password);
    const QString second = PasswordHasher::hash(password);
    EXPECT_NE(first, second) << "every hash has its own salt";
    EXPECT_TRUE(first.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_FALSE(first.contains(password));
    EXPECT_FALSE(first.contains(QString::fromLatin1(password.toUtf8().toBase64())));
    EXPECT_TRUE(PasswordHasher::verify(password, first));
    EXPECT_TRUE(PasswordHasher::verify(password, second));
    EXPECT_FALSE(PasswordHasher::verify(QStringLiteral("correct horsE"), first));
    EXPECT_FALSE(PasswordHasher::verify(QString(), first));
}

TEST_F(PasswordHasherTest, HashesKeepTheirIterationCount) {
    const QString stored = PasswordHasher::hash(QStringLiteral("secret-1"));
    PasswordHasher::setIterations(2000);
    EXPECT_TRUE(PasswordHasher::verify(QStringLiteral("secret-1"), stored));
    EXPECT_TRUE(
        PasswordHasher::hash(QStringLiteral("secret-1")).startsWith(QStringLiteral("pbkdf2-sha256$2000$")));
}

TEST_F(PasswordHasherTest, MalformedStoredHashesNeverVerify) {
    const QString good = PasswordHasher::hash(QStringLiteral("pw123456"));
    const QStringList parts = good.split(u'$');
    const QString cases[] = {
        QString(),
        QStringLiteral("pw123456"),
        QStringLiteral("sha256$1000$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$99999999999$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$@@@$") + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + u'$',
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2],
    };
    for (const QString& stored : cases)
        EXPECT_FALSE(PasswordHasher::verify(QStringLiteral("pw123456"), stored)) << stored.toStdString();
}

} // namespace
