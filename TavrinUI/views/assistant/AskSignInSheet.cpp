/*
 * Builds a stateless dialog that asks the user to sign in before the assistant can be used; its
 * one action, Done, accepts and closes it.
 */
#include "AskSignInSheet.h"

#include "widgets/ContentUnavailableView.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

AskSignInSheet::AskSignInSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ask"));
    resize(480, 360); // the medium height of a sheet
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox(this);
    // AcceptRole routes the button to accepted(), which closes the dialog through accept().
    buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Stretch 1 gives the message all the height below the button row.
    layout->addWidget(
        new ContentUnavailableView(
            QStringLiteral("sparkles"), QStringLiteral("Sign in to use AI"),
            QStringLiteral("The AI answers from this project's uploaded documents (and its linked case). "
                           "Sign in so they can be processed."),
            this),
        1);
}
