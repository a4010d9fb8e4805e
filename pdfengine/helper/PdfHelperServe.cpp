#include "pdfengine/helper/PdfHelperServe.h"

#include "pdfengine/PageOnPaper.h"
#include "pdfengine/helper/PdfHelperChannel.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace PdfHelperServe {

namespace {

using PdfHelperCalls::Answer;
using PdfHelperCalls::Call;
using PdfHelperCalls::Kind;

// The page on paper in a sealed memory file of its own; nothing when there is no memory for it. The
// pixels are laid on paper in this process's heap, which keeps them warm from one page to the next, and
// written into the file, rather than drawn into a fresh mapping of it: the first touch of fresh pages
// costs far more than the copy.
FileDescriptor imageFile(QImage drawn) {
    QImage paper;
    if (drawn.format() == QImage::Format_ARGB32) {
        layPageOnPaper(drawn, drawn.bits(), drawn.bytesPerLine());
        paper = std::move(drawn);
    } else {
        paper = QImage(drawn.size(), QImage::Format_RGB32);
        if (paper.isNull())
            return {};
        layPageOnPaper(drawn, paper.bits(), paper.bytesPerLine());
    }
    FileDescriptor file(memfd_create("tavrin-page", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.isOpen())
        return {};
    // 32-bit lines have no padding: the pixels are one run of bytes.
    const auto* bytes = reinterpret_cast<const char*>(paper.constBits());
    for (qsizetype at = 0, size = paper.sizeInBytes(); at < size;) {
        const ssize_t written = ::write(file.get(), bytes + at, size_t(size - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return {};
        at += written;
    }
    if (fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return {};
    return file;
}

Answer selectionAnswer(const PdfEngineSelection& selection) {
    Answer answer;
    answer.kind = Kind::Selection;
    answer.selection = selection;
    return answer;
}

} // namespace

QByteArray frameOf(const Answer& answer, quint32 number) {
    QByteArray frame = PdfHelperCalls::encode(answer, number);
    if (frame.size() - CheckedFrames::kHeaderSize - CheckedFrames::kCheckSize >
        qsizetype(PdfHelperCalls::kMaxPayload)) {
        Answer tooLarge;
        tooLarge.kind = Kind::TooLarge;
        return PdfHelperCalls::encode(tooLarge, number);
    }
    return frame;
}

Answered answer(const Call& call, PdfEngineDocument& engine, std::unique_ptr<PdfEngineSearch>& search) {
    Answered answered;
    Answer& answer = answered.answer;
    switch (call.kind) {
    case Kind::Sizes:
        answer.kind = Kind::PageSizes;
        for (int page = 0; page < engine.pageCount(); ++page)
            answer.sizes.append(engine.pagePointSize(page));
        break;
    case Kind::Render: {
        QImage drawn = engine.render(call.page, call.imageSize, call.scaledSize, call.clip);
        const QSize drawnSize = drawn.size();
        if (drawnSize == call.imageSize && !drawn.isNull())
            answered.image = imageFile(std::move(drawn));
        answer.kind = answered.image.isOpen() ? Kind::Image : Kind::NoImage;
        answer.imageSize = drawnSize;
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
        if (!search)
            search = engine.makeSearch();
        if (search->searchString() != call.needle)
            search->setSearchString(call.needle);
        answer.kind = Kind::Hits;
        answer.hits = search->resultsOnPage(call.page);
        break;
    default:
        answer.kind = Kind::TooLarge;
        break;
    }
    return answered;
}

int serve(FileDescriptor socket, std::unique_ptr<PdfEngineDocument> made) {
    PdfHelperChannel channel(std::move(socket));
    // Ended in this order: the search, the document, then the file it reads.
    std::unique_ptr<QFile> file;
    const std::unique_ptr<PdfEngineDocument> engine = std::move(made);
    std::unique_ptr<PdfEngineSearch> search;
    bool opened = false;
    for (;;) {
        auto received = channel.receive();
        if (!received)
            return HungUp;
        const std::optional<Call> call = PdfHelperCalls::decodeCall(received->frame);
        const bool isOpen = call && call->kind == Kind::Open;
        // The document comes with the first call alone.
        if (!call || isOpen == opened || isOpen != received->descriptor.isOpen())
            return BadCall;
        Answered answered;
        if (isOpen) {
            // Read from its start whatever a helper before this one did with the shared position.
            lseek(received->descriptor.get(), 0, SEEK_SET);
            file = std::make_unique<QFile>();
            if (!file->open(received->descriptor.release(), QIODevice::ReadOnly, QFile::AutoCloseHandle))
                return BadCall;
            const PdfEngineLoad loaded = engine->load(file.get());
            opened = true;
            Answer& answer = answered.answer;
            if (loaded == PdfEngineLoad::Loaded) {
                answer.kind = Kind::Opened;
                answer.pageCount = engine->pageCount();
                answer.firstPageSize = answer.pageCount > 0 ? engine->pagePointSize(0) : QSizeF();
            } else {
                answer.kind = Kind::NotOpened;
                answer.refusal = loaded == PdfEngineLoad::NeedsPassword ? loaded : PdfEngineLoad::NotOpened;
            }
        } else {
            answered = answer(*call, *engine, search);
        }
        if (!channel.send(frameOf(answered.answer, received->frame.number), answered.image.get()))
            return Unheard;
    }
}

} // namespace PdfHelperServe
