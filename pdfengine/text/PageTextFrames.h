#pragma once

#include "core/Result.h"
#include "pdfengine/CheckedFrames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

// How a text helper (tavrin-pdf-text) hands the engine's text of pages to the program: a stream of
// frames, each checked on its own, so that a helper's output is taken page by page as it comes and a
// damaged or foreign byte is noticed at the frame it lands in.
//
// Checked frames (CheckedFrames) marked "PTXT", whose number is a page.
// A helper writes Opened (page: the document's page count as its engine sees it), then Page frames
// (payload: the engine's count of the page's characters (i32, -1 when not known), then the page's
// text in UTF-16LE) in page order, then End (page: one past the last page
// read); or Refused alone when its engine cannot open the document.
namespace PageTextFrames {

enum class Kind : quint8 { Opened = 'O', Page = 'P', End = 'E', Refused = 'R' };

struct Frame {
    Kind kind = Kind::Page;
    quint32 page = 0;
    QByteArray payload;
};

inline constexpr int kHeaderSize = CheckedFrames::kHeaderSize;
inline constexpr int kCheckSize = CheckedFrames::kCheckSize;
inline constexpr int kCountSize = 4; // before a Page frame's text
// Far above any page's text (a page of tiny type holds a few hundred kilobytes), far below what would
// hurt to hold: a longer frame is taken as damage.
inline constexpr quint32 kMaxPayload = 16u << 20;

QByteArray encode(Kind kind, quint32 page, QByteArrayView payload = {});
// characterCount: the engine's selection of the whole page, endIndex - startIndex (0 when it gave
// none); -1 when not known.
QByteArray pageFrame(int page, const QString& text, int characterCount = -1);
// A Page frame's text and count; the Reader has checked the payload's form.
QString textOf(const Frame& frame);
int characterCountOf(const Frame& frame);

// Takes a helper's output as it comes and gives its frames one by one. The first damaged frame ends
// the stream: nothing after it is read.
class Reader {
public:
    Reader();
    void append(QByteArrayView bytes) { m_frames.append(bytes); }
    // The next whole frame, nothing while its bytes have not all come, or why the stream is damaged.
    Result<std::optional<Frame>, QString> next();
    // Bytes taken but not yet given as frames.
    qsizetype pending() const { return m_frames.pending(); }

private:
    CheckedFrames::Reader m_frames;
    bool m_damaged = false;
};

} // namespace PageTextFrames
