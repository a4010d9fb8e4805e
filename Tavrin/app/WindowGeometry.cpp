#include "WindowGeometry.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace {
constexpr auto kKey = "windowGeometry";
} // namespace

WindowGeometry::WindowGeometry(QWidget* window, QSettings* settings)
    : QObject(window), m_window(window), m_own(settings ? nullptr : std::make_unique<QSettings>()),
      m_settings(settings ? settings : m_own.get()) {
    window->installEventFilter(this);
}

WindowGeometry::~WindowGeometry() = default;

bool WindowGeometry::restore() {
    const QByteArray stored = m_settings->value(QLatin1String(kKey)).toByteArray();
    return !stored.isEmpty() && m_window->restoreGeometry(stored);
}

void WindowGeometry::save() {
    m_settings->setValue(QLatin1String(kKey), m_window->saveGeometry());
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close)
        save();
    return QObject::eventFilter(watched, event);
}
