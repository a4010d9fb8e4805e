#pragma once

#include <QDialog>

// What the reading pane shows in place of the assistant without a backend context.
class AskSignInSheet : public QDialog {
    Q_OBJECT

public:
    explicit AskSignInSheet(QWidget* parent = nullptr);
};
