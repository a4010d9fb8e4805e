/*
 * Turns the calls and answers passed between the program and a page helper into frame payloads,
 * and reads them back. Writer appends little-endian integers, the raw bit patterns of doubles, and
 * UTF-16 text. The two encode functions fill a Writer field by field for each kind and pass the
 * bytes to CheckedFrames::encode with the call's number. decodeCall and decodeAnswer read the same
 * fields in the same order through a Reader, then check the result once at the end. A payload is
 * accepted only when it was read exactly whole, nothing spoiled the reader, and every field is in
 * range.
 */
#include "pdfengine/helper/PdfHelperCalls.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace PdfHelperCalls {

namespace {

// Builds a payload in the layout the header describes. Appending never fails, and take() moves the
// bytes out, which leaves the writer empty.
class Writer {
public:
    void u8(quint8 value) { m_bytes.append(char(value)); }
    void i32(qint32 value) { put<qint32>(value); }
    void u32(quint32 value) { put<quint32>(value); }
    // The double's bits are copied byte for byte into a quint64, so a coordinate takes 8 bytes and
    // comes back bit-exact through Reader::f64.
    void f64(double value) {
        quint64 bits;
        memcpy(&bits, &value, sizeof bits);
        put<quint64>(bits);
    }
    void point(QPointF p) {
        f64(p.x());
        f64(p.y());
    }
    void size(QSize s) {
        i32(s.width());
        i32(s.height());
    }
    void size(QSizeF s) {
        f64(s.width());
        f64(s.height());
    }
    void rect(const QRectF& r) {
        f64(r.x());
        f64(r.y());
        f64(r.width());
        f64(r.height());
    }
    void rect(const QRect& r) {
        i32(r.x());
        i32(r.y());
        i32(r.width());
        i32(r.height());
    }
    // The count is in UTF-16 units, not bytes. For example, "ab" is written as the u32 2 followed
    // by 4 bytes, 8 bytes in all. The array is grown first so that the units can be converted in
    // place.
    void text(const QString& text) {
        u32(quint32(text.size()));
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + text.size() * 2);
        qToLittleEndian<quint16>(text.utf16(), text.size(), m_bytes.data() + at);
    }
    QByteArray take() { return std::move(m_bytes); }

private:
    // Converts the value into a stack buffer in little-endian order, then appends exactly
    // sizeof(T) bytes.
    template <typename T> void put(T value) {
        char out[sizeof(T)];
        qToLittleEndian<T>(value, out);
        m_bytes.append(out, sizeof(T));
    }
    QByteArray m_bytes;
};

// Reads a payload front to back; the first read past its end or of a number out of range spoils it.
class Reader {
public:
    // Keeps a reference to the bytes, so the array must outlive the reader. Each decoder reads its
    // frame's payload, which outlives its local Reader.
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    // Read whole, and nothing spoiled.
    bool done() const { return m_ok && m_at == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_at; }

    quint8 u8() { return take<quint8>(); }
    qint32 i32() { return take<qint32>(); }
    quint32 u32() { return take<quint32>(); }
    // A NaN or an infinity spoils the reader and reads as 0, so no non-finite coordinate reaches a
    // decoded call or answer.
    double f64() {
        const quint64 bits = take<quint64>();
        double value;
        memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            m_ok = false;
            return 0;
        }
        return value;
    }
    QPointF point() {
        // Each first field is read into a local so that the reads follow the payload's order.
        const double x = f64();
        return {x, f64()};
    }
    QSize size() {
        const int width = i32();
        return {width, i32()};
    }
    QSizeF sizeF() {
        const double width = f64();
        return {width, f64()};
    }
    QRectF rectF() {
        const double x = f64(), y = f64(), width = f64();
        return {x, y, width, f64()};
    }
    QRect rect() {
        const int x = i32(), y = i32(), width = i32();
        return {x, y, width, i32()};
    }
    // A count of items of at least itemSize bytes each, no more than the bytes left can hold.
    quint32 count(qsizetype itemSize) {
        // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
        // overflowing. For example, with 40 bytes left and itemSize 16, at most 2 items fit, so a
        // count of 3 spoils the reader. The result is 0 once spoiled, so callers' loops run no
        // times.
        const quint32 n = u32();
        if (m_ok && qsizetype(n) > left() / itemSize)
            m_ok = false;
        return m_ok ? n : 0;
    }
    // count(2) bounds the units by the bytes left, and maxUnits caps them further. Going over
    // either spoils the reader and gives an empty string. The units are converted straight out of
    // the payload, then the position moves past them.
    QString text(int maxUnits = std::numeric_limits<int>::max()) {
        const quint32 units = count(2);
        if (!m_ok || units > quint32(maxUnits)) {
            m_ok = false;
            return {};
        }
        QString text(qsizetype(units), Qt::Uninitialized);
        qFromLittleEndian<quint16>(m_bytes.constData() + m_at, units, text.data());
        m_at += qsizetype(units) * 2;
        return text;
    }

