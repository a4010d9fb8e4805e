#pragma once

#include <QDialog>
#include <QStringList>

class FlowChips;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that names a link: a field starting from the current label, the preset relations as
// chips that replace the field's text, "Save label" and "Skip" (no label yet) or "Cancel". Saving
// hands over the trimmed label, never an empty one, and then closes the sheet.
class LinkLabelSheet : public QDialog {
    Q_OBJECT

public:
    LinkLabelSheet(const QString& initial, QStringList presets, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QPushButton* closeButton() const { return m_close; }
    QLineEdit* field() const { return m_field; }
    FlowChips* chips() const { return m_chips; }
    QPushButton* saveButton() const { return m_save; }

    // The save step of the button and of Return: a blank label does nothing.
    void save();

Q_SIGNALS:
    void saved(const QString& label);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshSaveButton();

    QLabel* m_title;
    QPushButton* m_close;
    QLineEdit* m_field;
    FlowChips* m_chips;
    QPushButton* m_save;
};
