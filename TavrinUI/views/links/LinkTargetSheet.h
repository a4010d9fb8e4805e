#pragma once

#include "library/LibraryDocument.h"

#include <QDialog>
#include <QList>
#include <QUuid>
#include <optional>

class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

// The sheet in which the user chooses where a selected passage links to: a passage in this
// document, or, after picking another document, that whole document or a passage in it. Each
// choice emits exactly one signal and then closes the sheet; "Cancel" only closes it.
class LinkTargetSheet : public QDialog {
    Q_OBJECT

public:
    LinkTargetSheet(QList<LibraryDocument> documents, QUuid currentDocumentId, QWidget* parent = nullptr);

    // The documents offered as another document: every one but the open document, in order.
    const QList<LibraryDocument>& otherDocuments() const { return m_others; }
    const std::optional<LibraryDocument>& chosen() const { return m_chosen; }
    QListWidget* firstPage() const { return m_firstPage; }
    QListWidget* secondPage() const { return m_secondPage; }
    QLabel* title() const { return m_title; }
    QToolButton* backButton() const { return m_back; }

    // The rows' actions, as a click on them runs them.
    void chooseThisDocument();
    void chooseOtherDocument(int index);
    void chooseWholeDocument();
    void chooseTextIn();
    void goBack();

Q_SIGNALS:
    void pickThisDocument();
    void pickWholeDocument(const LibraryDocument& document);
    void pickTextIn(const LibraryDocument& document);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage();
    void elideTitle();

    QList<LibraryDocument> m_others;
    std::optional<LibraryDocument> m_chosen;
    QToolButton* m_back;
    QLabel* m_title;
    QStackedWidget* m_pages;
    QListWidget* m_firstPage;
    QListWidget* m_secondPage;
};
