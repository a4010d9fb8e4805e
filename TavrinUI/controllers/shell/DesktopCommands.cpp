#include "DesktopCommands.h"

#include "text/PlainText.h"

namespace DesktopCommands {

namespace {

QList<QKeySequence> standard(QKeySequence::StandardKey key, QList<QKeySequence> extra = {}) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    for (const QKeySequence& sequence : extra)
        if (!keys.contains(sequence))
            keys.append(sequence);
    return keys;
}

QList<QKeySequence> ctrlShift(Qt::Key key) {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | key)};
}

} // namespace

const QList<Spec>& all() {
    static const QList<Spec> table = {
        {Id::Find, QStringLiteral("Find in document"), standard(QKeySequence::Find)},
        {Id::Undo, QStringLiteral("Undo stroke"), standard(QKeySequence::Undo)},
        {Id::Redo, QStringLiteral("Redo stroke"), standard(QKeySequence::Redo)},
        {Id::Pen, QStringLiteral("Draw on document"), ctrlShift(Qt::Key_P)},
        {Id::Highlighter, QStringLiteral("Freehand highlighter"), ctrlShift(Qt::Key_H)},
        {Id::Bookmark, QStringLiteral("Bookmark this page"), {QKeySequence(Qt::CTRL | Qt::Key_D)}},
        {Id::Research, QStringLiteral("Case law research"), ctrlShift(Qt::Key_R)},
        {Id::Acts, QStringLiteral("Search Acts"), ctrlShift(Qt::Key_A)},
        {Id::Assistant, QStringLiteral("Ask about this case"), ctrlShift(Qt::Key_I)},
        {Id::Brief, QStringLiteral("Brief"), ctrlShift(Qt::Key_B)},
        {Id::Notes, QStringLiteral("Notepad"), ctrlShift(Qt::Key_N)},
        // Ctrl+= is the same key as Ctrl++ without Shift on most layouts.
        {Id::ZoomIn, QStringLiteral("Zoom in"),
         standard(QKeySequence::ZoomIn, {QKeySequence(Qt::CTRL | Qt::Key_Equal)})},
        {Id::ZoomOut, QStringLiteral("Zoom out"), standard(QKeySequence::ZoomOut)},
        {Id::ActualSize, QStringLiteral("Actual size"), {QKeySequence(Qt::CTRL | Qt::Key_0)}},
        {Id::Quit, QStringLiteral("Quit"),
         standard(QKeySequence::Quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)})},
        {Id::Bold, QStringLiteral("Bold"),
         standard(QKeySequence::Bold, {QKeySequence(Qt::CTRL | Qt::Key_B)})},
        {Id::Library, QStringLiteral("Back to Library"),
         standard(QKeySequence::Back, {QKeySequence(Qt::ALT | Qt::Key_Left)})},
        {Id::FindNext, QStringLiteral("Find next"),
         standard(QKeySequence::FindNext, {QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::Key_F3)})},
        {Id::FindPrevious, QStringLiteral("Find previous"),
         standard(QKeySequence::FindPrevious,
                  {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), QKeySequence(Qt::SHIFT | Qt::Key_F3)})},
        {Id::PageDown, QStringLiteral("Next screen"), {QKeySequence(Qt::Key_PageDown)}},
        {Id::PageUp, QStringLiteral("Previous screen"), {QKeySequence(Qt::Key_PageUp)}},
    };
    return table;
}

const Spec& spec(Id id) {
    return all().at(qsizetype(id));
}

QList<QKeySequence> keys(Id id) {
    return spec(id).keys;
}

QString toolTip(const QString& text, Id id) {
    const QList<QKeySequence>& sequences = spec(id).keys;
    if (sequences.isEmpty())
        return PlainText::toolTip(text);
    return PlainText::toolTip(
        QStringLiteral("%1 (%2)").arg(text, sequences.first().toString(QKeySequence::NativeText)));
}

} // namespace DesktopCommands
