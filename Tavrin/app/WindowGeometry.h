#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

class Settings;
class QWidget;

// Keeps the program window's size, position and maximized state ("windowGeometry") from one run to
// the next: restore() before the window is first shown, and the window's close saves it unless the
// next start would give that place anyway (it is the stored one, or with none stored, the one the
// window was first shown at). A stored place that no screen shows any more is moved onto a screen by
// Qt's own rules.
class WindowGeometry : public QObject {
    Q_OBJECT

public:
    // `settings` null: the program's settings.
    WindowGeometry(QWidget* window, Settings* settings);
    ~WindowGeometry() override;

    // False when nothing usable was stored (the window keeps its size).
    bool restore();
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::unique_ptr<Settings> m_own;
    Settings* m_settings;
    QByteArray m_shownGeometry; // at the window's first paint
};
