/*
 * Runs the program's side of one helper process: call() is send() then receive(); each call is
 * numbered from m_next, and receive() checks the answer's number, its decoding against the call
 * and page count, and that a descriptor comes with Image answers alone, before readImage copies
 * the pixels into the shared PageImageMemory. Any damage goes through fail(), which kills the
 * process, so every later send() or receive() fails at the m_failed check. isReady() is apart from
 * calls: it polls the ready pipe without blocking.
 */
#include "pdfengine/helper/PdfEngineHelper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

PdfEngineHelper::PdfEngineHelper(LaunchedHelper launched, FileDescriptor socket, FileDescriptor ready,
                                 std::shared_ptr<PageImageMemory> imageMemory)
    : m_launched(std::move(launched)), m_channel(std::move(socket)), m_imageMemory(std::move(imageMemory)),
      m_ready(std::move(ready)) {}

// Dropped, the launched helper is killed and reaped by its launcher.
PdfEngineHelper::~PdfEngineHelper() = default;

void PdfEngineHelper::kill() {
    // Set before the signal, so any send() or receive() begun from here on fails without touching
    // the socket.
    m_failed = true;
    m_launched.signal(SIGKILL);
}

bool PdfEngineHelper::isReady() {
    QMutexLocker lock(&m_readyLock);
    // Once the pipe is closed the answer is fixed: a helper that closed its end without writing,
    // or one given no pipe, stays not ready.
    if (m_isReady || !m_ready.isOpen() || m_failed)
        return m_isReady && !m_failed;
    pollfd said{m_ready.get(), POLLIN, 0};
    if (poll(&said, 1, 0) <= 0)
        return false;
    char one = 0;
    // poll also reports a hung-up pipe; a read of 0 bytes there leaves m_isReady false, and the
    // pipe is closed either way.
    m_isReady = ::read(m_ready.get(), &one, 1) == 1;
    m_ready = FileDescriptor();
    return m_isReady;
}

Result<PdfEngineHelper::Answered, QString> PdfEngineHelper::fail(QString why) {
    kill();
    return why;
}

Result<QImage, QString> PdfEngineHelper::readImage(int file, QSize size, int bytesPerLine,
                                                   PageImageMemory& memory) {
    const qint64 length = qint64(bytesPerLine) * size.height();
    struct stat status {};
    const int seals = fcntl(file, F_GET_SEALS);
    // Both seals keep the file's size fixed, so the st_size checked here still holds for the pread
    // loop; bytesPerLine must be exactly width × 4, the layout take() gives.
    if (size.isEmpty() || bytesPerLine != size.width() * 4 || fstat(file, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size < length || seals < 0 ||
        (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW))
        return QStringLiteral("an image that is no sealed memory file of at least its size");
    QImage image = memory.take(size);
    if (image.isNull() || image.sizeInBytes() != length)
        return QStringLiteral("no memory for an image");
    auto* pixels = reinterpret_cast<char*>(image.bits());
    for (qint64 at = 0; at < length;) {
        const ssize_t got = pread(file, pixels + at, size_t(length - at), off_t(at));
        // pread may return fewer bytes than asked; the loop goes on from `at`, and a 0 means the
        // file ended before `length`.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return QStringLiteral("an image that cannot be read");
        at += got;
    }
    return image;
}

Result<PdfEngineHelper::Answered, QString> PdfEngineHelper::call(const PdfHelperCalls::Call& call,
                                                                 int pageCount, int descriptor) {
    const auto sent = send(call, descriptor);
    if (!sent)
        return sent.error();
    return receive(call, *sent, pageCount);
}

Result<quint32, QString> PdfEngineHelper::send(const PdfHelperCalls::Call& call, int descriptor) {
    if (m_failed)
        return QStringLiteral("the helper has gone");
    const quint32 number = m_next++;
    // A send that fails kills the helper, so every later call fails at the m_failed check.
    if (!m_channel.send(PdfHelperCalls::encode(call, number), descriptor)) {
        kill();
        return QStringLiteral("the helper has gone");
    }
    return number;
}

Result<PdfEngineHelper::Answered, QString> PdfEngineHelper::receive(const PdfHelperCalls::Call& call,
                                                                    quint32 number, int pageCount) {
    if (m_failed)
        return QStringLiteral("the helper has gone");
    auto received = m_channel.receive();
    if (!received)
        return fail(received.error());
    if (received->frame.number != number)
        return fail(QStringLiteral("an answer to another call"));
    auto answer = PdfHelperCalls::decodeAnswer(received->frame, call, pageCount);
    if (!answer)
        return fail(answer.error());
    const bool isImage = answer->kind == PdfHelperCalls::Kind::Image;
    if (isImage != received->descriptor.isOpen())
        return fail(QStringLiteral("a descriptor where none belongs, or none where one does"));
    Answered answered{std::move(answer).value(), {}};
    if (!isImage)
        return answered;
    auto image = readImage(received->descriptor.get(), answered.answer.imageSize,
                           answered.answer.bytesPerLine, *m_imageMemory);
    if (!image)
        return fail(image.error());
    answered.image = std::move(image).value();
    return answered;
}
