#pragma once

#include <QString>
#include <QUuid>

class AlertDialog;
class NotesPanelModel;
class QWidget;

// Opens the alert that asks before a card goes ("Delete", "Cancel"); "Delete" deletes the card
// through the panel, if the panel is still there. The alert deletes itself when closed.
AlertDialog* confirmCardDeletion(const QString& title, NotesPanelModel& panel, QUuid cardId, QWidget* window);
