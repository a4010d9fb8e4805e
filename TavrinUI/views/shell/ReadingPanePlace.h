#pragma once

#include "library/LibraryDocument.h"
#include "library/LibraryProject.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class ContentUnavailableView;
class QStackedLayout;
class ReaderModel;
class ReaderShellState;

// The third column: the reading pane of the selected document of the selected project, or
// "Select a document" when there is none (no project, a project no longer in the library, no
// document, or a document that is not in that project). The factory is asked for a pane whenever
// another document becomes the selected one, and may give the pane shown the new document rather
// than build one; a pane it replaces is dropped, as is the pane when no document is selected or
// the document leaves its project. Changes of the library in between keep it.
class ReadingPanePlace : public QWidget {
    Q_OBJECT

public:
    // The reading pane for one document of a project: `shown` (the pane shown now, if any) when it
    // took the document, else a new pane; the place owns what it returns.
    using Factory = std::function<QWidget*(const LibraryProject&, const LibraryDocument&, QWidget* shown)>;

    explicit ReadingPanePlace(ReaderShellState* state, QWidget* parent = nullptr);

    // Until a factory is set the place shows the selected document's title only.
    void setFactory(Factory factory);

    QWidget* pane() const { return m_pane; }
    const std::optional<QUuid>& paneDocument() const { return m_paneDocument; }
    ContentUnavailableView* placeholder() const { return m_placeholder; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void dropPane();
    void giveFocus(QWidget* pane);

    QPointer<ReaderShellState> m_state;
    QPointer<ReaderModel> m_model;
    Factory m_factory;
    QStackedLayout* m_stack;
    ContentUnavailableView* m_placeholder;
    QPointer<QWidget> m_pane;
    std::optional<QUuid> m_paneDocument;
};
