#include "CardDeletion.h"

#include "notes/NotesPanelModel.h"
#include "widgets/AlertDialog.h"

#include <QPointer>

AlertDialog* confirmCardDeletion(const QString& title, NotesPanelModel& panel, QUuid cardId,
                                 QWidget* window) {
    QPointer<NotesPanelModel> weakPanel(&panel);
    auto* alert = new AlertDialog(title, QString(),
                                  {{QStringLiteral("Delete"), AlertDialog::Role::Destructive,
                                    [weakPanel, cardId] {
                                        if (weakPanel)
                                            weakPanel->deleteCard(cardId);
                                    }},
                                   {QStringLiteral("Cancel"), AlertDialog::Role::Cancel, {}}},
                                  window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return alert;
}
