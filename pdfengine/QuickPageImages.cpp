#include "pdfengine/QuickPageImages.h"

#include "pdfengine/PdfPageBox.h"
#include "pdfengine/PdfPageImage.h"

QuickPageImages::QuickPageImages(QString path, QByteArray bytes, int pageCount,
                                 std::shared_ptr<PdfFileObjects> objects, const char* base)
    : m_path(std::move(path)), m_bytes(std::move(bytes)), m_pageCount(std::max(0, pageCount)),
      m_noImage(std::max(0, pageCount), false) {
    if (!objects || !base)
        return;
    m_opened = true;
    m_base = base;
    m_objects = std::move(objects);
    if (!m_path.isEmpty()) {
        // Images' data is read from the file; without it, from the bytes the objects were read from.
        m_file = std::make_unique<QFile>(m_path);
        if (!m_file->open(QIODevice::ReadOnly))
            m_file.reset();
    }
    keepIfThePagesAgree();
}

QuickPageImages::~QuickPageImages() {
    m_objects.reset(); // before the bytes it reads
}

void QuickPageImages::openLocked() {
    m_opened = true;
    QByteArrayView view = m_bytes;
    if (!m_path.isEmpty()) {
        m_file = std::make_unique<QFile>(m_path);
        uchar* mapped = m_file->open(QIODevice::ReadOnly) && m_file->size() > 0
                            ? m_file->map(0, m_file->size())
                            : nullptr;
        view =
            mapped ? QByteArrayView(reinterpret_cast<const char*>(mapped), m_file->size()) : QByteArrayView();
    }
    if (view.isEmpty())
        return;
    m_base = view.data();
    m_objects = std::make_shared<PdfFileObjects>(view);
    keepIfThePagesAgree();
}

void QuickPageImages::keepIfThePagesAgree() {
    const PdfPageTree& tree = m_objects->tree();
    if (tree.status != PdfPageTree::Status::Read || tree.pages.size() != m_pageCount)
        m_objects.reset(); // not the pages the engine sees
}

QImage QuickPageImages::image(int page, const PageGeometry& geometry, QSize fullSize) {
    QByteArray jpeg;
    PdfPageImage found;
    {
        QMutexLocker lock(&m_mutex);
        if (page < 0 || page >= m_pageCount || m_noImage[page])
            return {};
        if (!m_opened)
            openLocked();
        std::optional<PdfPageImage> image = m_objects ? findPdfPageImage(*m_objects, page) : std::nullopt;
        if (!image) {
            m_noImage[page] = true;
            return {};
        }
        found = *image;
        if (m_file) {
            if (!m_file->seek(found.jpeg.data() - m_base))
                return {};
            jpeg = m_file->read(found.jpeg.size());
        } else {
            jpeg = found.jpeg.toByteArray();
        }
    }
    if (jpeg.size() != found.jpeg.size())
        return {};
    QImage quick = drawQuickPageImage(jpeg, found, geometry, fullSize);
    if (quick.isNull()) {
        QMutexLocker lock(&m_mutex);
        m_noImage[page] = true;
    }
    return quick;
}
