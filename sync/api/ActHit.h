#pragma once

#include <QString>
#include <optional>

// One statute search hit; also the Act that is open in the statute reader. Read leniently from the
// statute replies' snake_case keys (ActsDecoding).
struct ActHit {
    qint64 id = 0;
    QString actid;
    std::optional<QString> sectionNo;
    std::optional<QString> heading;
    std::optional<QString> snippet;
    QString actTitle = QStringLiteral("Act");
    std::optional<QString> actNumber;
    std::optional<QString> enactmentDate;
    std::optional<QString> actType; // "CENTRAL" or "STATE"; compared upper-cased
    std::optional<QString> stateName;
    std::optional<QString> granularity; // "whole-act" for an Act not split into sections

    // "Central", "State" or "State · <state name>".
    QString jurisdictionLabel() const;
    // "s. <no>, <title>, (Act No. <number> of <year>)", leaving out what is unknown.
    QString citation() const;

    bool operator==(const ActHit&) const = default;
};

// The first count characters of text as a person sees them (the whole text when shorter).
QString leadingCharacters(const QString& text, int count);

// The key by which an opened Act finds the section a hit names: the leading digits with at most
// one run of letters right after them (at most five characters), upper-cased; "12a" and " 12A "
// give "12A", "3(1)" gives "3". Text that does not start with a digit gives itself, trimmed of
// horizontal space and lower-cased.
QString normalizedSectionNumber(const std::optional<QString>& sectionNo);
