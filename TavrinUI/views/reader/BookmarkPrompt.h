#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Bookmark page N": a name for the current page, filled with the default "Page N", and "Add" or
// "Cancel". Add emits the name as typed; whoever stores it trims it.
class BookmarkPrompt : public QDialog {
    Q_OBJECT

public:
    BookmarkPrompt(int pageIndex, const QString& title, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }

Q_SIGNALS:
    void added(const QString& title);

private:
    QLineEdit* m_field;
    QPushButton* m_add;
};
