#pragma once

#include "account/DeleteAccountController.h"
#include "core/BackendContext.h"

#include <QDialog>
#include <functional>
#include <optional>

class ActivitySpinner;
class FlatButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ToneLabel;

// The account deletion sheet: a warning, what will be deleted (fetched when the sheet opens), a
// field to type DELETE, the failure of the last attempt, and the destructive button. While a
// deletion runs the sheet cannot be closed (Cancel, Escape and the window's close button do
// nothing). Once the backend has accepted, the sheet closes and then runs onDeleted.
// Each presentation is a new sheet.
class DeleteAccountView : public QDialog {
    Q_OBJECT

public:
    using Summary = DeleteAccountSummary;

    DeleteAccountView(std::optional<BackendContext> backend, std::function<void()> onDeleted,
                      QWidget* parent = nullptr);

    DeleteAccountController* controller() const { return m_controller; }

    QPushButton* cancelButton() const { return m_cancel; }
    QLineEdit* confirmationField() const { return m_typed; }
    FlatButton* deleteButton() const { return m_delete; }
    // The texts currently shown in the summary section, top to bottom.
    QStringList summaryTexts() const;
    // The failure shown, empty when none.
    QString shownError() const;

    // Starts the summary request (done once, when the sheet is first shown).
    void startLoadingSummary();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refreshSummary();
    void refreshState();
    void onAccepted();

    DeleteAccountController* m_controller;
    std::function<void()> m_onDeleted;
    bool m_summaryStarted = false;
    QPushButton* m_cancel;
    QWidget* m_summarySection;
    QVBoxLayout* m_summaryLayout;
    QLineEdit* m_typed;
    QWidget* m_errorSection;
    ToneLabel* m_error;
    FlatButton* m_delete;
    ActivitySpinner* m_deleteSpinner;
};
