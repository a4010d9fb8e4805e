#include "WindowGeometry.h"

#include "core/Settings.h"

#include <QEvent>
#include <QWidget>

namespace {
constexpr auto kKey = "windowGeometry";
} // namespace

WindowGeometry::WindowGeometry(QWidget* window, Settings* settings)
    : QObject(window), m_window(window), m_own(settings ? nullptr : std::make_unique<Settings>()),
      m_settings(settings ? settings : m_own.get()) {
    window->installEventFilter(this);
}

WindowGeometry::~WindowGeometry() = default;

bool WindowGeometry::restore() {
    const QByteArray stored = m_settings->value(QLatin1String(kKey)).toByteArray();
    return !stored.isEmpty() && m_window->restoreGeometry(stored);
}

void WindowGeometry::save() {
    const QByteArray geometry = m_window->saveGeometry();
    // Where the next start would place the window anyway, the settings are left alone: writing them
    // costs the program's end a synchronised write of the settings file and of its lock.
    const QVariant stored = m_settings->value(QLatin1String(kKey));
    if (stored.isValid() ? stored.toByteArray() == geometry : geometry == m_shownGeometry)
        return;
    m_settings->setValue(QLatin1String(kKey), geometry);
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event) {
    // Taken at the first paint, once the window system has placed the window.
    if (watched == m_window && event->type() == QEvent::Paint && m_shownGeometry.isEmpty())
        m_shownGeometry = m_window->saveGeometry();
    if (watched == m_window && event->type() == QEvent::Close)
        save();
    return QObject::eventFilter(watched, event);
}
