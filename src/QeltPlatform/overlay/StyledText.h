#pragma once

// Styled text for the overlay's text fields: paragraphs (blocks) of runs, each
// run with its character format, each block with its paragraph format. It is a
// plain value that the typesetters build and tests read; a text field or a
// measurement turns it into a QTextDocument by inserting the runs as plain
// text, so nothing in it is ever read as HTML, and it holds no images.
//
// Colours are concrete, with the overlay colour role of each run recorded
// beside them (OverlayColor::colorRoleProperty).

#include "QeltPlatform/overlay/OverlayColors.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <mutex>
#include <optional>

class QTextDocument;

namespace qelt
{

// What a paragraph style says, in the words of a typesetter: line spacing
// (extra space between lines), space before and after the paragraph, the
// indent of the first line and of the following lines (both from the left
// edge) and tab stops.
struct ParagraphStyle {
    double lineSpacing = 0;
    double spacingBefore = 0;
    double spacingAfter = 0;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    QList<double> tabStops; // left-aligned
    std::optional<double> defaultTabInterval;

    QTextBlockFormat toFormat() const;
    static ParagraphStyle of(const QTextBlockFormat& format);
    bool operator==(const ParagraphStyle&) const = default;
};

struct StyledText {
    struct Run {
        QString text;
        QTextCharFormat format;
    };
    struct Block {
        QTextBlockFormat format;
        QList<Run> runs;
        QString text() const;
    };

    QList<Block> blocks;

    // The whole text in one format; line feeds start new paragraphs.
    static StyledText plain(const QString& text, const QTextCharFormat& format, const QTextBlockFormat& block = {});

    // Starts a new paragraph with the given format.
    void newBlock(const QTextBlockFormat& format);
    // Appends to the last paragraph (starting one with the given paragraph
    // format when there is none); a line feed in the text starts a new
    // paragraph in the same paragraph format.
    void append(const QString& text, const QTextCharFormat& format, const QTextBlockFormat& block = {});

    bool isEmpty() const;
    // Paragraphs joined by line feeds.
    QString toPlainText() const;
    // Every run in order (for tests and measurements).
    QList<Run> runs() const;

    // Replaces the document's content; word wrapping, no margin.
    void writeTo(QTextDocument& document) const;
};

// Character formats of the overlay: a font and a colour role.
namespace TextFormat
{

QTextCharFormat make(const QFont& font, OverlayColor::Role role, const QColor& color);
// The colour of the role in the palette (accent is the given accent colour).
QTextCharFormat make(
    const QFont& font, OverlayColor::Role role, const QPalette& palette, const QColor& accent = QColor());
std::optional<OverlayColor::Role> role(const QTextCharFormat& format);
QFont font(const QTextCharFormat& format);

} // namespace TextFormat

// Measures styled text: the bounding size of its layout at a width with
// unlimited height. Tests inject exact measurers (OverlayGeometry::setMeasurer).
class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    virtual QSizeF measure(const StyledText& text, double width) const = 0;
    // Drops what it keeps to answer again quickly.
    virtual void forget() const
    {
    }
};

// Lays the text out with Qt's text engine. A panel asks for the size of the
// same text at the same width several times while it lays itself out, and a
// long answer takes a while to lay out: the last few answers are kept.
class QtTextMeasurer final : public TextMeasurer
{
public:
    QSizeF measure(const StyledText& text, double width) const override;
    void forget() const override;

private:
    struct Measured {
        StyledText text;
        double width;
        double dotsPerInch;
        QSizeF size;
    };
    static constexpr qsizetype kept = 8;
    mutable std::mutex m_mutex;
    // The most recent first.
    mutable QList<Measured> m_recent;
};

} // namespace qelt
