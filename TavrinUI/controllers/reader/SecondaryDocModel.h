#pragma once

#include "ReaderDetailModel.h"
#include "common/PendingNav.h"
#include "library/LibraryDocument.h"
#include "pdf/AnchorNavTarget.h"
#include "pdf/AnnotationStore.h"
#include "pdf/DocumentSource.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class WorkspaceController;

// The state of the read-only view of the document shown beside the open one: its own annotation
// store (never the open pane's), filled once from the project's workspace when it loads, its PDF
// source, whether the download failed, and the last scroll request. It never writes to the
// workspace; later changes of the workspace show in the next pane made for the document.
//
// Navigation: after the load (and 0.45 s) and at once for every later token, the view moves to the
// request's passage, but only when the request names this document; a passage without usable
// rectangles moves to its page as a whole.
class SecondaryDocModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPendingPassageDelay{450};

    SecondaryDocModel(LibraryDocument document, std::shared_ptr<WorkspaceController> workspace,
                      std::optional<PendingNav> pendingNav, bool isSecondViewOfActive,
                      ReaderDetailModel::Environment environment, QObject* parent = nullptr);
    ~SecondaryDocModel() override;

    // Starts the load, once.
    void start();

    const LibraryDocument& document() const { return m_document; }
    bool isSecondViewOfActive() const { return m_isSecondViewOfActive; }
    // The header's title: the document's title, and " — second view" when both panes show it.
    QString title() const;
    AnnotationStore& store() { return m_store; }
    const std::optional<DocumentSource>& pdfSource() const { return m_pdfSource; }
    bool unavailable() const { return m_unavailable; }
    const std::optional<AnchorNavTarget>& navTarget() const { return m_navTarget; }
    bool isLoaded() const { return m_loaded; }
    const PageTextSupply& pdfText() const { return m_environment.pdfText; }

    // The window's latest request for the document beside; a new token acts at once.
    void setPendingNav(std::optional<PendingNav> nav);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> load(QPointer<SecondaryDocModel> self);
    void applyPendingNav();

    LibraryDocument m_document;
    std::shared_ptr<WorkspaceController> m_workspace;
    std::optional<PendingNav> m_pendingNav;
    bool m_isSecondViewOfActive;
    ReaderDetailModel::Environment m_environment;
    AnnotationStore m_store;
    std::optional<DocumentSource> m_pdfSource;
    bool m_unavailable = false;
    std::optional<AnchorNavTarget> m_navTarget;
    bool m_started = false;
    bool m_loaded = false;
};
