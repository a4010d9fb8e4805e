/*
 * Builds and checks the PTXT frames on top of CheckedFrames. encode and pageFrame produce frames,
 * and Reader wraps a CheckedFrames::Reader with checks of each frame's kind and payload form. A
 * Page payload is a little-endian i32 count followed by UTF-16LE units, which textOf and
 * characterCountOf read back. Once next reports an error, the Reader stays damaged.
 */
#include "pdfengine/text/PageTextFrames.h"

#include <QtEndian>
#include <algorithm>

namespace PageTextFrames {

namespace {

constexpr char kMagic[4] = {'P', 'T', 'X', 'T'};

bool knownKind(quint8 kind) {
    // The switch has no default, so any byte outside the four kinds falls through to false.
    switch (Kind(kind)) {
    case Kind::Opened:
    case Kind::Page:
    case Kind::End:
    case Kind::Refused:
        return true;
    }
    return false;
}

} // namespace

QByteArray encode(Kind kind, quint32 page, QByteArrayView payload) {
    return CheckedFrames::encode(QByteArrayView(kMagic, 4), quint8(kind), page, payload);
}

QByteArray pageFrame(int page, const QString& text, int characterCount) {
    // The payload is 4 + 2n bytes, with the count clamped to -1. Example: "Hi" with count 2 gives
    // 8 bytes.
    QByteArray payload(kCountSize + text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<qint32>(std::max(characterCount, -1), payload.data());
    qToLittleEndian<quint16>(text.utf16(), text.size(), payload.data() + kCountSize);
    return encode(Kind::Page, quint32(page), payload);
}

QString textOf(const Frame& frame) {
    if (frame.payload.size() < kCountSize)
        return QString();
    // An odd trailing byte would be dropped by the integer division, but the Reader refuses odd
    // lengths first.
    QString text((frame.payload.size() - kCountSize) / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(frame.payload.constData() + kCountSize, text.size(), text.data());
    return text;
}

int characterCountOf(const Frame& frame) {
    return frame.payload.size() < kCountSize ? -1 : qFromLittleEndian<qint32>(frame.payload.constData());
}

Reader::Reader() : m_frames(QByteArray(kMagic, 4), kMaxPayload) {}

Result<std::optional<Frame>, QString> Reader::next() {
    if (m_damaged)
        return QStringLiteral("read past damage");
    auto next = m_frames.next();
    // A failure from the checked frames also marks the stream damaged, so every later call fails.
    if (!next) {
        m_damaged = true;
        return next.error();
    }
    // A frame whose bytes have not all come yields nothing without damaging the stream.
    if (!next->has_value())
        return std::optional<Frame>();
    CheckedFrames::Frame& frame = **next;
    const qsizetype length = frame.payload.size();
    const char* fault = nullptr;
    // Page needs at least 4 bytes, an even length and a count of at least -1. Refused may carry
    // any payload. Opened and End must be empty.
    if (!knownKind(frame.kind))
        fault = "unknown frame kind";
    else if (Kind(frame.kind) == Kind::Page ? length < kCountSize || length % 2 != 0
                                            : Kind(frame.kind) != Kind::Refused && length != 0)
        fault = "payload of the wrong length";
    else if (Kind(frame.kind) == Kind::Page && qFromLittleEndian<qint32>(frame.payload.constData()) < -1)
        fault = "count out of range";
    if (fault) {
        m_damaged = true;
        return QString::fromLatin1(fault);
    }
    return std::optional<Frame>(Frame{Kind(frame.kind), frame.number, std::move(frame.payload)});
}

} // namespace PageTextFrames
