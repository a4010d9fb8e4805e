/*
 * Drives the read-only view beside the open document. start runs the load coroutine once: it
 * resolves the PDF source, fills the annotation store from the workspace, then applies the latest
 * scroll request after a pause. setPendingNav applies any later request at once. changed is
 * emitted after the source is known, after the store is filled and on each navigation.
 */
#include "SecondaryDocModel.h"

#include "PdfSourceRules.h"
#include "workspace/AnnotationMapping.h"
#include "workspace/WorkspaceController.h"

SecondaryDocModel::SecondaryDocModel(LibraryDocument document, std::shared_ptr<WorkspaceController> workspace,
                                     std::optional<PendingNav> pendingNav, bool isSecondViewOfActive,
                                     ReaderDetailModel::Environment environment, QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_workspace(std::move(workspace)),
      m_pendingNav(std::move(pendingNav)), m_isSecondViewOfActive(isSecondViewOfActive),
      m_environment(std::move(environment)) {
    // load sleeps on this clock before navigating, so a null clock falls back to the system clock.
    if (!m_environment.clock)
        m_environment.clock = Clock::system();
}

SecondaryDocModel::~SecondaryDocModel() = default;

QString SecondaryDocModel::title() const {
    return m_isSecondViewOfActive ? m_document.title + QStringLiteral(" — second view") : m_document.title;
}

void SecondaryDocModel::start() {
    if (m_started)
        return;
    m_started = true;
    load(this);
}

void SecondaryDocModel::setPendingNav(std::optional<PendingNav> nav) {
    // Only a new token acts: repeating the same request, or clearing it with nullopt, just stores
    // it without moving the view.
    const bool newToken = nav && (!m_pendingNav || nav->token != m_pendingNav->token);
    m_pendingNav = std::move(nav);
    if (newToken)
        applyPendingNav();
}

void SecondaryDocModel::applyPendingNav() {
    // A request that names another document is kept but moves nothing here.
    if (!m_pendingNav || m_pendingNav->documentId != m_document.id)
        return;
    // A fresh id makes each application a distinct target, so repeating a request moves the view
    // back to the passage.
    m_navTarget = AnchorNavTarget{.id = QUuid::createUuid(),
                                  .pageIndex = m_pendingNav->anchor.pageIndex,
                                  .rect = boundingRect(m_pendingNav->anchor.quads)};
    Q_EMIT changed();
}

QCoro::Task<> SecondaryDocModel::load(QPointer<SecondaryDocModel> self) {
    // The same order of rules as the open pane; a failed download only marks the pane unavailable.
    const auto decision = PdfSourceRules::decide(self->m_document, false, self->m_environment.cache,
                                                 self->m_environment.localFiles);
    if (!decision.downloadFileId) {
        self->m_pdfSource = decision.source;
    } else if (QNetworkAccessManager* network = self->m_environment.network) {
        // Copied out of the model, so that the cache the download runs on does not depend on the
        // model staying alive across the await.
        const DocumentCache cache = self->m_environment.cache;
        const auto copy = co_await cache.download(*decision.downloadFileId, decision.downloadURL, *network);
        // self is a QPointer, and the model may be destroyed while suspended, so each resume
        // checks it before touching members.
        if (!self)
            co_return;
        if (copy)
            self->m_pdfSource = DocumentSource::local(copy.value());
        else
            self->m_unavailable = true;
    } else {
        self->m_unavailable = true;
    }
    Q_EMIT self->changed();

    // What the workspace holds for the document now; read once.
    std::shared_ptr<WorkspaceController> workspace = self->m_workspace;
    const QUuid documentId = self->m_document.id;
    if (workspace) {
        const QList<ReaderAnnotation> annotations = co_await workspace->documentAnnotations(documentId);
        if (!self)
            co_return;
        self->m_store.setAnnotations(annotations);
        const QHash<qint64, QByteArray> ink = co_await workspace->documentInk(documentId);
        if (!self)
            co_return;
        // The workspace returns ink in a QHash while the store takes a QMap, so the pairs are
        // copied across, ordered by page index.
        QMap<qint64, QByteArray> byPage;
        for (auto it = ink.cbegin(); it != ink.cend(); ++it)
            byPage.insert(it.key(), it.value());
        self->m_store.setInk(byPage);
    }
    self->m_loaded = true;
    Q_EMIT self->changed();

    // The latest request, after the pause that lets the pages lay out.
    if (!self->m_pendingNav)
        co_return;
    std::shared_ptr<Clock> clock = self->m_environment.clock;
    // Held in a local shared_ptr so that the clock outlives the sleep even if the model is
    // destroyed meanwhile.
    co_await clock->sleep(kPendingPassageDelay);
    if (!self)
        co_return;
    self->applyPendingNav();
}
