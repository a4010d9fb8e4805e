#pragma once

#include <QByteArray>
#include <QTextEdit>
#include <functional>
#include <optional>

class BriefTextController;
class IncrementalRtfWriter;

// The brief's text view: loads the stored RTF when it is made (and a text a sync brought through
// showText()), and hands the RTF of the whole text to its owner after every change (each keystroke
// and each command, no debounce). Return continues or ends numbered paragraphs; Escape ends the
// editing. It saves nothing itself.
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

    // An RTF that cannot be read leaves the view empty. The controller gets this view. On the next
    // turn of the event loop the view scrolls to the bound offset (when above 0) and takes the focus.
    BriefEditorView(std::optional<QByteArray> initialRTF, BriefTextController* controller, double fontSize,
                    ScrollBinding scrollY, ChangeHandler onChange, QWidget* parent = nullptr);
    ~BriefEditorView() override;

    // The owner's latest handler; the text is not reloaded.
    void setOnChange(ChangeHandler onChange) { m_onChange = std::move(onChange); }

    // Runs a command's edits as one change: they send no RTF of their own; the command calls
    // emitRTF() when the text changed.
    void runCommand(const std::function<void()>& edits);
    // Sends the RTF of the whole text to the owner, unless it is what was sent last. Only the
    // paragraphs changed since the last one are encoded anew; the bytes are toRTF()'s.
    void emitRTF();

    // Shows another text in place of the one it holds (the brief merged with another computer's
    // paragraphs), changing only the paragraphs between the first and the last that differ. The
    // caret and the selection stay on the text they were on: in a paragraph that stayed, at the
    // same place in it; in one that changed, at the same place in the paragraph now there. Sends
    // nothing: the owner has the text already. False, changing nothing, when the RTF cannot be read.
    bool showText(const QByteArray& rtf);

    static QByteArray toRTF(const QTextDocument& document);
    // False, leaving the document empty, when the bytes are not RTF.
    static bool readRTF(const QByteArray& rtf, QTextDocument& document);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyInsets();

    ChangeHandler m_onChange;
    ScrollBinding m_scrollY;
    IncrementalRtfWriter* m_rtf = nullptr;
    int m_commandDepth = 0;
    QByteArray m_lastSent;
};
