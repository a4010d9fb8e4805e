#include "CasePickerState.h"

#include "core/PropertyUpdate.h"

void CasePickerState::setShowCasePicker(bool show) {
    updateProperty(this, m_shown, show, &CasePickerState::showCasePickerChanged);
}

void CasePickerState::setAvailableCases(const QList<RemoteCase>& cases) {
    updateProperty(this, m_cases, cases, &CasePickerState::availableCasesChanged);
}

void CasePickerState::setCasesLoading(bool loading) {
    updateProperty(this, m_loading, loading, &CasePickerState::casesLoadingChanged);
}
