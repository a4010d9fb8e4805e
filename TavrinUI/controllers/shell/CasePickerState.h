#pragma once

#include "sync/api/RemoteCase.h"

#include <QList>
#include <QObject>

// The case picker sheet: whether it is shown, the account's cases it lists and whether they are
// still loading. ReaderShellState opens it and links the chosen case. GUI thread only.
class CasePickerState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool showCasePicker() const { return m_shown; }
    const QList<RemoteCase>& availableCases() const { return m_cases; }
    bool casesLoading() const { return m_loading; }

    void setShowCasePicker(bool show);
    void setAvailableCases(const QList<RemoteCase>& cases);
    void setCasesLoading(bool loading);

Q_SIGNALS:
    void showCasePickerChanged();
    void availableCasesChanged();
    void casesLoadingChanged();

private:
    bool m_shown = false;
    QList<RemoteCase> m_cases;
    bool m_loading = false;
};
