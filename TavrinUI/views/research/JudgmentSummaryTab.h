#pragma once

#include "sync/api/CaseCard.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

// The Summary tab: the headnote box, the summary's paragraphs under a SUMMARY label, or the notice
// that the record has neither. Built anew for each record.
class JudgmentSummaryTab : public QScrollArea {
    Q_OBJECT

public:
    explicit JudgmentSummaryTab(QWidget* parent = nullptr);

    void setDetail(const JudgmentDetail& detail);

    // What is on show, for tests.
    bool showsHeadnote() const { return m_headnote != nullptr; }
    bool showsSummary() const { return m_summaryShown; }
    bool showsNotice() const { return m_notice != nullptr; }
    // The rich text of each summary paragraph, in order.
    QStringList paragraphHtml() const;

private:
    void clear();

    QWidget* m_column;
    QVBoxLayout* m_layout;
    QWidget* m_headnote = nullptr;
    QWidget* m_notice = nullptr;
    bool m_summaryShown = false;
    QList<QLabel*> m_paragraphs;
};
