/*
 * Tests the two stages of reading a server-sent event stream. EventStreamLines cuts arbitrary byte
 * chunks into lines at LF, CR or CRLF, and stops for good once a line grows past kMaxLineBytes.
 * AskStreamEvent::decode turns one line into an event only when it is a data line holding one JSON
 * object of a known type. Lines come out as raw bytes, so a UTF-8 character split across chunks is
 * rejoined whole.
 */
#include "sync/api/AskStreamEvent.h"
#include "sync/api/EventStreamLines.h"

#include <gtest/gtest.h>

namespace {

// Feeds every chunk into one splitter, then calls finish so that a last line without an ending is
// still returned.
QList<QByteArray> split(const QList<QByteArray>& chunks) {
    EventStreamLines lines;
    QList<QByteArray> all;
    for (const QByteArray& chunk : chunks)
        all += lines.feed(chunk);
    all += lines.finish();
    return all;
}

TEST(EventStreamLines, SplitsAtEveryLineEndWhereverTheChunksBreak) {
    // A CR at the end of a chunk is held until the next chunk shows whether an LF follows. "a\r"
    // then "\nb\n" is one line end, and "a\r" then "b\n" is also one.
    const struct {
        const char* name;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
    } cases[] = {
        {"lf", {"a\nb\n"}, {"a", "b"}},
        {"cr", {"a\rb\r"}, {"a", "b"}},
        {"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
        {"crlf split between chunks", {"a\r", "\nb\n"}, {"a", "b"}},
        {"cr at chunk end then text", {"a\r", "b\n"}, {"a", "b"}},
        {"cr lf cr: one empty line", {"a\r\n\rb"}, {"a", "", "b"}},
        {"lf cr: two line ends", {"a\n\rb"}, {"a", "", "b"}},
        {"blank lines kept", {"a\n\n\nb"}, {"a", "", "", "b"}},
        {"line across chunks", {"da", "ta: x", "y\n"}, {"data: xy"}},
        {"last line without end", {"a\nb"}, {"a", "b"}},
        {"empty chunks", {"", "a", "", "\r", "", "\n"}, {"a"}},
        {"utf-8 split inside a character", {"\xc3", "\xa9\n"}, {"\xc3\xa9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.chunks), c.lines) << c.name;
}

TEST(EventStreamLines, StopsAtALineLongerThanTheBoundWithoutHoldingIt) {
    const qsizetype limit = EventStreamLines::kMaxLineBytes;
    const QByteArray piece(64 * 1024, 'x');
    // A line of exactly kMaxLineBytes passes. One byte more sets overflowed, after which feed and
    // finish return nothing.
    const struct {
        const char* name;
        QByteArray before; // fed first, whole
        bool overflows;
    } cases[] = {
        {"exactly the bound, then its end", QByteArray(limit, 'x') + "\n", false},
        {"one byte over, no end", QByteArray(limit + 1, 'x'), true},
        {"one byte over, ended in the same chunk", "ok\n" + QByteArray(limit + 1, 'x') + "\n", true},
    };
    for (const auto& c : cases) {
        EventStreamLines lines;
        QList<QByteArray> got = lines.feed(c.before);
        EXPECT_EQ(lines.overflowed(), c.overflows) << c.name;
        if (c.overflows) {
            // Whatever follows is not read: no line, and the remainder is not kept.
            EXPECT_TRUE(lines.feed("more\n").isEmpty()) << c.name;
            EXPECT_TRUE(lines.finish().isEmpty()) << c.name;
            // A line completed before the long one in the same chunk may or may not be returned,
            // so either result is accepted.
            EXPECT_TRUE(got.isEmpty() || got == QList<QByteArray>{"ok"}) << c.name;
        } else {
            ASSERT_EQ(got.size(), 1) << c.name;
            EXPECT_EQ(got.front().size(), limit) << c.name;
        }
    }

    // A line that grows chunk by chunk is stopped as it crosses the bound.
    EventStreamLines lines;
    qsizetype fed = 0;
    // The fed bound ends the loop even if overflow never comes, so a splitter that never overflows
    // fails the checks instead of spinning.
    while (!lines.overflowed() && fed <= limit + piece.size()) {
        EXPECT_TRUE(lines.feed(piece).isEmpty());
        fed += piece.size();
    }
    EXPECT_TRUE(lines.overflowed());
    EXPECT_GT(fed, limit);
}

TEST(AskStreamEvent, DecodesOnlyDataLinesWithOneJsonObjectOfAKnownType) {
    using Kind = AskStreamEvent::Kind;
    using Source = AskStreamEvent::Source;
    // The prefix must be "data:" followed by at least one space. delta needs text as a string.
    // done defaults to an empty answer and error to a fixed message. A source with no name becomes
    // "Document", and pages that are not a list of integers become empty. A non-object source,
    // missing sources, an unknown type, trailing text or a non-data line gives no event.
    const struct {
        const char* line;
        std::optional<AskStreamEvent> event;
    } cases[] = {
        {R"(data: {"type":"delta","text":"Hel"})", AskStreamEvent{Kind::Delta, "Hel", {}}},
        {R"(data:{"type":"delta","text":"Hel"})", std::nullopt},
        {R"(data:  {"type":"delta","text":"x"})", AskStreamEvent{Kind::Delta, "x", {}}},
        {R"(data: {"type":"delta"})", std::nullopt},
        {R"(data: {"type":"delta","text":3})", std::nullopt},
        {R"(data: {"type":"done","answer":"All"})", AskStreamEvent{Kind::Done, "All", {}}},
        {R"(data: {"type":"done"})", AskStreamEvent{Kind::Done, "", {}}},
        {R"(data: {"type":"error","error":"Quota"})", AskStreamEvent{Kind::Error, "Quota", {}}},
        {R"(data: {"type":"error"})", AskStreamEvent{Kind::Error, "Something went wrong.", {}}},
        {R"(data: {"type":"sources","sources":[{"pages":[2]},{"source":"FIR","pages":[12,3]}]})",
         AskStreamEvent{Kind::Sources, "", {Source{"Document", {2}}, Source{"FIR", {12, 3}}}}},
        {R"(data: {"type":"sources","sources":[{"source":"FIR","pages":"2"}]})",
         AskStreamEvent{Kind::Sources, "", {Source{"FIR", {}}}}},
        {R"(data: {"type":"sources","sources":[{"source":"FIR","pages":[1.5]}]})",
         AskStreamEvent{Kind::Sources, "", {Source{"FIR", {}}}}},
        {R"(data: {"type":"sources","sources":[]})", AskStreamEvent{Kind::Sources, "", {}}},
        {R"(data: {"type":"sources","sources":[1]})", std::nullopt},
        {R"(data: {"type":"sources"})", std::nullopt},
        {R"(data: {"type":"ping"})", std::nullopt},
        {R"(data: {"text":"x"})", std::nullopt},
        {R"(data: [1,2])", std::nullopt},
        {R"(data: {"type":"delta","text":"x"} trailing)", std::nullopt},
        {"data: ", std::nullopt},
        {": keep-alive", std::nullopt},
        {"event: delta", std::nullopt},
        {"id: 4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AskStreamEvent::decode(c.line), c.event) << c.line;
}

} // namespace
