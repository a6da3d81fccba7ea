#include "QeltPlatform/overlay/StyledText.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>

namespace qelt
{

QTextBlockFormat ParagraphStyle::toFormat() const
{
    QTextBlockFormat format;
    if (lineSpacing > 0) {
        format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    }
    format.setTopMargin(spacingBefore);
    format.setBottomMargin(spacingAfter);
    // Qt indents the first line relative to the left margin.
    format.setLeftMargin(headIndent);
    format.setTextIndent(firstLineHeadIndent - headIndent);
    if (!tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        for (double stop : tabStops) {
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        }
        format.setTabPositions(tabs);
    }
    if (defaultTabInterval) {
        format.setProperty(QTextFormat::UserProperty + 2, *defaultTabInterval);
    }
    return format;
}

ParagraphStyle ParagraphStyle::of(const QTextBlockFormat& format)
{
    ParagraphStyle style;
    if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight) {
        style.lineSpacing = format.lineHeight();
    }
    style.spacingBefore = format.topMargin();
    style.spacingAfter = format.bottomMargin();
    style.headIndent = format.leftMargin();
    style.firstLineHeadIndent = format.leftMargin() + format.textIndent();
    for (const QTextOption::Tab& tab : format.tabPositions()) {
        style.tabStops.append(tab.position);
    }
    if (format.hasProperty(QTextFormat::UserProperty + 2)) {
        style.defaultTabInterval = format.doubleProperty(QTextFormat::UserProperty + 2);
    }
    return style;
}

QString StyledText::Block::text() const
{
    QString result;
    for (const Run& run : runs) {
        result += run.text;
    }
    return result;
}

StyledText StyledText::plain(const QString& text, const QTextCharFormat& format, const QTextBlockFormat& block)
{
    StyledText result;
    result.newBlock(block);
    result.append(text, format);
    return result;
}

void StyledText::newBlock(const QTextBlockFormat& format)
{
    blocks.append(Block { format, {} });
}

void StyledText::append(const QString& text, const QTextCharFormat& format, const QTextBlockFormat& block)
{
    if (blocks.isEmpty()) {
        newBlock(block);
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            newBlock(blocks.last().format);
        }
        if (!lines[i].isEmpty()) {
            blocks.last().runs.append(Run { lines[i], format });
        }
    }
}

bool StyledText::isEmpty() const
{
    for (const Block& block : blocks) {
        for (const Run& run : block.runs) {
            if (!run.text.isEmpty()) {
                return false;
            }
        }
    }
    return blocks.size() <= 1;
}

QString StyledText::toPlainText() const
{
    QStringList lines;
    for (const Block& block : blocks) {
        lines.append(block.text());
    }
    return lines.join(QLatin1Char('\n'));
}

QList<StyledText::Run> StyledText::runs() const
{
    QList<Run> result;
    for (const Block& block : blocks) {
        result.append(block.runs);
    }
    return result;
}

void StyledText::writeTo(QTextDocument& document) const
{
    document.clear();
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        QTextCharFormat first = block.runs.isEmpty() ? QTextCharFormat() : block.runs.first().format;
        if (i == 0) {
            cursor.setBlockFormat(block.format);
            cursor.setBlockCharFormat(first);
        } else {
            cursor.insertBlock(block.format, first);
        }
        for (const Run& run : block.runs) {
            // insertText takes the text as it stands: no markup is interpreted.
            cursor.insertText(run.text, run.format);
        }
    }
}

namespace TextFormat
{

QTextCharFormat make(const QFont& font, OverlayColor::Role role, const QColor& color)
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(color);
    format.setProperty(OverlayColor::colorRoleProperty, static_cast<int>(role));
    return format;
}

QTextCharFormat make(const QFont& font, OverlayColor::Role role, const QPalette& palette, const QColor& accent)
{
    const QColor color
        = role == OverlayColor::Role::accent && accent.isValid() ? accent : OverlayColor::color(role, palette);
    return make(font, role, color);
}

std::optional<OverlayColor::Role> role(const QTextCharFormat& format)
{
    if (!format.hasProperty(OverlayColor::colorRoleProperty)) {
        return std::nullopt;
    }
    return static_cast<OverlayColor::Role>(format.intProperty(OverlayColor::colorRoleProperty));
}

QFont font(const QTextCharFormat& format)
{
    return format.font();
}

} // namespace TextFormat

namespace
{

bool sameText(const StyledText& a, const StyledText& b)
{
    if (a.blocks.size() != b.blocks.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.blocks.size(); ++i) {
        const StyledText::Block& x = a.blocks[i];
        const StyledText::Block& y = b.blocks[i];
        if (x.runs.size() != y.runs.size() || x.format != y.format) {
            return false;
        }
        for (qsizetype j = 0; j < x.runs.size(); ++j) {
            if (x.runs[j].text != y.runs[j].text || x.runs[j].format != y.runs[j].format) {
                return false;
            }
        }
    }
    return true;
}

// A document without a paint device lays text out at the primary screen's
// resolution.
double layoutDotsPerInch()
{
    const QScreen* screen
        = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->logicalDotsPerInchY() : 0;
}

} // namespace

QSizeF QtTextMeasurer::measure(const StyledText& text, double width) const
{
    const double dotsPerInch = layoutDotsPerInch();
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_recent.size(); ++i) {
            const Measured& measured = m_recent[i];
            if (measured.width == width && measured.dotsPerInch == dotsPerInch && sameText(measured.text, text)) {
                const QSizeF size = measured.size;
                m_recent.move(i, 0);
                return size;
            }
        }
    }
    QTextDocument document;
    text.writeTo(document);
    document.setTextWidth(std::max(width, 1.0));
    const QSizeF size(document.idealWidth(), document.size().height());
    std::lock_guard lock(m_mutex);
    m_recent.prepend(Measured { text, width, dotsPerInch, size });
    if (m_recent.size() > kept) {
        m_recent.removeLast();
    }
    return size;
}

void QtTextMeasurer::forget() const
{
    std::lock_guard lock(m_mutex);
    m_recent.clear();
}

} // namespace qelt
