#pragma once

#include <QIcon>
#include <QIconEngine>
#include <optional>

// The window's icon: the brand logo, drawn at 256 pixels the first time someone asks for a picture of
// it. Many platforms never ask (window icons come from the desktop file there), and drawing it costs
// the start of the program a few milliseconds.
class BrandLogoIconEngine final : public QIconEngine {
public:
    static constexpr int kSide = 256;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;
    // Whether the logo has been drawn yet.
    bool isDrawn() const { return m_icon.has_value(); }

private:
    const QIcon& icon();

    std::optional<QIcon> m_icon;
};
