#pragma once

#include "assistant/AskController.h"
#include "core/BackendContext.h"

#include <QDialog>
#include <QHash>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class AskControllerCache;
class AskInputField;
class AskMessageRow;
class ContentUnavailableView;
class FlatButton;
class QLabel;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The AI assistant sheet of a project: its chat, "Grill me", the case actions when the project is
// linked to a case, and the question field. Everything shown comes from the project's controller,
// which outlives the sheet: closing it stops nothing, and reopening shows the same chat.
//
// The reading pane opens it with open() (see the constructor) and gives onOpenSource, which should
// close the sheet and open the cited document at the page (AskSourceTarget finds both).
class AskCaseView : public QDialog {
    Q_OBJECT

public:
    using OpenSource = std::function<void(const QString& name, int page)>;

    // Takes the space's controller from the cache (which refreshes its context and case number).
    AskCaseView(AskControllerCache& cache, const BackendContext& context, const QUuid& spaceId,
                const std::optional<QString>& cnr, const QString& caseTitle, OpenSource onOpenSource,
                QWidget* parent = nullptr);
    AskCaseView(std::shared_ptr<AskController> controller, const QString& caseTitle, OpenSource onOpenSource,
                QWidget* parent = nullptr);

    const std::shared_ptr<AskController>& controller() const { return m_controller; }

    // Sends the trimmed question unless it is empty or an operation runs; empties the field.
    void send();

    // For tests and screenshots.
    AskInputField* inputField() const { return m_input; }
    QToolButton* sendButton() const { return m_send; }
    QToolButton* clearButton() const { return m_clear; }
    // The failure of the last question, with "Try again", above the input while there is one.
    QWidget* failureRow() const { return m_failureRow; }
    QLabel* failureLabel() const { return m_failureText; }
    FlatButton* retryButton() const { return m_retry; }
    FlatButton* grillButton() const { return m_grill; }
    QList<FlatButton*> actionChips() const { return m_chips; }
    QList<AskMessageRow*> rows() const;
    QScrollArea* messageArea() const { return m_scroll; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintSend();
    void updateFailure();
    void rebuildMessages();
    void updateMessage(const QUuid& id);
    void updateRunning();
    void updateControls();
    void updateChips();
    void followLastMessage();

    std::shared_ptr<AskController> m_controller;
    OpenSource m_onOpenSource;
    QToolButton* m_clear;
    QWidget* m_failureRow;
    QLabel* m_failureText;
    FlatButton* m_retry;
    FlatButton* m_grill;
    QList<FlatButton*> m_chips;
    QHBoxLayout* m_chipRow;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    ContentUnavailableView* m_empty;
    QHash<QUuid, AskMessageRow*> m_rows;
    AskInputField* m_input;
    QToolButton* m_send = nullptr;
    std::optional<QString> m_lastText;
};
