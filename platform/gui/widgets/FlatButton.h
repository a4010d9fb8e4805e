#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <functional>

// A push button drawn entirely by us, so that its colours, corner radius and height are exactly
// the ones a screen asks for, in every style and look: a filled "prominent" button, a bordered
// tinted button, or plain coloured text. Disabled, it is drawn dimmed; pressed, darker; a focus
// ring shows when it has keyboard focus. Its text reads "&" as a Qt button does (a mnemonic, "&&"
// for the character itself): escape texts from data with MnemonicText::escaped. Clicking does not take the
// focus (Tab does), and Space or Return activates it when focused.
class FlatButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor text;
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent;
        qreal cornerRadius = 8;
        QFont font;
        Qt::Alignment alignment = Qt::AlignCenter;
        int height = 0;   // fixed height; 0 fits the text
        int iconSize = 0; // the icon's side; 0 draws no icon
        int iconSpacing = 8;
        bool fillWidth = true; // stretches to the width offered
    };

    explicit FlatButton(const QString& text, Look look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setLook(const Look& look);
    // A look made from the button's palette, made again whenever the palette changes (the light and
    // the dark look need different colours).
    void setLook(std::function<Look(const QPalette&)> make);
    // A pictogram drawn in the text colour before the text (look.iconSize must be set).
    void setPictogram(const QString& systemImageName);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The filled look of the platform's bordered-prominent buttons: white text on tint.
    static Look prominent(const QColor& tint, const QFont& font, int height);
    // Plain coloured text, leading-aligned, as wide as its text.
    static Look plain(const QColor& color, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook(const Look& look);

    Look m_look;
    std::function<Look(const QPalette&)> m_makeLook;
    QString m_pictogram;
};
