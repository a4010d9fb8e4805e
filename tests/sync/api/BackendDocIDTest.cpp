/*
 * Tests the mapping between a backend file id and a UUID. The first eight bytes are a fixed prefix
 * and the last eight hold the id, and fileId reads the id back only when that prefix is present.
 */
#include "sync/api/BackendDocID.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

QString canonical(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

TEST(BackendDocID, FileIdsMapToFixedUuids) {
    // Negative ids are kept in two's complement: -1 fills the last 16 hex digits with F, while 255
    // gives ...0000000000FF.
    const struct {
        qint64 fileId;
        const char* text;
    } cases[] = {
        {1, "54565244-4F43-7631-0000-000000000001"},           {-1, "54565244-4F43-7631-FFFF-FFFFFFFFFFFF"},
        {255, "54565244-4F43-7631-0000-0000000000FF"},         {0, "54565244-4F43-7631-0000-000000000000"},
        {-1000000007, "54565244-4F43-7631-FFFF-FFFFC46535F9"},
    };
    for (const auto& c : cases) {
        const QUuid id = BackendDocID::uuid(c.fileId);
        EXPECT_EQ(canonical(id), QString::fromLatin1(c.text)) << c.fileId;
        EXPECT_EQ(BackendDocID::fileId(id), c.fileId) << c.fileId;
        EXPECT_TRUE(BackendDocID::isBackend(id));
    }
}

// qint64 min and max must survive the round trip, so none of the 64 bits is lost.
TEST(BackendDocID, ExtremesRoundTrip) {
    for (qint64 id : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(BackendDocID::fileId(BackendDocID::uuid(id)), id);
}

TEST(BackendDocID, UuidsWithoutTheMagicCarryNoFileId) {
    // A random UUID, a prefix that differs in one digit and the null UUID all yield no id and are
    // not backend ids.
    const QUuid cases[] = {
        QUuid::createUuid(),
        QUuid(QStringLiteral("54565244-4F43-7632-0000-000000000001")), // magic ending in "2"
        QUuid(),
    };
    for (const QUuid& id : cases) {
        EXPECT_FALSE(BackendDocID::fileId(id).has_value()) << id.toString().toStdString();
        EXPECT_FALSE(BackendDocID::isBackend(id));
    }
}

} // namespace
