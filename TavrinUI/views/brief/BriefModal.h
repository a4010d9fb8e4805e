#pragma once

#include "BriefEditorView.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BriefTextController;
class FlatButton;
class QLabel;
class Settings;
class QToolButton;

// The brief's window content: a header row with bold, numbered paragraph, smaller and larger text,
// the title "Brief" over the name of the project whose brief it is, and "Done", and the editor
// under it. It owns the text controller and the stored
// text size ("briefFontSize"); it neither saves the brief nor closes anything: changes leave
// through onChange and "Done" only calls onDone.
class BriefModal final : public QWidget {
    Q_OBJECT

public:
    BriefModal(std::optional<QByteArray> initialRTF, BriefEditorView::ScrollBinding scrollY,
               BriefEditorView::ChangeHandler onChange, std::function<void()> onDone,
               std::shared_ptr<Settings> settings, QWidget* parent = nullptr);
    ~BriefModal() override;

    // The size buttons: the stored size plus delta, held within 14 to 48; stored and applied to the
    // whole text unless it equals the stored size.
    void adjustFontSize(double delta);
    double fontSize() const;

    // The project's name under the title (elided to the header's middle; none: the line is hidden).
    void setProjectName(const QString& name);
    QLabel* projectLabel() const { return m_project; }

    BriefTextController* controller() const { return m_controller; }
    BriefEditorView* editor() const { return m_editor; }
    QToolButton* boldButton() const { return m_bold; }
    QToolButton* numberButton() const { return m_number; }
    QToolButton* smallerButton() const { return m_smaller; }
    QToolButton* largerButton() const { return m_larger; }
    FlatButton* doneButton() const { return m_done; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* symbolButton(const QString& systemImage, const QString& label);
    void updateSizeButtons();
    void applyColors();
    void elideProjectName();

    std::shared_ptr<Settings> m_settings;
    BriefTextController* m_controller;
    BriefEditorView* m_editor = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_number = nullptr;
    QToolButton* m_smaller = nullptr;
    QToolButton* m_larger = nullptr;
    FlatButton* m_done = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_project = nullptr;
    QString m_projectName;
    QWidget* m_divider = nullptr;
    QWidget* m_separator = nullptr;
};
