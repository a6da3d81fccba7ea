#pragma once

// A long text in the overlay's panel: read-only, selectable, scrolled with its
// own scroll bar, the wheel and the keyboard. It lays out only the paragraphs
// in sight (Qt's plain-text layout), so a megabyte answer is shown whole
// without holding the event loop; the text is in one font and colour.

#include <QPlainTextEdit>
#include <QTextCharFormat>

namespace qelt
{

class OverlayPlainTextView final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit OverlayPlainTextView(QWidget* parent = nullptr);

    // Shows the text from its top, in the format's font and colour.
    void setText(const QString& text, const QTextCharFormat& format);
};

} // namespace qelt
