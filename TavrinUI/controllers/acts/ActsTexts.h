#pragma once

#include "ActsController.h"
#include "sync/api/ActDetail.h"
#include "sync/api/ActHit.h"
#include "sync/api/ActRow.h"
#include "sync/api/ActSection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The texts the statute screen derives from its records. Pure functions, no state.
namespace ActsTexts {

// The most paragraphs a section's text shows.
inline constexpr int kParagraphLimit = 4000;

// The heading line of a section: number and heading joined by separator (". " in the text, " " in
// the index), the number alone, the heading alone, or "Text". Both trimmed of horizontal space.
QString sectionHeading(const ActSection& section, const QString& separator);
// The body split at every line-break character, each piece trimmed of horizontal space, empty
// pieces dropped.
QStringList sectionParagraphs(const std::optional<QString>& body);
// The note under a section cut at kParagraphLimit paragraphs.
QString paragraphLimitNote();

// "s. <no>, <title>" or the title alone; the title is the detail's when it has one.
QString sectionCitation(const ActSection& section, const ActHit& hit, const std::optional<ActDetail>& detail);
// The header's "Copy citation": the Act's citation naming the section being read (none: the Act
// alone), with the title the header shows and "(Act No. <n> of <year>)" when both are known.
QString actCitation(const std::optional<ActSection>& shown, const ActHit& hit,
                    const std::optional<ActDetail>& detail);
// What "Copy text" puts on the pasteboard: the citation, two line feeds and the body, whole.
QString sectionCopyText(const ActSection& section, const ActHit& hit, const std::optional<ActDetail>& detail);
// The title of the open Act: the detail's when it has one, else the hit's.
QString actTitle(const ActHit& hit, const std::optional<ActDetail>& detail);
// "Act No. <n> of <year>", the year alone, or nothing.
std::optional<QString> numberAndYear(const std::optional<QString>& number,
                                     const std::optional<QString>& date);
// The Act header's line of facts: number and year, state, section count, joined by " · ".
QString actMetaLine(const ActHit& hit, const std::optional<ActDetail>& detail, qsizetype sectionCount);
// "3 of 12", from a position counted from 0.
QString positionText(std::optional<qsizetype> position, qsizetype count);
QString matchCountText(qsizetype count);         // "1 match", "0 matches"
QString resultCountText(qsizetype count);        // "1 provision", "12 provisions"
QString scopeLabel(ActsController::Scope scope); // "Central + State", "Central Acts", "State Acts"
QString noResultsDescription(const std::optional<QString>& note, const QString& submitted);

// The section line of a hit row: "Section <no> — <heading>", the whole-Act note, or nothing.
std::optional<QString> hitSectionLine(const ActHit& hit);
// The year of a hit row: the first four characters of its date.
std::optional<QString> hitYear(const ActHit& hit);
// "· 1 section", "· <count> sections", or nothing.
std::optional<QString> sectionCountText(const std::optional<QString>& sectionCount);

// The suggested searches and how they break into lines of chips.
QStringList suggestions();
QList<QStringList> flowRows(const QStringList& items);

// The width of the search side for a screen of the given width: 30 %, kept within 290 and 380.
int searchSideWidth(int screenWidth);

} // namespace ActsTexts
