#pragma once

// A long text in the overlay's panel: read-only, selectable, scrolled with its
// own scroll bar, the wheel and the keyboard. It lays out only the paragraphs
// in sight (Qt's plain-text layout), so a megabyte answer is shown whole
// without holding the event loop; the text is in one font and colour. Its
// beginning is shown at once and the rest is added in slices on the next
// passes of the event loop: handing a megabyte to the document (and to
// assistive technology) at once would hold the loop for tens of milliseconds.

#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTimer>

namespace qelt
{

class OverlayPlainTextView final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit OverlayPlainTextView(QWidget* parent = nullptr);

    static constexpr qsizetype sliceUnits = 32768;

    // Shows the text from its top, in the format's font and colour.
    void setText(const QString& text, const QTextCharFormat& format);
    // Whether part of the text is still to be added.
    bool isFilling() const
    {
        return m_filled < m_text.size();
    }

private:
    qsizetype sliceEnd(qsizetype from) const;
    void addSlice();

    QString m_text;
    qsizetype m_filled = 0;
    QTimer m_filling;
};

} // namespace qelt
