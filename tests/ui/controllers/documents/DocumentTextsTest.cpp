#include "documents/DocumentTexts.h"

#include "../library/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kCaseRecord = QStringLiteral("This file belongs to your Dorvale case record. Deleting it "
                                           "removes it from Documents everywhere \u2014 this app, "
                                           "the web app and Android \u2014 not just from this project. "
                                           "Dorvale keeps it recoverable for 30 days. Your notes "
                                           "and comments on it are kept.");
const QString kDeviceOnly = QStringLiteral("Removes this file from this device. It was never uploaded, so "
                                           "there is no other copy. Your notes and comments "
                                           "on it are kept.");
const QString kAllDevices = QStringLiteral("Removes this file from the project on all your devices, "
                                           "including its AI knowledge. Your notes and comments on "
                                           "it are kept.");

TEST(DocumentTexts, TheDeletionMessageSaysWhereTheFileLives) {
    struct Case {
        const char* name;
        std::optional<qint64> fileId;
        bool uploaded;
        QString message;
    };
    const Case cases[] = {
        {"a case-record file", 7, false, kCaseRecord},
        {"a case-record file also uploaded", 7, true, kCaseRecord},
        {"a file only on this device", std::nullopt, false, kDeviceOnly},
        {"file id zero, never uploaded", 0, false, kDeviceOnly},
        {"uploaded without a file id yet", std::nullopt, true, kAllDevices},
        {"an upload", -12, false, kAllDevices},
        {"a court order", -1'000'000'005, true, kAllDevices},
        {"file id zero, uploaded", 0, true, kAllDevices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentTexts::deletionMessage(
                      makeDocument(QStringLiteral("F"), std::nullopt, c.fileId, c.uploaded)),
                  c.message);
    }
    EXPECT_EQ(DocumentTexts::deletionMessage(std::nullopt), QString());
}

TEST(DocumentTexts, DataIsInsertedOnceAndNeverReadAsMarkup) {
    EXPECT_EQ(DocumentTexts::deletionTitle(QStringLiteral("Reply %1 & <b>")),
              QStringLiteral("Delete \u201CReply %1 & <b>\u201D?"));
    EXPECT_EQ(DocumentTexts::deletionTitle(QString()), QStringLiteral("Delete \u201C\u201D?"));
    EXPECT_EQ(DocumentTexts::noDocumentsDescription(QStringLiteral("Sharma %2")),
              QStringLiteral("Click + to add a PDF to \u201CSharma %2\u201D."));
    EXPECT_EQ(DocumentTexts::offlineProgress(3, 12), QStringLiteral("Saving 3 of 12 for offline\u2026"));
    EXPECT_EQ(DocumentTexts::offlineProgress(1000, 12000),
              QStringLiteral("Saving 1000 of 12000 for offline\u2026"))
        << "no group separators";
    EXPECT_EQ(DocumentTexts::linkedSection(QStringLiteral("MHHC01 & 2")),
              QStringLiteral("Linked: MHHC01 & 2"));
    EXPECT_EQ(DocumentTexts::menuText(QStringLiteral("Linked: A&B && C")),
              QStringLiteral("Linked: A&&B &&&& C"));
    EXPECT_EQ(DocumentTexts::bookmarkTitle(std::nullopt), QStringLiteral("Bookmark"));
    EXPECT_EQ(DocumentTexts::bookmarkTitle(QStringLiteral("Prayer")), QStringLiteral("Prayer"));
    EXPECT_EQ(DocumentTexts::pageLabel(0), QStringLiteral("p.1"));
    EXPECT_EQ(DocumentTexts::pageLabel(2), QStringLiteral("p.3"));
}

} // namespace
