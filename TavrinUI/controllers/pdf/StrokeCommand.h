#pragma once

#include "InkStroke.h"

#include <QList>

// One undoable change of a page's ink: a stroke added to the page. Doing it puts the stroke at the
// end of the page's strokes; undoing it takes the page's last stroke off (the page's ink may have
// been replaced since, so it is the last stroke, not this one, that goes).
struct StrokeCommand {
    qint64 page = 0;
    InkStroke stroke;

    void redo(QList<InkStroke>& strokes) const { strokes.append(stroke); }
    void undo(QList<InkStroke>& strokes) const {
        if (!strokes.isEmpty())
            strokes.removeLast();
    }
};
