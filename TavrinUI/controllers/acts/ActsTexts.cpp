#include "ActsTexts.h"

#include "account/InputText.h"

namespace ActsTexts {

namespace {

bool presentAndNotEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString sectionHeading(const ActSection& section, const QString& separator) {
    const QString number = InputText::trimmedHorizontally(section.sectionNo.value_or(QString()));
    const QString heading = InputText::trimmedHorizontally(section.heading.value_or(QString()));
    if (number.isEmpty())
        return heading.isEmpty() ? QStringLiteral("Text") : heading;
    return heading.isEmpty() ? number : number + separator + heading;
}

QStringList sectionParagraphs(const std::optional<QString>& body) {
    QStringList paragraphs;
    if (!body)
        return paragraphs;
    const QString& text = *body;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QString piece = InputText::trimmedHorizontally(text.mid(start, end - start));
        if (!piece.isEmpty())
            paragraphs.append(piece);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            take(i);
            start = i + 1;
        }
    }
    take(text.size());
    return paragraphs;
}

QString paragraphLimitNote() {
    return QStringLiteral(
               "Showing the first %1 paragraphs — this Act hasn't been split into sections yet, so "
               "its full text is one continuous block.")
        .arg(kParagraphLimit);
}

QString actTitle(const ActHit& hit, const std::optional<ActDetail>& detail) {
    if (detail && detail->actTitle)
        return *detail->actTitle;
    return hit.actTitle;
}

QString sectionCitation(const ActSection& section, const ActHit& hit,
                        const std::optional<ActDetail>& detail) {
    return actCitation(section, hit, detail);
}

QString actCitation(const std::optional<ActSection>& shown, const ActHit& hit,
                    const std::optional<ActDetail>& detail) {
    ActHit cited = hit;
    cited.actTitle = actTitle(hit, detail);
    if (!presentAndNotEmpty(cited.actNumber) && detail)
        cited.actNumber = detail->actNumber;
    if (!cited.enactmentDate && detail)
        cited.enactmentDate = detail->enactmentDate;
    cited.sectionNo =
        shown ? std::optional(InputText::trimmedHorizontally(shown->sectionNo.value_or(QString())))
              : std::nullopt;
    return cited.citation();
}

QString sectionCopyText(const ActSection& section, const ActHit& hit,
                        const std::optional<ActDetail>& detail) {
    return sectionCitation(section, hit, detail) + QStringLiteral("\n\n") +
           section.bodyText.value_or(QString());
}

std::optional<QString> numberAndYear(const std::optional<QString>& number,
                                     const std::optional<QString>& date) {
    if (!date)
        return std::nullopt;
    const QString year = leadingCharacters(*date, 4);
    if (presentAndNotEmpty(number))
        return QStringLiteral("Act No. ") + *number + QStringLiteral(" of ") + year;
    return year;
}

QString actMetaLine(const ActHit& hit, const std::optional<ActDetail>& detail, qsizetype sectionCount) {
    QStringList parts;
    if (const auto facts = numberAndYear(hit.actNumber, hit.enactmentDate))
        parts << *facts;
    const std::optional<QString> state = detail && detail->stateName ? detail->stateName : hit.stateName;
    if (presentAndNotEmpty(state))
        parts << *state;
    if (sectionCount == 1)
        parts << QStringLiteral("1 section");
    else if (sectionCount > 1)
        parts << QStringLiteral("%1 sections").arg(sectionCount);
    return parts.join(QStringLiteral(" · "));
}

QString positionText(std::optional<qsizetype> position, qsizetype count) {
    if (!position)
        return {};
    return QStringLiteral("%1 of %2").arg(*position + 1).arg(count);
}

QString matchCountText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(count);
}

QString resultCountText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 provision") : QStringLiteral("%1 provisions").arg(count);
}

QString scopeLabel(ActsController::Scope scope) {
    if (scope == ActsController::Scope::All)
        return QStringLiteral("Central + State");
    return ActsController::rawValue(scope) + QStringLiteral(" Acts");
}

QString noResultsDescription(const std::optional<QString>& note, const QString& submitted) {
    if (note)
        return *note;
    return QStringLiteral(
               "Nothing in the Central or State corpus matches “%1”. Try a short title, or fewer words.")
        .arg(submitted);
}

std::optional<QString> hitSectionLine(const ActHit& hit) {
    const bool wholeAct = hit.granularity == QStringLiteral("whole-act");
    if (presentAndNotEmpty(hit.sectionNo) && !wholeAct) {
        QString line = QStringLiteral("Section ") + *hit.sectionNo;
        if (presentAndNotEmpty(hit.heading))
            line += QStringLiteral(" — ") + *hit.heading;
        return line;
    }
    if (wholeAct)
        return QStringLiteral("Whole Act — not yet split into sections");
    return std::nullopt;
}

std::optional<QString> hitYear(const ActHit& hit) {
    if (!hit.enactmentDate)
        return std::nullopt;
    return leadingCharacters(*hit.enactmentDate, 4);
}

std::optional<QString> sectionCountText(const std::optional<QString>& sectionCount) {
    if (!sectionCount)
        return std::nullopt;
    if (*sectionCount == QLatin1String("1"))
        return QStringLiteral("· 1 section");
    return QStringLiteral("· ") + *sectionCount + QStringLiteral(" sections");
}

QStringList suggestions() {
    return {QStringLiteral("anticipatory bail"), QStringLiteral("crpc 438"), QStringLiteral("dowry death"),
            QStringLiteral("section 482"), QStringLiteral("maintenance of wife")};
}

QList<QStringList> flowRows(const QStringList& items) {
    constexpr qsizetype kBudget = 45;
    QList<QStringList> lines;
    QStringList line;
    qsizetype running = 0;
    for (const QString& item : items) {
        const qsizetype cost = InputText::characterCount(item) + 6;
        if (running + cost >= kBudget && !line.isEmpty()) {
            lines.append(line);
            line.clear();
            running = 0;
        }
        line.append(item);
        running += cost;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

int searchSideWidth(int screenWidth) {
    return std::clamp(int(0.3 * screenWidth), 290, 380);
}

} // namespace ActsTexts
