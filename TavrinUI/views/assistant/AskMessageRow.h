#pragma once

#include "assistant/AskMessage.h"

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

// One message of the chat: a rounded bubble, questions at the trailing edge as typed, answers at
// the leading edge as styled text with their source chips. An empty answer shows the working
// indicator only while its operation runs, and a placeholder otherwise.
class AskMessageRow : public QWidget {
    Q_OBJECT

public:
    using OpenSource = std::function<void(const QString& name, int page)>;

    AskMessageRow(const AskMessage& message, bool running, OpenSource onOpenSource,
                  QWidget* parent = nullptr);

    const QUuid& messageId() const { return m_message.id; }
    void update(const AskMessage& message, bool running);

    // The answer's text as the bubble shows it (rich text for answers).
    QString shownText() const;
    bool showsSpinner() const;

    static constexpr auto kEmptyAnswer = "No answer text.";

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    AskMessage m_message;
    bool m_running = false;
    OpenSource m_onOpenSource;
    QWidget* m_bubble;
    QVBoxLayout* m_content;
    QLabel* m_text = nullptr;
    QWidget* m_spinner = nullptr;
};
