#include "QeltPlatform/overlay/DictionaryTypesetter.h"

#include "QeltPlatform/overlay/OverlayGeometry.h"

#include "QeltCore/Strings.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace DictionaryTypesetter
{

using OverlayColor::Role;

StyledText headword(const OverlayDictEntry& entry, const OverlayStyle& style, const QPalette& palette)
{
    StyledText text = StyledText::plain(entry.word, TextFormat::make(style.dictHeadwordFont(), Role::label, palette));
    if (entry.selection && !entry.selection->isEmpty()) {
        text.append(QStringLiteral("  ") + TrPlatform::tr("划选 “%1”").arg(*entry.selection),
            TextFormat::make(style.dictCaptionFont(), Role::tertiaryLabel, palette));
    }
    return text;
}

StyledText phonetic(const OverlayDictEntry::Phonetic& phonetic, const OverlayStyle& style, const QPalette& palette)
{
    return StyledText::plain(phonetic.text, TextFormat::make(style.dictPhoneticFont(), Role::secondaryLabel, palette));
}

std::optional<QString> regionLabel(const std::optional<QString>& region)
{
    if (region == QStringLiteral("uk")) {
        return TrPlatform::tr("英");
    }
    if (region == QStringLiteral("us")) {
        return TrPlatform::tr("美");
    }
    return std::nullopt;
}

double widestLabel(const QList<OverlayDictEntry::Sense>& senses, const OverlayStyle& style)
{
    const QTextCharFormat labelFormat = TextFormat::make(style.dictLabelFont(), Role::accent, QColor(Qt::black));
    double widest = 0;
    for (const auto& sense : senses) {
        if (sense.label) {
            const QSizeF size = OverlayGeometry::measurer().measure(StyledText::plain(*sense.label, labelFormat), 1e6);
            widest = std::max(widest, size.width());
        }
    }
    return std::ceil(widest);
}

StyledText senses(const QList<OverlayDictEntry::Sense>& senses, const OverlayStyle& style, const QColor& accent,
    const QPalette& palette)
{
    const bool anyLabel = std::any_of(senses.begin(), senses.end(), [](const auto& s) { return s.label.has_value(); });
    ParagraphStyle paragraph;
    paragraph.lineSpacing = style.usableLineSpacing();
    paragraph.spacingAfter = senseSpacingAfter;
    if (anyLabel) {
        const double indent = std::min(widestLabel(senses, style) + labelGap, maxSenseIndent);
        paragraph.headIndent = indent;
        paragraph.firstLineHeadIndent = 0;
        paragraph.tabStops = { indent };
        paragraph.defaultTabInterval = indent;
    }
    const QTextBlockFormat block = paragraph.toFormat();
    const QTextCharFormat labelFormat = TextFormat::make(style.dictLabelFont(), Role::accent, palette, accent);
    const QTextCharFormat textFormat = TextFormat::make(style.messageFont(), Role::label, palette);
    StyledText text;
    for (const auto& sense : senses) {
        text.newBlock(block);
        if (sense.label) {
            text.append(*sense.label, labelFormat);
        }
        // Senses break only between entries: a line feed inside a gloss stays in its paragraph.
        QString gloss = sense.text;
        gloss.replace(QLatin1Char('\n'), QChar::LineSeparator);
        text.append(anyLabel ? QStringLiteral("\t") + gloss : gloss, textFormat);
    }
    return text;
}

StyledText footer(const QString& text, const OverlayStyle& style, const QPalette& palette)
{
    return StyledText::plain(text, TextFormat::make(style.dictFooterFont(), Role::tertiaryLabel, palette));
}

} // namespace DictionaryTypesetter

DictRegionBadge::DictRegionBadge(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_text);
}

QFont DictRegionBadge::badgeFont()
{
    static const QFont font = OverlayStyle::systemFont(9, QFont::DemiBold);
    return font;
}

void DictRegionBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, OverlayColor::color(OverlayColor::Role::quaternaryLabel, palette()));
    painter.setFont(badgeFont());
    painter.setPen(OverlayColor::color(OverlayColor::Role::secondaryLabel, palette()));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
}

void DictRegionBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

} // namespace qelt
