#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

// The colours and small drawn pieces the statute screen shares, derived from the palette so that
// they follow the light and dark looks.
namespace ActsStyle {

QColor accent(const QPalette& palette);
QColor secondaryBackground(const QPalette& palette);
QColor tertiaryFill(const QPalette& palette);
QColor secondaryFill(const QPalette& palette);

// A widget that paints its whole rectangle in one of the colours above.
class Backdrop : public QWidget {
public:
    enum class Fill { SystemBackground, SecondaryBackground };
    explicit Backdrop(Fill fill, QWidget* parent = nullptr) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill m_fill;
};

// A one-point separator line, horizontal or vertical.
class Divider : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The jurisdiction badge: upper-case text, 9 bold, on a rounded tertiary fill.
class Badge : public QLabel {
public:
    explicit Badge(QWidget* parent = nullptr);
    void setLabel(const QString& label); // shown upper-cased

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ActsStyle
