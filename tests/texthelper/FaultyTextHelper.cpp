// A text helper for the tests that fails on purpose: tavrin-pdf-text-faulty FAULT PAGE FILE FIRST END
// reads as tavrin-pdf-text does, and at page PAGE (its frame about to be written) plays FAULT:
//   hang         waits for ever
//   crash        dies of a segmentation fault
//   exit         ends with status 0 without writing the rest
//   garbage      writes the frame with a byte of its text changed, then the rest as if nothing were wrong
//   wrong-page   writes the frame, checked and whole, under another page's number
//   repeat       writes the frame twice
//   too-long     writes a frame header announcing more text than any page may hold
//   page-count   announces one page more than the document has (PAGE is not used)
// and "none" reads as tavrin-pdf-text does.

#include "pdfengine/text/PageTextFrames.h"
#include "pdfengine/text/TextHelperSide.h"

#include <QCoreApplication>
#include <QtEndian>
#include <csignal>
#include <unistd.h>

namespace {

quint8 kindOf(const QByteArray& frame) {
    return quint8(frame[4]);
}

quint32 pageOf(const QByteArray& frame) {
    return qFromLittleEndian<quint32>(frame.constData() + 8);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    TextHelperSide::Request request;
    if (arguments.size() != 6 || !TextHelperSide::parse(arguments.mid(1), request))
        return TextHelperSide::BadRequest;
    const QString fault = arguments[1];
    const quint32 at = arguments[2].toUInt();
    const TextHelperSide::Write out = TextHelperSide::toDescriptor(STDOUT_FILENO);
    using PageTextFrames::Kind;
    const auto write = [&](const QByteArray& frame) {
        if (fault == QLatin1String("page-count") && kindOf(frame) == quint8(Kind::Opened))
            return out(PageTextFrames::encode(Kind::Opened, pageOf(frame) + 1));
        if (kindOf(frame) != quint8(Kind::Page) || pageOf(frame) != at)
            return out(frame);
        if (fault == QLatin1String("hang")) {
            for (;;)
                pause();
        }
        if (fault == QLatin1String("crash")) {
            signal(SIGSEGV, SIG_DFL);
            raise(SIGSEGV);
        }
        if (fault == QLatin1String("exit"))
            _exit(0);
        if (fault == QLatin1String("garbage")) {
            QByteArray damaged = frame;
            damaged[PageTextFrames::kHeaderSize] = char(damaged[PageTextFrames::kHeaderSize] ^ 0x20);
            return out(damaged);
        }
        if (fault == QLatin1String("wrong-page"))
            return out(PageTextFrames::encode(
                Kind::Page, at + 1,
                frame.mid(PageTextFrames::kHeaderSize,
                          frame.size() - PageTextFrames::kHeaderSize - PageTextFrames::kCheckSize)));
        if (fault == QLatin1String("repeat"))
            return out(frame) && out(frame);
        if (fault == QLatin1String("too-long")) {
            QByteArray header = frame.left(PageTextFrames::kHeaderSize);
            qToLittleEndian<quint32>(PageTextFrames::kMaxPayload + 2, header.data() + 12);
            return out(header + QByteArray(64 * 1024, 'x'));
        }
        return out(frame);
    };
    return TextHelperSide::run(request.path, request.first, request.end, write);
}
