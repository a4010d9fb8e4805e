#include "BriefPanelDrag.h"

#include "BriefPanelGeometry.h"
#include "FiniteSetting.h"
#include "core/Settings.h"

BriefPanelDrag::BriefPanelDrag(std::shared_ptr<Settings> settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {
    const Settings& s = *m_settings;
    m_storedOffset = QPointF(finiteSetting(s, QLatin1String(kOffsetXKey), 0),
                             finiteSetting(s, QLatin1String(kOffsetYKey), 0));
    m_storedSize =
        QSizeF(finiteSetting(s, QLatin1String(kWidthKey), BriefPanelGeometry::kDefaultSize.width()),
               finiteSetting(s, QLatin1String(kHeightKey), BriefPanelGeometry::kDefaultSize.height()));
}

void BriefPanelDrag::moveChanged(QPointF translation) {
    if (!m_dragStart)
        m_dragStart = m_storedOffset;
    m_liveOffset = *m_dragStart + translation;
    Q_EMIT changed();
}

void BriefPanelDrag::moveEnded() {
    if (m_liveOffset) {
        m_storedOffset = *m_liveOffset;
        m_settings->setValue(QLatin1String(kOffsetXKey), m_storedOffset.x());
        m_settings->setValue(QLatin1String(kOffsetYKey), m_storedOffset.y());
    }
    m_dragStart.reset();
    m_liveOffset.reset();
    Q_EMIT changed();
}

void BriefPanelDrag::resizeChanged(QPointF translation, qreal maxWidth, qreal maxHeight) {
    if (!m_resizeStart)
        m_resizeStart = currentSize();
    m_liveSize = BriefPanelGeometry::resized(*m_resizeStart, translation, maxWidth, maxHeight);
    Q_EMIT changed();
}

void BriefPanelDrag::resizeEnded() {
    if (m_liveSize) {
        m_storedSize = *m_liveSize;
        m_settings->setValue(QLatin1String(kWidthKey), m_storedSize.width());
        m_settings->setValue(QLatin1String(kHeightKey), m_storedSize.height());
    }
    m_resizeStart.reset();
    m_liveSize.reset();
    Q_EMIT changed();
}
