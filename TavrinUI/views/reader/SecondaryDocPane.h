#pragma once

#include "reader/SecondaryDocModel.h"

#include <QWidget>
#include <memory>

class ContentUnavailableView;
class ElidingLabel;
class PDFKitView;
class QNetworkAccessManager;
class QToolButton;

// The read-only view of the document beside the open one: a header with its title, "swap" (absent
// when both panes show the same document) and "close", over the document's pages with the markup
// the workspace held when it loaded. The PDF view gets no selection-menu handler, no drawing, no
// tracked passages and reports nothing back, so nothing here writes to the workspace. A failed
// download shows "Not available offline" over the empty view. Swap and close are the window's:
// the buttons ask for them (swapRequested, closeRequested).
class SecondaryDocPane : public QWidget {
    Q_OBJECT

public:
    explicit SecondaryDocPane(std::unique_ptr<SecondaryDocModel> model,
                              QNetworkAccessManager* network = nullptr,
                              std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);
    ~SecondaryDocPane() override;

    SecondaryDocModel& model() { return *m_model; }
    PDFKitView* pdfKitView() const { return m_pdf; }
    ElidingLabel* titleLabel() const { return m_title; }
    QToolButton* swapButton() const { return m_swap; }
    QToolButton* closeButton() const { return m_close; }
    ContentUnavailableView* notice() const { return m_notice; }

Q_SIGNALS:
    void swapRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();

    std::unique_ptr<SecondaryDocModel> m_model;
    QWidget* m_header;
    ElidingLabel* m_title;
    QToolButton* m_swap;
    QToolButton* m_close;
    PDFKitView* m_pdf;
    ContentUnavailableView* m_notice;
};
