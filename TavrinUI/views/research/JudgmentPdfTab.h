#pragma once

#include "research/ResearchController.h"

#include <QWidget>
#include <memory>

class ContentUnavailableView;
class PDFKitView;
class QStackedLayout;
class ToneLabel;

// The Judgment tab: asks the controller for the PDF's location when it is on show with none (once
// per pick: the controller refuses more), shows the fetch's progress or failure, then the document
// read-only, under a notice when the backend rendered it from the judgment's text.
class JudgmentPdfTab : public QWidget {
    Q_OBJECT

public:
    enum class Showing { Fetching, Failed, Trigger, Document };

    JudgmentPdfTab(std::shared_ptr<ResearchController> controller, QWidget* parent = nullptr);

    Showing showing() const { return m_showing; }
    bool showsRenderedNotice() const;
    PDFKitView* pdfView() const { return m_pdf; }
    ContentUnavailableView* failurePanel() const { return m_failure; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void askIfShown();

    std::shared_ptr<ResearchController> m_controller;
    QStackedLayout* m_stack;
    QWidget* m_fetching;
    ContentUnavailableView* m_failure;
    QWidget* m_trigger;
    QWidget* m_document;
    QWidget* m_notice;
    PDFKitView* m_pdf;
    Showing m_showing = Showing::Trigger;
};
