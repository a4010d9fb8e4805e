#include "WindowAppearance.h"

#include "ColorSchemeSource.h"
#include "icons/SystemIcons.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
const char* const kSceneProperty = "tavrinScene";

QPalette makePalette(const QColor& window, const QColor& text, const QColor& base,
                     const QColor& alternateBase, const QColor& button, const QColor& highlight,
                     const QColor& link, const QColor& placeholder, const QColor& disabledText,
                     const QColor& mid, const QColor& shadow) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternateBase);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link);
    p.setColor(QPalette::Light, button.lighter(115));
    p.setColor(QPalette::Midlight, button.lighter(105));
    p.setColor(QPalette::Mid, mid);
    p.setColor(QPalette::Dark, mid.darker(130));
    p.setColor(QPalette::Shadow, shadow);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, mid);
    return p;
}
} // namespace

namespace WindowAppearance {

QPalette palette(Appearance appearance) {
    if (appearance == Appearance::Dark)
        return makePalette(QColor(0x1E, 0x1E, 0x20), QColor(0xF5, 0xF5, 0xF7), QColor(0x16, 0x16, 0x18),
                           QColor(0x2C, 0x2C, 0x2E), QColor(0x32, 0x32, 0x35), QColor(0x2F, 0x6F, 0xDB),
                           QColor(0x6E, 0xA2, 0xFF), QColor(235, 235, 245, 140), QColor(235, 235, 245, 90),
                           QColor(0x48, 0x48, 0x4A), QColor(0, 0, 0));
    return makePalette(QColor(0xF4, 0xF4, 0xF6), QColor(0x1D, 0x1D, 0x1F), QColor(0xFF, 0xFF, 0xFF),
                       QColor(0xF2, 0xF2, 0xF7), QColor(0xFB, 0xFB, 0xFC), QColor(0x1B, 0x5F, 0xD9),
                       QColor(0x1B, 0x5F, 0xD9), QColor(60, 60, 67, 191), QColor(60, 60, 67, 100),
                       QColor(0xC6, 0xC6, 0xC8), QColor(0x76, 0x76, 0x7A));
}

Appearance resolve(AppearanceMode mode, std::optional<Appearance> systemPreference) {
    switch (mode) {
    case AppearanceMode::Light:
        return Appearance::Light;
    case AppearanceMode::Dark:
        return Appearance::Dark;
    case AppearanceMode::FollowSystem:
        break;
    }
    return systemPreference.value_or(Appearance::Light);
}

void apply(AppearanceMode mode, const ColorSchemeSource* system) {
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const Appearance look = resolve(mode, system ? system->preferred() : std::nullopt);
    const QPalette wanted = palette(look);
    SystemIcons::followLook(look == Appearance::Dark);
    if (QApplication::palette() != wanted)
        QApplication::setPalette(wanted);
    for (QWidget* window : sceneWindows()) {
        window->setWindowTitle(QString());
        styleNavigationBars(window);
    }
}

Appearance current() {
    return AdaptiveColor::isDark(QApplication::palette()) ? Appearance::Dark : Appearance::Light;
}

void applyMinimumSize() {
    for (QWidget* window : sceneWindows())
        window->setMinimumSize(kMinimumSceneSize);
}

void markAsScene(QWidget* window) {
    window->setProperty(kSceneProperty, true);
}

bool isScene(const QWidget* window) {
    return window && window->property(kSceneProperty).toBool();
}

QList<QWidget*> sceneWindows() {
    QList<QWidget*> scenes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (isScene(widget))
            scenes.append(widget);
    return scenes;
}

void styleNavigationBars(QWidget* root) {
    if (!root)
        return;
    if (auto* bar = qobject_cast<QToolBar*>(root)) {
        bar->setAutoFillBackground(true);
        bar->setBackgroundRole(QPalette::Window);
        bar->setForegroundRole(QPalette::WindowText);
        bar->updateGeometry();
    }
    for (QObject* child : root->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            styleNavigationBars(widget);
}

} // namespace WindowAppearance

namespace AdaptiveColor {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor accentText(const QPalette& palette) {
    return palette.color(QPalette::Link);
}

QColor label(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondaryLabel(const QPalette& palette) {
    return isDark(palette) ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 204);
}

QColor tertiaryLabel(const QPalette& palette) {
    return isDark(palette) ? QColor(235, 235, 245, 140) : QColor(60, 60, 67, 191);
}

QColor separator(const QPalette& palette) {
    return isDark(palette) ? QColor(84, 84, 88, 153) : QColor(60, 60, 67, 74);
}

QColor systemBackground(const QPalette& palette) {
    return palette.color(QPalette::Base);
}

QColor systemRed(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 105, 97) : QColor(215, 0, 21);
}

QColor groupedBackground(const QPalette& palette) {
    return isDark(palette) ? QColor(0x10, 0x10, 0x12) : QColor(0xF2, 0xF2, 0xF7);
}

QColor groupedSectionBackground(const QPalette& palette) {
    return isDark(palette) ? QColor(0x26, 0x26, 0x29) : QColor(0xFF, 0xFF, 0xFF);
}

QColor over(const QColor& top, const QColor& bottom) {
    const QColor a = top.toRgb();
    const QColor b = bottom.toRgb();
    const double alpha = a.alphaF();
    const auto mix = [alpha](double x, double y) {
        return x * alpha + y * (1 - alpha);
    };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())));
}

double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = colour.toRgb();
        return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    };
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

QColor readableOn(const QColor& ink, const QColor& background, double ratio) {
    const QColor opaque = over(ink, background);
    if (contrastRatio(opaque, background) >= ratio)
        return ink;
    // Black and white meet at a luminance of about 0.18: above it black stands out more.
    const QColor target = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background)
                              ? QColor(Qt::black)
                              : QColor(Qt::white);
    const auto toward = [&](double t) {
        const auto mix = [t](int x, int y) {
            return int(std::lround(x + (y - x) * t));
        };
        return QColor(mix(opaque.red(), target.red()), mix(opaque.green(), target.green()),
                      mix(opaque.blue(), target.blue()));
    };
    double low = 0;
    double high = 1;
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        (contrastRatio(toward(middle), background) >= ratio ? high : low) = middle;
    }
    return toward(high);
}

} // namespace AdaptiveColor
