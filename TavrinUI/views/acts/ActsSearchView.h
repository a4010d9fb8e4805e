#pragma once

#include "acts/ActsController.h"
#include "acts/ActsScreenState.h"

#include <QWidget>
#include <memory>

class ActsReaderPane;
class ActsResultsPane;
class FlatButton;
class QLineEdit;
class QToolButton;
class SegmentedPicker;
class ToneLabel;

// The statute screen, a full-window mode: a header bar (back, the search field, the scope picker,
// "Search") over the search side (major Acts and suggestions, or the hits) and the reader side
// (the open Act), with a toast at the bottom that confirms copies and saves.
//
// The main window hosts it through ActsHost, which shows the sign-in notice when there is no backend
// context. Deleting the screen discards its state; requests still running finish quietly.
class ActsSearchView : public QWidget {
    Q_OBJECT

public:
    ActsSearchView(std::shared_ptr<ActsController> controller, ActsScreenOptions options,
                   QWidget* parent = nullptr);

    ActsScreenState& state() const { return *m_state; }
    ActsController& controller() const { return m_state->controller(); }
    ActsResultsPane& resultsPane() const { return *m_results; }
    ActsReaderPane& readerPane() const { return *m_reader; }
    QLineEdit& searchField() const { return *m_field; }
    FlatButton& searchButton() const { return *m_search; }
    QToolButton& backButton() const { return *m_back; }
    SegmentedPicker& scopePicker() const { return *m_scopes; }
    QString toastText() const; // empty while no toast shows
    int searchSideWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshHeader();
    void refreshToast();
    void placeToast();

    ActsScreenState* m_state;
    QToolButton* m_back;
    QLineEdit* m_field;
    SegmentedPicker* m_scopes;
    FlatButton* m_search;
    ActsResultsPane* m_results;
    ActsReaderPane* m_reader;
    QWidget* m_searchSide;
    ToneLabel* m_toast;
};
