/*
 * Tests DocumentMarks, which maps a document's AI status, upload refusal and offline availability
 * to status marks made of an icon, a tone, an accessibility label and help text. Each table row
 * states the full expected mark, or that there is none.
 */
#include "documents/DocumentMarks.h"

#include <gtest/gtest.h>

namespace {

// An absent image means no mark is expected, and the other expected fields are then unused.
struct AiCase {
    std::optional<QString> status;
    std::optional<QString> image; // none: no mark
    MarkTone tone = MarkTone::Secondary;
    QString label;
    QString help;
};

// Only an absent status or exactly "completed" gives no mark, and only exactly "failed" gives the
// orange warning. Every other string, including ones differing only in case, a near spelling or an
// empty string, gives the preparing mark, so matching is exact and case-sensitive.
TEST(DocumentMarks, TheAiMarkFollowsTheStatusExactly) {
    const QString preparing = QStringLiteral("Preparing for AI\u2026");
    const QString preparingHelp = QStringLiteral("Preparing this document for AI\u2026");
    const AiCase cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("completed"), std::nullopt},
        {QStringLiteral("failed"), QStringLiteral("exclamationmark.triangle"), MarkTone::Orange,
         QStringLiteral("AI processing failed"), QStringLiteral("AI processing failed \u2014 it will retry")},
        {QStringLiteral("Completed"), QStringLiteral("sparkles"), MarkTone::Secondary, preparing,
         preparingHelp},
        {QStringLiteral("complete"), QStringLiteral("sparkles"), MarkTone::Secondary, preparing,
         preparingHelp},
        {QStringLiteral("FAILED"), QStringLiteral("sparkles"), MarkTone::Secondary, preparing, preparingHelp},
        {QString(), QStringLiteral("sparkles"), MarkTone::Secondary, preparing, preparingHelp},
        {QStringLiteral("processing"), QStringLiteral("sparkles"), MarkTone::Secondary, preparing,
         preparingHelp},
    };
    for (const AiCase& c : cases) {
        SCOPED_TRACE(c.status.value_or(QStringLiteral("<none>")).toStdString());
        const std::optional<StatusMark> mark = DocumentMarks::aiMark(c.status);
        // Stops this case before the mark is dereferenced if its presence disagrees with the
        // table.
        ASSERT_EQ(mark.has_value(), c.image.has_value());
        if (!mark)
            continue;
        EXPECT_EQ(mark->systemImage, *c.image);
        EXPECT_EQ(mark->tone, c.tone);
        EXPECT_EQ(mark->accessibilityLabel, c.label);
        EXPECT_EQ(mark->helpText, c.help);
    }
}

// Any present reason, even an empty one, is a refusal. The help text is the backend's text
// unchanged, and the accessibility label prefixes "Not uploaded: ", keeping characters such as <
// and & as given.
TEST(DocumentMarks, ARefusedUploadIsMarkedWithTheBackendsOwnText) {
    EXPECT_EQ(DocumentMarks::uploadMark(std::nullopt), std::nullopt);
    const std::optional<StatusMark> refused =
        DocumentMarks::uploadMark(QStringLiteral("File too large <50 MB> & more"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->systemImage, QStringLiteral("exclamationmark.icloud.fill"));
    EXPECT_EQ(refused->tone, MarkTone::Red);
    EXPECT_EQ(refused->helpText, QStringLiteral("File too large <50 MB> & more"));
    EXPECT_EQ(refused->accessibilityLabel, QStringLiteral("Not uploaded: File too large <50 MB> & more"));

    const std::optional<StatusMark> silent = DocumentMarks::uploadMark(QString());
    ASSERT_TRUE(silent) << "an empty reason is still a refusal";
    EXPECT_EQ(silent->helpText, QString());
    EXPECT_EQ(silent->accessibilityLabel, QStringLiteral("Not uploaded: "));
}

// A mark appears only when the document is not available offline: Saving while the project's save
// runs, NotSaved otherwise. When the document is available, saving makes no difference.
TEST(DocumentMarks, TheOfflineMarkFollowsAvailabilityAndTheProjectsSave) {
    struct Case {
        bool available;
        bool saving;
        OfflineMark mark;
    };
    const Case cases[] = {
        {true, false, OfflineMark::None},
        {true, true, OfflineMark::None},
        {false, true, OfflineMark::Saving},
        {false, false, OfflineMark::NotSaved},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentMarks::offlineMark(c.available, c.saving), c.mark) << c.available << c.saving;

    // offlineStatusMark returns a plain mark, not an optional, for these two kinds. NotSaved has
    // empty help text.
    const StatusMark saving = DocumentMarks::offlineStatusMark(OfflineMark::Saving);
    EXPECT_EQ(saving.accessibilityLabel, QStringLiteral("Saving offline"));
    const StatusMark cloud = DocumentMarks::offlineStatusMark(OfflineMark::NotSaved);
    EXPECT_EQ(cloud.systemImage, QStringLiteral("icloud.and.arrow.down"));
    EXPECT_EQ(cloud.tone, MarkTone::Orange);
    EXPECT_EQ(cloud.accessibilityLabel, QStringLiteral("Not saved offline \u2014 needs a connection"));
    EXPECT_EQ(cloud.helpText, QString());
}

} // namespace
