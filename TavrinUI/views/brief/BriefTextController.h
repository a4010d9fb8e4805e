#pragma once

#include <QObject>
#include <QPointer>

class BriefEditorView;

// The commands of the brief's toolbar, on the editor's text view. It holds the view weakly: until
// the editor gives it one, and after that view is gone, every command does nothing.
class BriefTextController final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    BriefEditorView* textView() const { return m_textView; }
    void setTextView(BriefEditorView* view) { m_textView = view; }

    // Bold or regular for the selection (bold unless all of it is bold), sending the RTF; with no
    // selection, reverses the boldness of what is typed next and sends nothing.
    void toggleBold();
    // Numbers the caret's paragraph after the nearest numbered paragraph above it.
    void numberParagraph();
    // The whole text and what is typed next in the system font at `points` (bold kept, other
    // families and slants dropped); sends the RTF, also for an empty text.
    void setFontSize(double points);

private:
    QPointer<BriefEditorView> m_textView;
};
