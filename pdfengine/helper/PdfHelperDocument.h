#pragma once

#include "core/FileDescriptor.h"
#include "pdfengine/PdfEngineDocument.h"
#include "pdfengine/helper/PdfHelperCalls.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QSizeF>
#include <memory>
#include <optional>

class PdfEngineHelper;
class PdfEngineHelpers;

// A document whose engine runs in a page helper (PdfEngineHelpers): each call is forwarded to the
// document's helper and its answer checked there (PdfEngineHelper), one call at a time, each held to the
// call limit. When a call's helper dies, is killed at the limit, or answers with damage, the call answers
// nothing and its page is failed (pageFailed): never asked of the engine again. The next call gets a
// fresh helper, which opens the document again (it must find the same pages). The document's file is
// handed to the helper as a descriptor of its own (bytes in memory as a memory file), never copied.
// Its end kills its helper.
class PdfHelperDocument final : public PdfEngineDocument {
public:
    explicit PdfHelperDocument(std::shared_ptr<PdfEngineHelpers> helpers);
    ~PdfHelperDocument() override;

    // Takes a helper and sends it the document, whose answer load() waits for (held to the call limit
    // from then on).
    void beginLoad(QIODevice* device) override;
    PdfEngineLoad load(QIODevice* device) override;
    int pageCount() const override { return m_pageCount; }
    QSizeF pagePointSize(int page) const override;
    QImage render(int page, QSize imageSize, QSize scaledSize, QRect clip) override;
    PdfEngineSelection allText(int page) override;
    PdfEngineSelection selectionAtIndex(int page, int start, int count) override;
    PdfEngineSelection selection(int page, QPointF start, QPointF end) override;
    void moveToThread(QThread*) override {}
    std::unique_ptr<PdfEngineSearch> makeSearch() override;
    bool pageFailed(int page) const override;
    void interrupt() override;

    // The hits of a search on one page, as PdfEngineSearch::resultsOnPage gives them.
    QList<QList<QRectF>> find(int page, const QString& needle);
    // The helper's process, while there is one, the one opening it included (for tests).
    pid_t helperPid() const;

private:
    struct Answer {
        PdfHelperCalls::Answer answer;
        QImage image;
    };
    // The call's answer; nothing when its page failed before, fails now (it is then failed: its helper
    // failed, or the engine drew nothing) or the call was interrupted. A call of no page (page < 0) fails
    // no page. When the document does not open again in a fresh helper, every page is failed.
    std::optional<Answer> ask(const PdfHelperCalls::Call& call);
    // The document's helper, with the document open in it: the one it has, or a fresh one.
    std::shared_ptr<PdfEngineHelper> openedHelper();
    // Opens the document in a taken helper: its answer, or nothing when the helper failed on it.
    // `sent`: the number of the Open already sent to it (beginLoad), else it is sent now.
    std::optional<PdfHelperCalls::Answer> open(const std::shared_ptr<PdfEngineHelper>& helper, bool* timedOut,
                                               std::optional<quint32> sent = std::nullopt);
    PdfEngineSelection selectionOf(const PdfHelperCalls::Call& call);

    std::shared_ptr<PdfEngineHelpers> m_helpers;
    FileDescriptor m_file;
    int m_pageCount = 0;
    QSizeF m_firstPageSize;
    QMutex m_calling; // one call at a time
    // Guards what follows: short, never held over a call.
    mutable QMutex m_state;
    mutable std::optional<QList<QSizeF>> m_sizes;
    std::shared_ptr<PdfEngineHelper> m_helper;
    // The helper beginLoad sent the document to, and that call's number, until load() takes its answer
    // (under m_state, for helperPid).
    std::shared_ptr<PdfEngineHelper> m_opening;
    quint32 m_openingCall = 0;
    QSet<int> m_failed;
    bool m_broken = false; // it did not open again: every page failed
    bool m_inCall = false;
    bool m_interrupted = false;
};
