#include "DesignFont.h"

#include <QFontDatabase>
#include <QGuiApplication>

QFont designFont(qreal designPoints, QFont::Weight weight, FontDesign design) {
    QFont font = QGuiApplication::font();
    switch (design) {
    case FontDesign::Default:
        break;
    case FontDesign::Serif:
        font.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("Source Serif Pro"),
                          QStringLiteral("P052"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
        break;
    case FontDesign::Monospaced:
        font.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                          QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
                          QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        break;
    }
    font.setPointSizeF(typographicPointSize(designPoints));
    font.setWeight(weight);
    return font;
}

qreal textStyleDesignPoints(TextStyle style) {
    switch (style) {
    case TextStyle::LargeTitle:
        return 34;
    case TextStyle::Title:
        return 28;
    case TextStyle::Headline:
    case TextStyle::Body:
        return 17;
    case TextStyle::Callout:
        return 16;
    case TextStyle::Subheadline:
        return 15;
    case TextStyle::Footnote:
        return 13;
    case TextStyle::Caption:
        return 12;
    case TextStyle::Caption2:
        return 11;
    }
    return 17;
}

QFont textStyleFont(TextStyle style) {
    return designFont(textStyleDesignPoints(style),
                      style == TextStyle::Headline ? QFont::DemiBold : QFont::Normal);
}

QColor srgb(qreal red, qreal green, qreal blue, qreal opacity) {
    return QColor::fromRgbF(red, green, blue, opacity);
}
