#pragma once

#include "widgets/ToneLabel.h"

// The application's version in a small capsule in the corner of the page.
class VersionBadge : public ToneLabel {
    Q_OBJECT

public:
    explicit VersionBadge(const QString& version, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
