#pragma once

#include "BrandMetrics.h"

#include <QHash>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

struct BrandColumnPitch;

// The decorative half of the sign-in screen's wide layout: the hero picture (or, without one, a
// drawn sample of the product: a page of a judgment with a highlighted passage and a cite card
// over it), two dark edge gradients, the logo and product name at the top left, and the tagline
// with three feature rows at the bottom left. Its sizes follow its width (BrandMetrics). It takes
// no input: clicks and scrolling pass through it. The sample's two cards are drawn on a pool thread,
// begun when the column is made (or before: prepareSample), and painted when they arrive (kept for
// later columns).
class SignInBrandColumn : public QWidget {
    Q_OBJECT

public:
    explicit SignInBrandColumn(QWidget* parent = nullptr);
    ~SignInBrandColumn() override; // the cards' drawing stops after the card in progress, unless wanted

    // Starts drawing the sample's cards at a pixel ratio on a pool thread, for the columns to come (the
    // program does so at its start, while it learns whether anyone is signed in): a column made
    // meanwhile waits for that drawing rather than beginning its own. The drawing stops after the card
    // in progress once the returned hold and every column waiting for it have gone. Nothing when a hero
    // picture is set or the cards are drawn already.
    static std::shared_ptr<void> prepareSample(qreal dpr);
    // For tests: forgets the cards drawn, so that they are drawn again (they are kept for the life of
    // the process otherwise).
    static void forgetDrawnSamples();

    // Starts drawing, on a pool thread, what a column of this size shows (with the sample's cards when
    // they are at hand, else what it shows until they are drawn), so that the first paint of a column
    // given it (useGround) only copies it: the screen knows its columns' sizes before they are laid
    // out. Nothing when a hero picture is set or the pixel ratio is fractional. A column of another
    // size paints itself, and so does one whose cards arrived after its ground was drawn.
    struct Ground;
    static std::shared_ptr<Ground> prepareGround(QSize size, qreal dpr);
    void useGround(std::shared_ptr<Ground> ground);

    // Whether everything the column shows is ready to paint: the hero picture, or the sample's cards.
    bool isComplete() const;

    BrandMetrics metrics() const { return BrandMetrics::forWidth(width()); }

    // Where the sample cards' unrotated top-left corners lie in the column.
    static QPointF judgmentCardOrigin();
    static QPointF citeCardOrigin();

    // The texts, so that tests can find them.
    static QString productName();
    static QString tagline();
    struct Feature {
        QString title;
        QString text;
    };
    static const QList<Feature>& features();

Q_SIGNALS:
    // The sample's cards arrived; the column repaints with them.
    void completed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startDrawingSample(qreal dpr);
    const BrandColumnPitch& pitch();

    std::shared_ptr<Ground> m_ground;
    std::unique_ptr<BrandColumnPitch> m_pitch;   // the pitch's text for the width last painted at
    QHash<int, std::shared_ptr<void>> m_waiting; // the drawings this column waits for, by pixel ratio
};
