// What a page helper sends the program is outside bytes (the engine in it may have been turned by the
// file it reads): its answer to a call, read off the socket with the descriptors beside it, and the
// memory file of an image mapped. Whatever comes, the program never crashes, takes no more than one
// frame and one descriptor, and reads only a sealed memory file at least the size of the image asked for.
// The first byte chooses the call answered, what travels beside the answer (nothing, a memory file
// sealed or not, of the image's size or not, two of them, a device) and whether the rest is the helper's
// bytes as they are or (its top bit set) a kind and a payload put in a sound frame, so that payloads
// are fuzzed past the frame's check.
#include "FuzzInput.h"
#include "pdfengine/helper/PdfEngineHelper.h"
#include "pdfengine/helper/PdfHelperCalls.h"
#include "pdfengine/helper/PdfHelperChannel.h"
#include "pdfengine/process/SocketMessages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using PdfHelperCalls::Call;
using PdfHelperCalls::Kind;

Call callFor(quint8 choice) {
    Call call;
    const Kind kinds[] = {Kind::Open,    Kind::Sizes,       Kind::Render,
                          Kind::AllText, Kind::SelectionAt, Kind::SelectionBetween,
                          Kind::Find};
    call.kind = kinds[choice % 7];
    call.imageSize = {3 + choice % 5, 2 + choice % 3};
    return call;
}

FileDescriptor memoryFile(qsizetype size, bool sealed) {
    FileDescriptor file(memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (ftruncate(file.get(), off_t(size)) != 0)
        return {};
    if (sealed)
        fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    // What one write into the socket holds: a helper's answer to the program is one frame.
    if (input.isEmpty() || input.size() > 64 * 1024)
        return 0;
    const auto choice = quint8(input[0]);
    const Call call = callFor(choice);
    const qsizetype imageBytes = qsizetype(call.imageSize.width()) * 4 * call.imageSize.height();
    int ends[2];
    fuzz::require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    FileDescriptor helper(ends[1]);
    std::vector<FileDescriptor> beside;
    switch ((choice >> 3) % 6) {
    case 1:
        beside.push_back(memoryFile(imageBytes, true));
        break;
    case 2:
        beside.push_back(memoryFile(imageBytes, false));
        break;
    case 3:
        beside.push_back(memoryFile(imageBytes / 2 + 1, true));
        break;
    case 4:
        beside.push_back(memoryFile(imageBytes, true));
        beside.push_back(memoryFile(16, true));
        break;
    case 5:
        beside.emplace_back(::open("/dev/zero", O_RDWR | O_CLOEXEC));
        break;
    default:
        break;
    }
    const QByteArray bytes =
        (choice & 0x80) && input.size() > 1
            ? CheckedFrames::encode(PdfHelperCalls::kMark, quint8(input[1]), 1, input.mid(2))
            : input.mid(1);
    std::vector<int> descriptors;
    for (const FileDescriptor& file : beside)
        descriptors.push_back(file.get());
    if (!bytes.isEmpty())
        fuzz::require(SocketMessages::send(helper.get(), bytes.constData(), size_t(bytes.size()),
                                           descriptors) == bytes.size());
    beside.clear();
    helper.reset(); // the helper has said all it says

    PdfHelperChannel channel{FileDescriptor(ends[0])};
    auto received = channel.receive();
    if (!received)
        return 0;
    fuzz::require(received->frame.payload.size() <= qsizetype(PdfHelperCalls::kMaxPayload));
    auto answer = PdfHelperCalls::decodeAnswer(received->frame, call, 3);
    if (!answer)
        return 0;
    // An answer read back encodes to the frame it came from.
    fuzz::require(PdfHelperCalls::encode(*answer, received->frame.number) ==
                  CheckedFrames::encode(PdfHelperCalls::kMark, received->frame.kind, received->frame.number,
                                        received->frame.payload));
    if (answer->kind != Kind::Image || !received->descriptor.isOpen())
        return 0;
    PageImageMemory memory;
    auto image = PdfEngineHelper::readImage(received->descriptor.get(), answer->imageSize,
                                            answer->bytesPerLine, memory);
    if (!image)
        return 0;
    fuzz::require(image->size() == call.imageSize);
    // Every pixel can be read.
    quint32 sum = 0;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            sum += image->pixel(x, y);
    (void)sum;
    return 0;
}
