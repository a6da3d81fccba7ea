#include "QeltPlatform/overlay/MarkdownText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace qelt::MarkdownText
{

namespace
{

using OverlayColor::Role;

// The parse never needs a resource; an answer's image or file reference must
// not be read even if something asks the document to lay itself out.
class InertDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl&) override
    {
        return {};
    }
};

bool isCodeBlock(const QTextBlockFormat& format)
{
    return format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage);
}

bool isThematicBreak(const QTextBlockFormat& format)
{
    return format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

bool isOrdered(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return true;
    default:
        return false;
    }
}

struct BlockLook {
    QFont font;
    Role role = Role::label;
    std::optional<Role> background;
    QString marker;
    ParagraphStyle paragraph;
};

BlockLook lookOf(const QTextBlock& block, const OverlayStyle& style)
{
    const QTextBlockFormat format = block.blockFormat();
    BlockLook look { style.messageFont(), Role::label, std::nullopt, {}, commonParagraph(style) };
    if (const int level = format.headingLevel(); level > 0) {
        const double bump = headerBump[std::clamp(level, 1, 3) - 1];
        look.font = OverlayStyle::systemFont(style.usableFontSize() + bump, QFont::DemiBold);
        look.paragraph.spacingBefore = headerSpacingBefore;
    }
    if (const QTextList* list = block.textList()) {
        const QTextListFormat listFormat = list->format();
        const int depth = std::max(listFormat.indent(), 1);
        // The item's own list decides its marker, so a bullet nested in a
        // numbered list stays a bullet.
        look.marker = isOrdered(listFormat.style())
            ? QString::number(list->itemNumber(block) + 1) + QStringLiteral(". ")
            : QStringLiteral("\u2022 ");
        look.paragraph.firstLineHeadIndent = (depth - 1) * listIndentStep;
        look.paragraph.headIndent = depth * listIndentStep;
    }
    if (isCodeBlock(format)) {
        look.font = OverlayStyle::monospacedFont(style.usableFontSize() - 1);
        look.background = Role::quaternaryLabel;
        look.paragraph.firstLineHeadIndent = codeIndent;
        look.paragraph.headIndent = codeIndent;
    }
    if (const int quotes = format.intProperty(QTextFormat::BlockQuoteLevel); quotes > 0) {
        look.role = Role::secondaryLabel;
        look.paragraph.firstLineHeadIndent += quoteIndent * quotes;
        look.paragraph.headIndent += quoteIndent * quotes;
    }
    return look;
}

bool hasHan(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

QTextCharFormat runFormat(const BlockLook& look, const QTextCharFormat& parsed, const QString& text, bool inHeader,
    const QColor& accent, const QPalette& palette)
{
    const bool code = parsed.fontFixedPitch();
    QFont font = code ? OverlayStyle::monospacedFont(look.font.pixelSize() - 1) : look.font;
    // A code block is shaded as one block (its paragraph's background); inline
    // code is shaded run by run.
    std::optional<Role> background;
    if (code && !look.background) {
        background = Role::quaternaryLabel;
    }
    // A header is bold already in the parse; only its own weight counts.
    bool bold = !inHeader && parsed.fontWeight() > QFont::Medium;
    bool italic = parsed.fontItalic();
    // Chinese has no italic: a slanted face is a distorted one. Emphasis is
    // carried by weight instead.
    if (italic && hasHan(text)) {
        italic = false;
        bold = true;
    }
    font = withTraits(font, bold, italic);
    const bool link = parsed.isAnchor();
    QTextCharFormat format = TextFormat::make(font, link ? Role::accent : look.role, palette, accent);
    if (parsed.fontStrikeOut()) {
        format.setFontStrikeOut(true);
    }
    if (link) {
        format.setFontUnderline(true);
    }
    if (background) {
        format.setBackground(OverlayColor::color(*background, palette));
    }
    return format;
}

} // namespace

ParagraphStyle commonParagraph(const OverlayStyle& style)
{
    ParagraphStyle paragraph;
    paragraph.lineSpacing = style.usableLineSpacing();
    paragraph.spacingAfter = paragraphSpacingAfter;
    return paragraph;
}

QFont withTraits(QFont font, bool bold, bool italic)
{
    if (bold) {
        font.setBold(true);
    }
    if (italic) {
        font.setItalic(true);
    }
    return font;
}

StyledText plain(const QString& text, const OverlayStyle& style, const QPalette& palette)
{
    return StyledText::plain(
        text, TextFormat::make(style.messageFont(), Role::label, palette), commonParagraph(style).toFormat());
}

StyledText render(const QString& text, const OverlayStyle& style, const QColor& accent, const QPalette& palette)
{
    InertDocument parsed;
    parsed.setMarkdown(
        text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));

    StyledText result;
    bool previousWasCode = false;
    QVariant previousFence;
    for (QTextBlock block = parsed.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const bool code = isCodeBlock(format);
        if (isThematicBreak(format)) {
            result.newBlock(commonParagraph(style).toFormat());
            result.append(
                QString(12, QChar(0x2500)), TextFormat::make(style.messageFont(), Role::tertiaryLabel, palette));
            previousWasCode = false;
            continue;
        }
        if (block.text().isEmpty() && !code) {
            continue; // the parse's empty trailing paragraphs
        }
        const BlockLook look = lookOf(block, style);
        // The parse gives one paragraph per code line; the answer's code block is one block.
        const QVariant fence = format.property(QTextFormat::BlockCodeFence);
        const bool continuesCode = code && previousWasCode && fence == previousFence;
        if (continuesCode) {
            result.blocks.last().runs.append(
                StyledText::Run { QString(QChar::LineSeparator), runFormat(look, {}, {}, false, accent, palette) });
        } else {
            QTextBlockFormat blockFormat = look.paragraph.toFormat();
            if (look.background) {
                blockFormat.setBackground(OverlayColor::color(*look.background, palette));
            }
            result.newBlock(blockFormat);
            if (!look.marker.isEmpty()) {
                result.append(look.marker, TextFormat::make(look.font, Role::secondaryLabel, palette));
            }
        }
        previousWasCode = code;
        previousFence = fence;
        const bool header = format.headingLevel() > 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat parsedFormat = fragment.charFormat();
            QString runText = fragment.text();
            if (parsedFormat.isImageFormat()) {
                // An image shows its alternative text; its source is never read.
                runText = parsedFormat.stringProperty(QTextFormat::ImageAltText);
            }
            runText.replace(QChar::ObjectReplacementCharacter, QString());
            if (runText.isEmpty()) {
                continue;
            }
            result.blocks.last().runs.append(
                StyledText::Run { runText, runFormat(look, parsedFormat, runText, header, accent, palette) });
        }
    }
    if (result.isEmpty()) {
        return plain(text, style, palette);
    }
    return result;
}

} // namespace qelt::MarkdownText
