#include "pdfengine/text/TextHelperSide.h"

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/text/PageTextFrames.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace TextHelperSide {

bool parse(const QStringList& arguments, Request& request) {
    if (arguments.size() < 3)
        return false;
    const qsizetype at = arguments.size() - 3;
    bool firstOk = false, endOk = false;
    request.path = arguments[at];
    request.first = arguments[at + 1].toInt(&firstOk);
    request.end = arguments[at + 2].toInt(&endOk);
    return firstOk && endOk && !request.path.isEmpty() && request.first >= 0 && request.end >= request.first;
}

Write toDescriptor(int fd) {
    return [fd](const QByteArray& frame) {
        const char* at = frame.constData();
        qsizetype left = frame.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, at, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            at += written;
            left -= written;
        }
        return true;
    };
}

int run(const QString& path, int first, int end, const Write& write) {
    if (first < 0 || end < first)
        return BadRequest;
    const auto refuse = [&write](const char* why) {
        return write(PageTextFrames::encode(PageTextFrames::Kind::Refused, 0, QByteArray(why))) ? Refused
                                                                                                : Unheard;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse("unreadable");
    auto engine = PdfEngineLibrary::makeDocument();
    if (!engine)
        return refuse("no engine");
    PdfEngineDocument& document = **engine;
    if (!document.load(&file))
        return refuse("not opened");
    const int count = document.pageCount();
    if (!write(PageTextFrames::encode(PageTextFrames::Kind::Opened, quint32(count))))
        return Unheard;
    end = std::min(end, count);
    for (int page = first; page < end; ++page) {
        const PdfEngineSelection all = document.allText(page);
        const int characters = all.valid ? all.endIndex - all.startIndex : 0;
        if (!write(PageTextFrames::pageFrame(page, all.text, characters)))
            return Unheard;
    }
    return write(PageTextFrames::encode(PageTextFrames::Kind::End, quint32(std::max(first, end)))) ? Read
                                                                                                   : Unheard;
}

} // namespace TextHelperSide
