#pragma once

#include <QWidget>

// What the window shows until the authentication client has said whether anybody is signed in:
// the pictogram, "Tavrin" and a spinner, centred.
class LaunchSplash : public QWidget {
    Q_OBJECT

public:
    explicit LaunchSplash(QWidget* parent = nullptr);
};
