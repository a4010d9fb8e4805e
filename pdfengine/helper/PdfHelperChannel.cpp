/*
 * Carries PdfHelperCalls frames over a socket, with at most one open descriptor passed beside a
 * frame as SCM_RIGHTS. send loops until the whole frame is out and attaches the descriptor to the
 * first piece only. receive reads chunks with recvmsg into a CheckedFrames::Reader until that
 * yields a frame. Along the way it takes ownership of every descriptor that arrives. It then
 * refuses the frame if bytes follow it or more than one descriptor came.
 */
#include "pdfengine/helper/PdfHelperChannel.h"

#include "pdfengine/helper/PdfHelperCalls.h"
#include "pdfengine/process/SocketMessages.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <vector>

namespace {

// The most bytes asked of each recvmsg; one frame may take many reads.
constexpr size_t kReadChunk = 64 * 1024;
// Room for a few descriptors, so that a peer sending more than one is seen to do so.
constexpr int kDescriptorRoom = 4;

} // namespace

PdfHelperChannel::PdfHelperChannel(FileDescriptor socket)
    : m_socket(std::move(socket)), m_frames(QByteArray(PdfHelperCalls::kMark), PdfHelperCalls::kMaxPayload) {}

bool PdfHelperChannel::send(QByteArrayView frame, int descriptor) {
    const char* at = frame.data();
    qsizetype left = frame.size();
    bool first = true;
    while (left > 0) {
        // The descriptor rides only on the first piece, so the peer gets it once even when the
        // frame goes out in several sends.
        const bool withDescriptor = first && descriptor >= 0;
        const ssize_t sent = SocketMessages::send(m_socket.get(), at, size_t(left),
                                                  std::span<const int>(&descriptor, withDescriptor ? 1 : 0));
        // An interrupted send is retried. Any other error, or a send of zero bytes, reports the
        // other end as gone.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        first = false;
        at += sent;
        left -= sent;
    }
    return true;
}

Result<PdfHelperChannel::Received, QString> PdfHelperChannel::receive() {
    Received received;
    std::vector<FileDescriptor> descriptors;
    QByteArray chunk(qsizetype(kReadChunk), Qt::Uninitialized);
    for (;;) {
        // The buffer is asked for a frame before each read. A frame error from CheckedFrames is
        // passed on as it stands.
        auto next = m_frames.next();
        if (!next)
            return next.error();
        if (next->has_value()) {
            // Each side waits for the other's frame, so bytes past the frame are treated as
            // damage.
            if (m_frames.pending() > 0)
                return QStringLiteral("bytes after the frame");
            if (descriptors.size() > 1)
                return QStringLiteral("more than one descriptor");
            received.frame = std::move(**next);
            if (!descriptors.empty())
                received.descriptor = std::move(descriptors.front());
            return received;
        }
        iovec part{chunk.data(), size_t(chunk.size())};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // Aligned for cmsghdr and sized for kDescriptorRoom descriptors.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kDescriptorRoom)];
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_CMSG_CLOEXEC marks each received descriptor close-on-exec as it arrives.
        const ssize_t got = recvmsg(m_socket.get(), &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QStringLiteral("the socket failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        // Every descriptor that came is owned (and so closed) here, whatever else is wrong.
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            // The descriptor count is the data length past the header divided by sizeof(int); for
            // example, two descriptors give 2.
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                descriptors.emplace_back(fd);
            }
        }
        // MSG_CTRUNC means the kernel dropped descriptors that did not fit. This is checked only
        // after those that came are owned.
        if (message.msg_flags & MSG_CTRUNC)
            return QStringLiteral("more descriptors than a frame may have");
        // A read of zero is the end of the stream; any descriptors with it are already owned, and
        // so closed.
        if (got == 0)
            return QStringLiteral("the other end has gone");
        m_frames.append(QByteArrayView(chunk.constData(), got));
    }
}
