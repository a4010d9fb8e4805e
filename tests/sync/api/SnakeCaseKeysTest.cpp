/*
 * Checks SnakeCaseKeys, which renames JSON object keys from snake_case to camelCase. toCamelCase
 * converts one key. convertKeys walks a whole value, renaming keys of nested objects inside
 * objects and arrays at every depth while leaving string values untouched.
 */
#include "sync/api/SnakeCaseKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Only keys with an inner underscore change. Such a key is split on underscores and its empty
// pieces are dropped. The first piece is lower-cased, and each later piece gets an upper-case
// first letter and a lower-case rest, while leading and trailing underscores stay. FOLDER_ID
// becomes folder plus Id, giving folderId.
TEST(SnakeCaseKeys, ConvertsEachKeyByTheDecoderRule) {
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"folder_id", "folderId"},
        {"s3_url", "s3Url"},
        {"client_doc_id", "clientDocId"},
        {"folderId", "folderId"},  // already camelCase: unchanged
        {"FOLDER_ID", "folderId"}, // first piece lower-cased, later ones capitalised
        {"Display_NAME", "displayName"},
        {"_private_key_", "_privateKey_"}, // leading and trailing underscores kept
        {"__id", "__id"},                  // no inner underscore: unchanged
        {"id", "id"},
        {"URL", "URL"},               // no underscore at all: unchanged, not lower-cased
        {"page__count", "pageCount"}, // empty pieces dropped
        {"___", "___"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnakeCaseKeys::toCamelCase(QString::fromLatin1(c.key)), QString::fromLatin1(c.expected))
            << c.key;
}

TEST(SnakeCaseKeys, ConvertsKeysAtEveryDepthButNotValues) {
    const QJsonDocument in = QJsonDocument::fromJson(R"({
        "spaces": [{"folder_id": 1, "case_ref": "case_ref"}],
        "outer_key": {"inner_key": ["snake_value"]}
    })");
    const QJsonObject out = SnakeCaseKeys::convertKeys(in.object()).toObject();
    const QJsonObject space = out.value("spaces").toArray().at(0).toObject();
    EXPECT_EQ(space.value("folderId").toInt(), 1);
    EXPECT_EQ(space.value("caseRef").toString(), "case_ref");
    EXPECT_EQ(out.value("outerKey").toObject().value("innerKey").toArray().at(0).toString(), "snake_value");
    EXPECT_FALSE(out.contains("spaces_"));
}

// When both spellings are present, the key already in camelCase keeps its value, here 2, and the
// converted one is discarded.
TEST(SnakeCaseKeys, AKeyAlreadyInCamelCaseWinsOverOneConvertedToIt) {
    const QJsonObject in{{"folder_id", 1}, {"folderId", 2}};
    EXPECT_EQ(SnakeCaseKeys::convertKeys(in).toObject().value("folderId").toInt(), 2);
}

} // namespace
