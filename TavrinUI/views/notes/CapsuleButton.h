#pragma once

#include <QAbstractButton>
#include <optional>

// A small capsule: text (and an optional pictogram before it) in one colour on the same colour at
// a low opacity. A source chip or a relation label of a card. Its text is plain text: shown as it
// is, never read as a mnemonic (text() holds it escaped).
class CapsuleButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor color;
        qreal fillOpacity = 0.13;
        QFont font;
        bool upperCase = false;
        qreal letterSpacing = 0;
        int horizontalInset = 7;
        int verticalInset = 3;
        QString systemImage; // none: text only
        int imageSize = 8;
        // The opaque colour behind the capsule. When given, the text and pictogram take `color` darkened
        // (or, on a dark backdrop, lightened) as little as needed to read at 4.5:1 on the filled capsule
        // as drawn.
        std::optional<QColor> backdrop;
    };

    CapsuleButton(const QString& text, Look look, QWidget* parent = nullptr);

    QString shownText() const;
    // The colour the text and pictogram are drawn in.
    QColor inkColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// A borderless button showing a pictogram tinted in one colour.
class PictogramButton : public QAbstractButton {
    Q_OBJECT

public:
    PictogramButton(const QString& systemImage, int size, const QColor& color, const QString& accessibleName,
                    QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QString& systemImage() const { return m_systemImage; }
    QSize sizeHint() const override { return {m_size + 8, m_size + 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    int m_size;
    QColor m_color;
};