private:
    // Once the reader is spoiled, every later read returns T{} without moving, so a decoder may
    // read all its fields and test the reader just once.
    template <typename T> T take() {
        if (!m_ok || left() < qsizetype(sizeof(T))) {
            m_ok = false;
            return T{};
        }
        const T value = qFromLittleEndian<T>(m_bytes.constData() + m_at);
        m_at += sizeof(T);
        return value;
    }
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// A QRectF is four f64 values, 32 bytes. This is the least size of each item in a rectangle list.
constexpr qsizetype kRectBytes = 4 * 8;

// Only the seven call kinds count. Any other byte, answer kinds included, makes decodeCall refuse
// the frame.
bool isCall(quint8 kind) {
    switch (Kind(kind)) {
    case Kind::Open:
    case Kind::Sizes:
    case Kind::Render:
    case Kind::AllText:
    case Kind::SelectionAt:
    case Kind::SelectionBetween:
    case Kind::Find:
        return true;
    default:
        return false;
    }
}

// The answers a call may have.
bool answers(Kind answer, Kind call) {
    // TooLarge is accepted for Sizes, the text calls and Find, but never for Open or Render. An
    // unknown call kind accepts nothing.
    switch (call) {
    case Kind::Open:
        return answer == Kind::Opened || answer == Kind::NotOpened;
    case Kind::Sizes:
        return answer == Kind::PageSizes || answer == Kind::TooLarge;
    case Kind::Render:
        return answer == Kind::Image || answer == Kind::NoImage;
    case Kind::AllText:
    case Kind::SelectionAt:
    case Kind::SelectionBetween:
        return answer == Kind::Selection || answer == Kind::TooLarge;
    case Kind::Find:
        return answer == Kind::Hits || answer == Kind::TooLarge;
    default:
        return false;
    }
}

} // namespace

// Open and Sizes write no fields, so their payload is empty. The field order here must match
// decodeCall's.
QByteArray encode(const Call& call, quint32 number) {
    Writer out;
    switch (call.kind) {
    case Kind::Render:
        out.i32(call.page);
        out.size(call.imageSize);
        out.size(call.scaledSize);
        out.rect(call.clip);
        break;
    case Kind::AllText:
        out.i32(call.page);
        break;
    case Kind::SelectionAt:
        out.i32(call.page);
        out.i32(call.start);
        out.i32(call.count);
        break;
    case Kind::SelectionBetween:
        out.i32(call.page);
        out.point(call.from);
        out.point(call.to);
        break;
    case Kind::Find:
        out.i32(call.page);
        // The needle is cut to kMaxNeedle units, so the helper's text(kMaxNeedle) read accepts it.
        out.text(call.needle.left(kMaxNeedle));
        break;
    default:
        break;
    }
    return CheckedFrames::encode(kMark, quint8(call.kind), number, out.take());
}

// NoImage and TooLarge carry empty payloads. The field order here must match decodeAnswer's.
QByteArray encode(const Answer& answer, quint32 number) {
    Writer out;
    switch (answer.kind) {
    case Kind::Opened:
        out.i32(answer.pageCount);
        out.size(answer.firstPageSize);
        break;
    case Kind::NotOpened:
        out.u8(quint8(answer.refusal));
        break;
    case Kind::PageSizes:
        out.u32(quint32(answer.sizes.size()));
        for (const QSizeF& size : answer.sizes)
            out.size(size);
        break;
    case Kind::Image:
        out.size(answer.imageSize);
        out.i32(answer.bytesPerLine);
        break;
    case Kind::Selection: {
        const PdfEngineSelection& selection = answer.selection;
        // The valid flag is one byte, 0 or 1. The bounds follow as a count and rectangles, then
        // the text.
        out.u8(selection.valid ? 1 : 0);
        out.i32(selection.startIndex);
        out.i32(selection.endIndex);
        out.rect(selection.boundingRectangle);
        out.u32(quint32(selection.bounds.size()));
        for (const QRectF& rect : selection.bounds)
            out.rect(rect);
        out.text(selection.text);
        break;
    }
    case Kind::Hits:
        out.u32(quint32(answer.hits.size()));
        // Hits are a nested list: a count of hits, then for each hit its count of rectangles and
        // those rectangles.
        for (const QList<QRectF>& hit : answer.hits) {
            out.u32(quint32(hit.size()));
            for (const QRectF& rect : hit)
                out.rect(rect);
        }
        break;
    default:
        break;
    }
    return CheckedFrames::encode(kMark, quint8(answer.kind), number, out.take());
}

