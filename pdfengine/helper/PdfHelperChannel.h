#pragma once

#include "core/FileDescriptor.h"
#include "core/Result.h"
#include "pdfengine/CheckedFrames.h"

#include <QByteArrayView>
#include <QString>

// One end of the socket between the program and a page helper: PdfHelperCalls frames each way, and open
// descriptors beside them (the document to the helper, an image's memory file to the program). Each side
// sends one frame at a time and waits for the other's, so a receive takes exactly one frame: bytes
// after it, more than one descriptor with it, or a descriptor the kernel had to drop are damage.
// Blocking; used by one thread at a time.
class PdfHelperChannel {
public:
    explicit PdfHelperChannel(FileDescriptor socket);

    struct Received {
        CheckedFrames::Frame frame;
        FileDescriptor descriptor; // the one that came with the frame, if any
    };

    // Sends a whole frame, with `descriptor` beside it when given. False when the other end is gone.
    bool send(QByteArrayView frame, int descriptor = -1);
    // Waits for the next frame; why there is none when the other end has gone or sent damage.
    Result<Received, QString> receive();

    int socket() const { return m_socket.get(); }

private:
    FileDescriptor m_socket;
    CheckedFrames::Reader m_frames;
};
