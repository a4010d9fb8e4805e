// A page helper that fails on purpose on one page, for the engine's tests of how the program takes a
// helper's failures: `tavrin-pdf-helper-faulty FAULT PAGE` answers every call as tavrin-pdf-helper
// does, except a call on PAGE, to which it
//   crash           aborts
//   hang            answers never
//   damage          writes bytes that are no frame
//   other-number    answers as if to another call
//   other-kind      answers a render with text
//   nothing-drawn   says the engine drew nothing
//   unsealed-image  hands over an image in a memory file that may still shrink
//   short-image     hands over an image in a sealed memory file too small for it
//   two-files       hands over two memory files with the image
//   not-a-memfd     hands over /dev/zero as the image

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/helper/PdfHelperChannel.h"
#include "pdfengine/helper/PdfHelperServe.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

using PdfHelperCalls::Answer;
using PdfHelperCalls::Call;
using PdfHelperCalls::Kind;

namespace {

FileDescriptor memoryFile(qsizetype size, int seals) {
    FileDescriptor file(memfd_create("faulty", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (ftruncate(file.get(), off_t(size)) != 0)
        std::abort();
    if (seals)
        fcntl(file.get(), F_ADD_SEALS, seals);
    return file;
}

// Sends two descriptors with one frame.
bool sendTwo(int socket, const QByteArray& frame, int first, int second) {
    iovec part{const_cast<char*>(frame.constData()), size_t(frame.size())};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int both[] = {first, second};
    memcpy(CMSG_DATA(header), both, sizeof both);
    return sendmsg(socket, &message, MSG_NOSIGNAL) == frame.size();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString fault = arguments.value(1);
    const int faultPage = arguments.value(2).toInt();
    auto made = PdfEngineLibrary::makeDocument();
    if (!made)
        return 5;
    const std::unique_ptr<PdfEngineDocument> engine = std::move(made).value();
    std::unique_ptr<PdfEngineSearch> search;
    PageImageFiles images;
    PdfHelperChannel channel{FileDescriptor(3)};
    QFile file;
    for (;;) {
        auto received = channel.receive();
        if (!received)
            return 0;
        const std::optional<Call> call = PdfHelperCalls::decodeCall(received->frame);
        if (!call)
            return 3;
        const quint32 number = received->frame.number;
        if (call->kind == Kind::Open) {
            lseek(received->descriptor.get(), 0, SEEK_SET);
            file.open(received->descriptor.release(), QIODevice::ReadOnly, QFile::AutoCloseHandle);
            Answer opened;
            if (engine->load(&file) == PdfEngineLoad::Loaded) {
                opened.kind = Kind::Opened;
                opened.pageCount = engine->pageCount();
                opened.firstPageSize = engine->pagePointSize(0);
            } else {
                opened.kind = Kind::NotOpened;
            }
            channel.send(PdfHelperCalls::encode(opened, number));
            continue;
        }
        PdfHelperServe::Answered answered = PdfHelperServe::answer(*call, *engine, search, images);
        if (call->page != faultPage) {
            channel.send(PdfHelperServe::frameOf(answered.answer, number), answered.image);
            continue;
        }
        Answer& answer = answered.answer;
        const qsizetype imageBytes = qsizetype(call->imageSize.width()) * 4 * call->imageSize.height();
        if (fault == QLatin1String("crash")) {
            std::abort();
        } else if (fault == QLatin1String("hang")) {
            for (;;)
                pause();
        } else if (fault == QLatin1String("damage")) {
            channel.send(QByteArray(64, 'x'));
        } else if (fault == QLatin1String("other-number")) {
            channel.send(PdfHelperServe::frameOf(answer, number + 1), answered.image);
        } else if (fault == QLatin1String("other-kind")) {
            Answer text;
            text.kind = Kind::Selection;
            channel.send(PdfHelperCalls::encode(text, number));
        } else if (fault == QLatin1String("nothing-drawn")) {
            Answer nothing;
            nothing.kind = Kind::NoImage;
            channel.send(PdfHelperCalls::encode(nothing, number));
        } else if (fault == QLatin1String("unsealed-image")) {
            channel.send(PdfHelperCalls::encode(answer, number), memoryFile(imageBytes, 0).get());
        } else if (fault == QLatin1String("short-image")) {
            channel.send(PdfHelperCalls::encode(answer, number),
                         memoryFile(imageBytes / 2, F_SEAL_SHRINK | F_SEAL_GROW).get());
        } else if (fault == QLatin1String("two-files")) {
            sendTwo(channel.socket(), PdfHelperCalls::encode(answer, number), answered.image,
                    memoryFile(16, 0).get());
        } else if (fault == QLatin1String("not-a-memfd")) {
            const FileDescriptor zero(::open("/dev/zero", O_RDWR | O_CLOEXEC));
            channel.send(PdfHelperCalls::encode(answer, number), zero.get());
        } else {
            return 2;
        }
    }
}
