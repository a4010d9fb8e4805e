#include "pdfengine/helper/PdfEngineHelper.h"

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

// An image's mapping, undone when the image's last copy goes.
struct Mapping {
    void* start;
    size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}

} // namespace

PdfEngineHelper::PdfEngineHelper(LaunchedHelper launched, FileDescriptor socket)
    : m_launched(std::move(launched)), m_channel(std::move(socket)) {}

// Dropped, the launched helper is killed and reaped by its launcher.
PdfEngineHelper::~PdfEngineHelper() = default;

void PdfEngineHelper::kill() {
    m_failed = true;
    m_launched.signal(SIGKILL);
}

Result<PdfEngineHelper::Answered, QString> PdfEngineHelper::fail(QString why) {
    kill();
    return why;
}

Result<QImage, QString> PdfEngineHelper::mapImage(int file, QSize size, int bytesPerLine) {
    const qint64 length = qint64(bytesPerLine) * size.height();
    struct stat status {};
    const int seals = fcntl(file, F_GET_SEALS);
    if (size.isEmpty() || bytesPerLine < size.width() * 4 || fstat(file, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size != length || seals < 0 ||
        (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW))
        return QStringLiteral("an image that is no sealed memory file of its size");
    // Shared and writable, so that marking the image (its pixel ratio) does not copy it; the seals keep
    // its size. Its pages are read in here, on the calling thread, rather than on the GUI thread's paint.
    void* mapped = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, file, 0);
    if (mapped == MAP_FAILED)
        return QStringLiteral("an image that cannot be mapped");
    return QImage(static_cast<uchar*>(mapped), size.width(), size.height(), bytesPerLine,
                  QImage::Format_RGB32, unmap, new Mapping{mapped, size_t(length)});
}

Result<PdfEngineHelper::Answered, QString> PdfEngineHelper::call(const PdfHelperCalls::Call& call,
                                                                 int pageCount, int descriptor) {
    if (m_failed)
        return QStringLiteral("the helper has gone");
    const quint32 number = m_next++;
    if (!m_channel.send(PdfHelperCalls::encode(call, number), descriptor))
        return fail(QStringLiteral("the helper has gone"));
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
    auto image =
        mapImage(received->descriptor.get(), answered.answer.imageSize, answered.answer.bytesPerLine);
    if (!image)
        return fail(image.error());
    answered.image = std::move(image).value();
    return answered;
}
