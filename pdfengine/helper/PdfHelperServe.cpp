/*
 * Runs the helper's side of the channel: each received frame is decoded into a call, the first
 * must be Open with the document's descriptor, and every later call is answered by answer on the
 * loaded engine. Each answer goes back through frameOf with the call's own number, together with a
 * page image's memory file when there is one. Before the first call arrives, the page image file
 * is readied a step at a time, and readiness is reported once on the ready descriptor.
 */
#include "pdfengine/helper/PdfHelperServe.h"

#include "pdfengine/helper/PdfHelperChannel.h"

#include <QFile>
#include <poll.h>
#include <unistd.h>

namespace PdfHelperServe {

namespace {

using PdfHelperCalls::Answer;
using PdfHelperCalls::Call;
using PdfHelperCalls::Kind;

// The image file readied while a helper waits for its document: room for any page of a first screen, up
// to 16 MB (a page 2,000 pixels wide).
constexpr qsizetype kReadyBytes = 16 << 20;

Answer selectionAnswer(const PdfEngineSelection& selection) {
    Answer answer;
    answer.kind = Kind::Selection;
    answer.selection = selection;
    return answer;
}

} // namespace

QByteArray frameOf(const Answer& answer, quint32 number) {
    QByteArray frame = PdfHelperCalls::encode(answer, number);
    // The frame's payload is its size minus the header and check; an answer whose payload exceeds
    // kMaxPayload is sent as an empty TooLarge answer under the same number.
    if (frame.size() - CheckedFrames::kHeaderSize - CheckedFrames::kCheckSize >
        qsizetype(PdfHelperCalls::kMaxPayload)) {
        Answer tooLarge;
        tooLarge.kind = Kind::TooLarge;
        return PdfHelperCalls::encode(tooLarge, number);
    }
    return frame;
}

Answered answer(const Call& call, PdfEngineDocument& engine, std::unique_ptr<PdfEngineSearch>& search,
                PageImageFiles& images) {
    Answered answered;
    Answer& answer = answered.answer;
    switch (call.kind) {
    case Kind::Sizes:
        answer.kind = Kind::PageSizes;
        for (int page = 0; page < engine.pageCount(); ++page)
            answer.sizes.append(engine.pagePointSize(page));
        break;
    case Kind::Render: {
        const QImage drawn = engine.render(call.page, call.imageSize, call.scaledSize, call.clip);
        const QSize drawnSize = drawn.size();
        // Only an image of exactly the requested size is laid into a memory file; any other size,
        // or a null image, answers NoImage.
        if (drawnSize == call.imageSize && !drawn.isNull())
            answered.image = images.lay(drawn);
        answer.kind = answered.image >= 0 ? Kind::Image : Kind::NoImage;
        answer.imageSize = drawnSize;
        // Four bytes a pixel: a drawn width of 800 gives 3200 bytes a line, reported even for
        // NoImage.
        answer.bytesPerLine = drawnSize.width() * 4;
        break;
    }
    case Kind::AllText:
        answer = selectionAnswer(engine.allText(call.page));
        break;
    case Kind::SelectionAt:
        answer = selectionAnswer(engine.selectionAtIndex(call.page, call.start, call.count));
        break;
    case Kind::SelectionBetween:
        answer = selectionAnswer(engine.selection(call.page, call.from, call.to));
        break;
    case Kind::Find:
        // One search is made and kept for the rest of the session; its needle is reset only when
        // it changes, so Finds for the same needle on other pages reuse it.
        if (!search)
            search = engine.makeSearch();
        if (search->searchString() != call.needle)
            search->setSearchString(call.needle);
        answer.kind = Kind::Hits;
        answer.hits = search->resultsOnPage(call.page);
        break;
    // Any kind that is not a page call, Open included, is answered TooLarge here; serve itself
    // handles Open before calling this.
    default:
        answer.kind = Kind::TooLarge;
        break;
    }
    return answered;
}

int serve(FileDescriptor socket, std::unique_ptr<PdfEngineDocument> made, FileDescriptor ready) {
    PdfHelperChannel channel(std::move(socket));
    // Ended in this order: the search, the document, then the file it reads.
    std::unique_ptr<QFile> file;
    const std::unique_ptr<PdfEngineDocument> engine = std::move(made);
    std::unique_ptr<PdfEngineSearch> search;
    PageImageFiles images;
    images.ready(kReadyBytes);
    bool opened = false;
    for (;;) {
        // Until the first call comes, the image file is readied a step at a time.
        pollfd waiting{channel.socket(), POLLIN, 0};
        // Stops as soon as a call is waiting, the document is open, or readyStep reports that
        // nothing is left to ready.
        while (!opened && poll(&waiting, 1, 0) == 0 && images.readyStep()) {
        }
        if (ready.isOpen()) {
            // The byte is written only when no call is waiting yet; either way the descriptor is
            // dropped, so this runs on the first pass alone.
            if (!opened && poll(&waiting, 1, 0) == 0) {
                const char one = 1;
                [[maybe_unused]] const ssize_t written = ::write(ready.get(), &one, 1);
            }
            ready = FileDescriptor();
        }
        auto received = channel.receive();
        if (!received)
            return HungUp;
        const std::optional<Call> call = PdfHelperCalls::decodeCall(received->frame);
        // Refused when decoding fails, when an Open comes after the first call or a non-Open comes
        // first, or when a descriptor comes with anything but Open or is missing from it.
        const bool isOpen = call && call->kind == Kind::Open;
        // The document comes with the first call alone.
        if (!call || isOpen == opened || isOpen != received->descriptor.isOpen())
            return BadCall;
        Answered answered;
        if (isOpen) {
            // Read from its start whatever a helper before this one did with the shared position.
            lseek(received->descriptor.get(), 0, SEEK_SET);
            file = std::make_unique<QFile>();
            // QFile takes ownership of the released descriptor and closes it when the file ends.
            if (!file->open(received->descriptor.release(), QIODevice::ReadOnly, QFile::AutoCloseHandle))
                return BadCall;
            const PdfEngineLoad loaded = engine->load(file.get());
            // Set even when loading failed, so that a second Open is refused and later calls go to
            // answer.
            opened = true;
            Answer& answer = answered.answer;
            if (loaded == PdfEngineLoad::Loaded) {
                answer.kind = Kind::Opened;
                answer.pageCount = engine->pageCount();
                answer.firstPageSize = answer.pageCount > 0 ? engine->pagePointSize(0) : QSizeF();
            } else {
                answer.kind = Kind::NotOpened;
                // NeedsPassword is kept as the refusal; every other failure is reported as
                // NotOpened.
                answer.refusal = loaded == PdfEngineLoad::NeedsPassword ? loaded : PdfEngineLoad::NotOpened;
            }
        } else {
            answered = answer(*call, *engine, search, images);
        }
        // The frame carries the call's own number, so the program can match the answer to its
        // call.
        if (!channel.send(frameOf(answered.answer, received->frame.number), answered.image))
            return Unheard;
    }
}

} // namespace PdfHelperServe
