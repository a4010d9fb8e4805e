// tavrin-pdf-helper: the PDF engine of one of the program's documents. The program starts it ahead of
// need (PdfEngineHelpers) with its end of a socket as descriptor 3, hands it the document and calls it
// there (PdfHelperServe), so that an engine that hangs, crashes or grows on a file costs only this
// process, which the program kills at its time limit or when the document closes.

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfSearchWarningFilter.h"
#include "pdfengine/helper/PdfHelperServe.h"
#include "pdfengine/process/HelperForkServer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kSocketFd = 3;
// Where it says that it is ready, when the program asks (PdfHelperServe::serve).
constexpr int kReadyFd = 4;
constexpr int kNoEngine = 5;
// About a first page's image on a large screen.
constexpr int kWarmHeap = 16 << 20;
constexpr std::uintptr_t kHugePage = 2 << 20;

// The heap a first page's image will take, touched while this helper waits for its document: a MiB at a
// time, up to the first call, so that a document taking a helper still starting does not wait for it.
void warmHeap() {
    auto* block = static_cast<volatile char*>(std::malloc(kWarmHeap));
    if (!block)
        return;
    // In huge pages where the system allows them: a fresh page costs the first touch of it most on a
    // virtual machine (16 MB: 80-160 ms in 4 KB pages, 1-2 ms in 2 MB ones), and later renders reuse
    // this heap.
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + kWarmHeap) & ~(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    pollfd call{kSocketFd, POLLIN, 0};
    for (int at = 0; at < kWarmHeap && poll(&call, 1, 0) == 0;) {
        for (const int end = at + (1 << 20); at < end; at += 4096)
            block[at] = 0;
    }
    std::free(const_cast<char*>(block));
}

} // namespace

// Its end with the program, its address-space bound and its priority are set by its launcher before it
// runs (HelperLauncher). Started with --fork-server it is the launcher's server of helpers instead
// (HelperForkServer): each helper it forks goes on from here with the engine loaded.
int main(int argc, char* argv[]) {
    const bool forkServer = argc > 1 && std::strcmp(argv[argc - 1], "--fork-server") == 0;
    // Descriptor 4 held until a helper is forked, so that nothing the server opens takes the number a
    // helper's ready pipe will have.
    if (forkServer && fcntl(kReadyFd, F_GETFD) < 0) {
        const int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (placeholder >= 0 && placeholder != kReadyFd) {
            dup3(placeholder, kReadyFd, O_CLOEXEC);
            close(placeholder);
        }
    }
#ifdef __GLIBC__
    // A page's buffers (a screen's page is about 10 MB) stay in the heap from one render to the next,
    // rather than being mapped afresh and given back each time: touching fresh pages costs more than
    // drawing a page of text.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, kWarmHeap * 2);
#endif
    QCoreApplication application(argc, argv);
    // QtPdf's search warns for every hit whose case differs from the needle's, as in the program.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    const PdfSearchWarningFilter searchWarnings;
    // Loaded before the first call comes, so that a helper started ahead is ready.
    auto engine = PdfEngineLibrary::makeDocument();
    if (!engine)
        return kNoEngine;
    if (forkServer) {
        if (const int status = HelperForkServer::serve(); status >= 0)
            return status;
    }
    warmHeap();
    FileDescriptor ready(fcntl(kReadyFd, F_GETFD) >= 0 ? kReadyFd : -1);
    return PdfHelperServe::serve(FileDescriptor(kSocketFd), std::move(engine).value(), std::move(ready));
}
