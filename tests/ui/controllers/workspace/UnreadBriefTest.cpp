#include "SyncedDevicesFixture.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "workspace/FreeText.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// RTF as this program writes it, of these lines.
QByteArray rtfOf(const QByteArrayList& lines) {
    return RtfWriter::header(QString()) + lines.join(RtfWriter::kParagraphBreak) + RtfWriter::kTrailer;
}

// One line break more than the reader takes: it reads as no paragraph at all.
QByteArray pastTheLineBound(const QByteArray& word) {
    return rtfOf(QByteArrayList(RtfReader::kMaxLines + 2, word));
}

WorkspaceObject briefHolding(QByteArray bytes) {
    return {.kind = WorkspaceObjectKind::brief, .richText = std::move(bytes)};
}

TEST(UnreadText, OnlyABriefPastTheReadersBoundsIsRefusedAndShowsNothing) {
    const QByteArray pastTheSize = rtfOf({QByteArray(RtfReader::kMaxInputBytes, 'x')});
    const struct {
        const char* name;
        WorkspaceObject object;
        bool refused;
        qsizetype shown; // paragraphs
    } cases[] = {
        {"RTF within the bounds", briefHolding(rtfOf({"Facts", "Grounds"})), false, 2},
        {"no text yet", {.kind = WorkspaceObjectKind::brief}, false, 0},
        {"plain text (its lines)", briefHolding("Facts\nGrounds"), false, 2},
        {"RTF past the bound of lines", briefHolding(pastTheLineBound("x")), true, 0},
        {"RTF past the bound of size", briefHolding(pastTheSize), true, 0},
        // Read as the RTF of its lines: as long as that, it would be merged as an empty text.
        {"plain text past the bound of lines",
         briefHolding(QByteArrayList(RtfReader::kMaxLines + 2, "x").join('\n')), true, 0},
        // A card's text is read line by line, without a bound.
        {"a card of as many lines",
         {.kind = WorkspaceObjectKind::comment, .text = QString(RtfReader::kMaxLines + 1, u'\n')},
         false,
         RtfReader::kMaxLines + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FreeText::Read read = FreeText::read(c.object);
        EXPECT_EQ(read.refused, c.refused);
        EXPECT_EQ(read.paragraphs.size(), c.shown);
    }
}

// A brief that the RTF reader refuses shows no paragraph: merged or saved over, it was written empty.
class UnreadBrief : public SyncedDevicesFixture {
protected:
    // Compared whole with ==: a failure printing megabytes of bytes would say nothing more.
    static std::optional<QByteArray> held(WorkspaceController& device, const QUuid& id) {
        const std::optional<WorkspaceObject> brief = device.store()->object(id);
        return brief ? brief->richText : std::nullopt;
    }
};

TEST_F(UnreadBrief, IsNeverMergedNorWrittenOverAndGoesOnAsItIs) {
    auto laptop = device(u"laptop.json"_s);
    const QByteArray written = rtfOf({"Facts", "Grounds"});
    await(laptop->saveBrief(written));
    syncNow(*laptop);
    ASSERT_TRUE(laptop->brief());
    const QUuid id = laptop->brief()->id;
    const std::optional<QByteArray> before = held(*laptop, id);

    // Another program writes the brief past the bound.
    WorkspaceObject theirs = *laptop->store()->object(id);
    theirs.richText = pastTheLineBound("theirs");
    theirs.paragraphTable.reset();
    theirs.version += 1;
    // Later than the laptop's stamp (whole seconds): the server keeps only a newer version.
    theirs.updatedAt = theirs.updatedAt.addSecs(1);
    APISyncTransport other(baseUrl(),
                           [issued = bearer]() -> QCoro::Task<std::optional<QString>> { co_return issued; });
    ASSERT_TRUE(await(other.push(projectId, {Change::upsertOf(theirs)})).hasValue());

    // The laptop's pull keeps its brief as it is, and says so.
    QSignalSpy laptopKept(laptop.get(), &WorkspaceController::unreadTextKept);
    syncNow(*laptop);
    syncNow(*laptop);
    EXPECT_TRUE(held(*laptop, id) == before) << "the brief held here was merged with one it cannot read";
    EXPECT_GE(laptopKept.size(), 1);

    // A computer that holds no brief yet stores it as it came.
    auto desk = device(u"desk.json"_s);
    syncNow(*desk);
    ASSERT_TRUE(held(*desk, id) == theirs.richText);

    // A save made on another text is not written over it.
    QSignalSpy deskKept(desk.get(), &WorkspaceController::unreadTextKept);
    await(desk->saveBrief(rtfOf({"typed into an empty view"})));
    EXPECT_TRUE(held(*desk, id) == theirs.richText);
    EXPECT_EQ(deskKept.size(), 1);

    // One made on exactly its bytes (an editor that holds the text it wrote) is stored as it is, and
    // leaves for the server so.
    const QByteArray longer = pastTheLineBound("theirs, and more");
    await(desk->saveBrief(longer, theirs.richText));
    EXPECT_TRUE(held(*desk, id) == longer);
    syncNow(*desk);
    syncNow(*desk);
    EXPECT_EQ(deskKept.size(), 1) << "its own push coming back was said to be another's version";
    auto phone = device(u"phone.json"_s);
    syncNow(*phone);
    EXPECT_TRUE(held(*phone, id) == longer);
}

} // namespace
