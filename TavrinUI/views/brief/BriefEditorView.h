#pragma once

#include <QByteArray>
#include <QTextEdit>
#include <functional>
#include <optional>

class BriefTextController;
class IncrementalRtfWriter;
class LocalUndoStack;
class ParagraphIdKeeper;
class UndoKeys;

// The brief's text view: loads the stored RTF when it is made (and a text a sync brought through
// showText()), and hands the RTF of the whole text to its owner after every change (each keystroke
// and each command, no debounce). Every paragraph keeps an identity of its own (ParagraphIdKeeper),
// which the RTF carries. Return continues or ends numbered paragraphs; Escape ends the editing.
// Undo and redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and the context menu) take back and redo only what was
// typed here (LocalUndoStack): a text that arrived through showText() is never a step. It saves
// nothing itself.
class BriefEditorView final : public QTextEdit {
    Q_OBJECT

public:
    using ChangeHandler = std::function<void(const QByteArray& rtf)>;
    // The owner's scroll offset: read once when the view is made, written when the user scrolls.
    struct ScrollBinding {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    // Text insets inside the view, in points.
    static constexpr int kInsetTop = 24, kInsetLeft = 20, kInsetBottom = 24, kInsetRight = 20;

    // An RTF that cannot be read leaves the view empty; one past the reader's bounds leaves it also
    // read-only, saying so (unreadText()): nothing typed there may be saved over it. The controller gets this
    // view. On the next turn of the event loop the view scrolls to the bound offset (when above 0) and takes
    // the focus (see setTakesFocus).
    BriefEditorView(std::optional<QByteArray> initialRTF, BriefTextController* controller, double fontSize,
                    ScrollBinding scrollY, ChangeHandler onChange, QWidget* parent = nullptr);
    ~BriefEditorView() override;

    // Whether the view takes the focus on the next turn of the event loop after it was made (yes
    // unless told otherwise before then).
    void setTakesFocus(bool takes) { m_takesFocus = takes; }

    // The owner's latest handler; the text is not reloaded.
    void setOnChange(ChangeHandler onChange) { m_onChange = std::move(onChange); }

    // Runs a command's edits as one change and one undo step: they send no RTF of their own; the
    // command calls emitRTF() when the text changed.
    void runCommand(const std::function<void()>& edits);
    // Sends the RTF of the whole text to the owner, unless it is what was sent last. Only the
    // paragraphs changed since the last one are encoded anew; the bytes are toRTF()'s. A read-only
    // view sends nothing.
    void emitRTF();

    // Shows another text in place of the one it holds (the brief merged with another computer's
    // paragraphs), by paragraph identity: only paragraphs that are new, gone or changed are touched,
    // and none of it becomes an undo step. The caret and the selection stay with their paragraph: at
    // the same place in its text, moved by what changed before it; where that paragraph is gone
    // (deleted, or joined to another, on the other computer), at the end of the paragraph before it
    // (the start of the text when none is left before it), never inside the paragraph after. Sends
    // nothing: the owner has the text already. False, changing nothing, when the RTF cannot be read.
    bool showText(const QByteArray& rtf);

    // Take back, or do again, the last step typed here; the caret goes where the step was.
    void undo();
    void redo();
    UndoKeys* undoKeys() const { return m_undoKeys; }

    ParagraphIdKeeper* keeper() const { return m_keeper; }
    LocalUndoStack* history() const { return m_history; }

    static QString unreadText();
    // What the view says at its caret when it refuses a paste.
    static QString pasteRefusedText();
    static QByteArray toRTF(const QTextDocument& document);
    // False, leaving the document empty, when the bytes are not RTF.
    static bool readRTF(const QByteArray& rtf, QTextDocument& document);

Q_SIGNALS:
    // A paste (or a drop) was refused, the text left as it was: the brief would have been past what
    // the reader takes back (RtfReader's bounds of size and lines), kept but never shown again.
    void pasteRefused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Pastes and drops as plain text, refused whole when the brief would be past the reader's bounds.
    void insertFromMimeData(const QMimeData* source) override;

private:
    // An undo or redo: runs `step` as a command and puts the caret where it says.
    void stepThroughHistory(const std::function<std::optional<int>()>& step);
    void applyInsets();
    // Whether the text with `pasted` (a fragment's raw text) over the selection stays within the
    // reader's bounds: its breaks counted exactly; its RTF at most what it is now plus every pasted line
    // as a paragraph of its own, the selection still counted.
    bool takes(QStringView pasted);

    ChangeHandler m_onChange;
    ScrollBinding m_scrollY;
    IncrementalRtfWriter* m_rtf = nullptr;
    ParagraphIdKeeper* m_keeper = nullptr;
    LocalUndoStack* m_history = nullptr;
    UndoKeys* m_undoKeys = nullptr;
    int m_commandDepth = 0;
    bool m_takesFocus = true;
    QByteArray m_lastSent;
};
