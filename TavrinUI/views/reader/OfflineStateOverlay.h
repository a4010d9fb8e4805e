#pragma once

#include "reader/ReaderOfflineState.h"

#include <QWidget>

class ActivitySpinner;
class FlatButton;
class QLabel;
class QStackedLayout;
class ToneLabel;

// What lies over the PDF area while its document is being got: nothing (the overlay hides), a small
// "Saving for offline use…" card in the middle while the offline copy downloads, or a full
// "Not available offline" view with "Try again" when the download failed ("Can't reach the server"
// when no server answered).
class OfflineStateOverlay : public QWidget {
    Q_OBJECT

public:
    explicit OfflineStateOverlay(QWidget* parent = nullptr);

    void setState(ReaderOfflineState state, bool unreachable = false);
    ReaderOfflineState state() const { return m_state; }
    FlatButton* retryButton() const { return m_retry; }
    QString title() const;
    QString description() const;

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReaderOfflineState m_state = ReaderOfflineState::Ready;
    QStackedLayout* m_stack;
    QWidget* m_card;
    QWidget* m_unavailable;
    ToneLabel* m_title;
    ToneLabel* m_description;
    FlatButton* m_retry;
};
