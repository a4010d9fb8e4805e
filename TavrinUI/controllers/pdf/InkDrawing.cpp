/*
 * Converts one page's ink between a list of InkStroke and JSON. Writing maps non-finite numbers to
 * 0; reading checks the type of every value and rejects the whole input on the first bad stroke,
 * while clamping widths and coordinates into range. A point counter passed through decodeStroke
 * keeps the total across all strokes within maxTotalPoints.
 */
#include "InkDrawing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

namespace {

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Only JSON numbers count; a number written as a string, or a bool, is refused.
std::optional<double> finiteNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// A point is an array whose first two elements are numbers; further elements are passed over, as the
// platform coder that wrote the format did.
std::optional<QPointF> decodePoint(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QJsonArray pair = value.toArray();
    if (pair.size() < 2)
        return std::nullopt;
    auto x = finiteNumber(pair.at(0));
    auto y = finiteNumber(pair.at(1));
    if (!x || !y)
        return std::nullopt;
    // Far outside any page nothing shows, but painting there costs as much as the distance.
    const double limit = InkDrawing::maxCoordinate;
    // x 20000 becomes 14400 and y -50000 becomes -14400.
    return QPointF(std::clamp(*x, -limit, limit), std::clamp(*y, -limit, limit));
}

std::optional<InkStroke> decodeStroke(const QJsonValue& value, qsizetype& totalPoints) {
    if (!value.isObject())
        return std::nullopt;
    QJsonObject object = value.toObject();
    QJsonValue points = object.value(QLatin1String("points"));
    QJsonValue colorHex = object.value(QLatin1String("colorHex"));
    QJsonValue highlighter = object.value(QLatin1String("isHighlighter"));
    auto width = finiteNumber(object.value(QLatin1String("width")));
    if (!points.isArray() || !width || !colorHex.isString())
        return std::nullopt;

    InkStroke stroke;
    // Clamped rather than refused: a width of 250 reads as 100, and -3 as 0.
    stroke.width = std::clamp(*width, 0.0, InkDrawing::maxStrokeWidth);
    stroke.colorHex = colorHex.toString();
    // A missing or null key leaves the value absent, which draws as a pen; any other type refuses
    // the stroke.
    if (highlighter.isBool())
        stroke.isHighlighter = highlighter.toBool();
    else if (!highlighter.isUndefined() && !highlighter.isNull())
        return std::nullopt;

    QJsonArray pointArray = points.toArray();
    // Added before the checks, so the limit covers every stroke read so far, this one included.
    totalPoints += pointArray.size();
    if (pointArray.size() > InkDrawing::maxPointsPerStroke || totalPoints > InkDrawing::maxTotalPoints)
        return std::nullopt;
    stroke.points.reserve(pointArray.size());
    for (const QJsonValue& pointValue : pointArray) {
        auto point = decodePoint(pointValue);
        if (!point)
            return std::nullopt;
        stroke.points.append(*point);
    }
    return stroke;
}

} // namespace

QByteArray InkDrawing::toJson() const {
    QJsonArray strokeArray;
    for (const InkStroke& stroke : strokes) {
        QJsonArray pointArray;
        for (const QPointF& point : stroke.points)
            pointArray.append(QJsonArray{finiteOrZero(point.x()), finiteOrZero(point.y())});
        QJsonObject object{{QStringLiteral("points"), pointArray},
                           {QStringLiteral("width"), finiteOrZero(stroke.width)},
                           {QStringLiteral("colorHex"), stroke.colorHex}};
        // An absent value is left out, so a stroke read without the key is written back without
        // it.
        if (stroke.isHighlighter)
            object.insert(QStringLiteral("isHighlighter"), *stroke.isHighlighter);
        strokeArray.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("strokes"), strokeArray}})
        .toJson(QJsonDocument::Compact);
}

std::optional<InkDrawing> InkDrawing::fromJson(const QByteArray& bytes) {
    // Checked before parsing, so oversized input costs no parse.
    if (bytes.size() > maxBytes)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonValue strokes = document.object().value(QLatin1String("strokes"));
    if (!strokes.isArray())
        return std::nullopt;
    QJsonArray strokeArray = strokes.toArray();
    if (strokeArray.size() > maxStrokes)
        return std::nullopt;

    InkDrawing drawing;
    drawing.strokes.reserve(strokeArray.size());
    qsizetype totalPoints = 0;
    // The first stroke that fails to decode discards every stroke, including those already
    // decoded.
    for (const QJsonValue& value : strokeArray) {
        auto stroke = decodeStroke(value, totalPoints);
        if (!stroke)
            return std::nullopt;
        drawing.strokes.append(std::move(*stroke));
    }
    return drawing;
}
