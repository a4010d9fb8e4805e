#include "icons/IconWarmUp.h"

#include "icons/SystemIcons.h"

#include <QImageReader>
#include <QThreadPool>
#include <QTimer>

IconWarmUp::IconWarmUp(QList<Shape> shapes, qreal devicePixelRatio, QObject* parent)
    : QObject(parent), m_shapes(std::move(shapes)), m_ratio(devicePixelRatio) {}

void IconWarmUp::start() {
    if (m_started)
        return;
    m_started = true;
    loadImageFormatsInBackground();
    QTimer::singleShot(0, this, &IconWarmUp::prepareNext);
}

void IconWarmUp::loadImageFormatsInBackground() {
    // Listing the formats makes Qt load and instantiate every image-format plugin.
    QThreadPool::globalInstance()->start([] { (void)QImageReader::supportedImageFormats(); });
}

void IconWarmUp::prepareNext() {
    if (m_next >= m_shapes.size()) {
        Q_EMIT finished();
        return;
    }
    const Shape& shape = m_shapes.at(m_next++);
    SystemIcons::prepare(shape.systemName, shape.size, m_ratio);
    QTimer::singleShot(0, this, &IconWarmUp::prepareNext);
}