// Besides the kind check, the payload must be read exactly whole. For example, an AllText frame of
// 8 bytes (a page plus 4 stray bytes) fails done() and gives nothing.
std::optional<Call> decodeCall(const CheckedFrames::Frame& frame) {
    if (!isCall(frame.kind))
        return std::nullopt;
    Call call;
    call.kind = Kind(frame.kind);
    Reader in(frame.payload);
    switch (call.kind) {
    case Kind::Render:
        call.page = in.i32();
        call.imageSize = in.size();
        call.scaledSize = in.size();
        call.clip = in.rect();
        break;
    case Kind::AllText:
        call.page = in.i32();
        break;
    case Kind::SelectionAt:
        call.page = in.i32();
        call.start = in.i32();
        call.count = in.i32();
        break;
    case Kind::SelectionBetween:
        call.page = in.i32();
        call.from = in.point();
        call.to = in.point();
        break;
    case Kind::Find:
        call.page = in.i32();
        call.needle = in.text(kMaxNeedle);
        break;
    default:
        break;
    }
    if (!in.done())
        return std::nullopt;
    return call;
}

// A kind the call cannot be answered with has its own message. A short, long or spoiled payload
// and an out-of-range field share the other message.
Result<Answer, QString> decodeAnswer(const CheckedFrames::Frame& frame, const Call& call, int pageCount) {
    const auto kind = Kind(frame.kind);
    if (!answers(kind, call.kind))
        return QStringLiteral("an answer of another kind");
    Answer answer;
    answer.kind = kind;
    Reader in(frame.payload);
    bool inRange = true;
    switch (kind) {
    case Kind::Opened:
        answer.pageCount = in.i32();
        answer.firstPageSize = in.sizeF();
        // The page count must lie in 0..kMaxPages.
        inRange = answer.pageCount >= 0 && answer.pageCount <= kMaxPages;
        break;
    case Kind::NotOpened: {
        // The byte is cast first and then limited to the two refusals, so any other PdfEngineLoad
        // value is rejected.
        const auto refusal = PdfEngineLoad(in.u8());
        inRange = refusal == PdfEngineLoad::NeedsPassword || refusal == PdfEngineLoad::NotOpened;
        answer.refusal = refusal;
        break;
    }
    case Kind::PageSizes: {
        // Each size is two f64 values, 16 bytes. The count must equal pageCount, so with -1
        // (before opening) no PageSizes answer is accepted. On a mismatch the loop reads nothing.
        const quint32 count = in.count(16);
        inRange = qint64(count) == pageCount;
        for (quint32 i = 0; inRange && i < count && in.ok(); ++i)
            answer.sizes.append(in.sizeF());
        break;
    }
    // For example, a call for 800 x 600 accepts only 800 x 600 with 3200 bytes per line. The
    // product is taken in 64 bits so that width * 4 cannot overflow an int.
    case Kind::Image:
        answer.imageSize = in.size();
        answer.bytesPerLine = in.i32();
        // Exactly the image asked for, four bytes a pixel and no gaps.
        inRange = answer.imageSize == call.imageSize && !call.imageSize.isEmpty() &&
                  qint64(answer.bytesPerLine) == qint64(call.imageSize.width()) * 4;
        break;
    case Kind::Selection: {
        PdfEngineSelection& selection = answer.selection;
        // The flag is kept as its raw byte so that a value above 1 is caught by inRange rather
        // than coerced.
        const quint8 valid = in.u8();
        selection.valid = valid == 1;
        selection.startIndex = in.i32();
        selection.endIndex = in.i32();
        selection.boundingRectangle = in.rectF();
        const quint32 bounds = in.count(kRectBytes);
        for (quint32 i = 0; i < bounds && in.ok(); ++i)
            selection.bounds.append(in.rectF());
        selection.text = in.text();
        // -1 is the least index allowed.
        inRange = valid <= 1 && selection.startIndex >= -1 && selection.endIndex >= -1;
        break;
    }
    case Kind::Hits: {
        // Each hit takes at least its own 4-byte rectangle count.
        const quint32 hits = in.count(4);
        for (quint32 i = 0; i < hits && in.ok(); ++i) {
            const quint32 rects = in.count(kRectBytes);
            QList<QRectF> hit;
            for (quint32 r = 0; r < rects && in.ok(); ++r)
                hit.append(in.rectF());
            answer.hits.append(hit);
        }
        break;
    }
    default:
        break;
    }
    if (!in.done() || !inRange)
        return QStringLiteral("a payload that does not read as its kind's");
    return answer;
}

} // namespace PdfHelperCalls
