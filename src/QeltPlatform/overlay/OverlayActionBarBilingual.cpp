// The bilingual and dictionary layouts of the action bar's message panel: the
// source column beside the translations (with the screenshot of a screenshot
// translation), and the dictionary card, with their sizes and the scrolling
// that follows a streaming translation.

#include "QeltPlatform/overlay/OverlayActionBar.h"

#include "QeltPlatform/overlay/DictionaryTypesetter.h"
#include "QeltPlatform/overlay/OverlayColors.h"

#include "QeltCore/Strings.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qelt
{

namespace
{

using OverlayColor::Role;

constexpr double columnGap = 25;
constexpr double dictionaryMinColumn = 220;
constexpr double rowHeight = 20;
constexpr double speakerWidth = 22;
constexpr double sectionHeaderHeight = 20;
constexpr double leastBodyRoom = 60;

void place(QWidget* widget, const QRectF& frame)
{
    widget->setGeometry(QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height())));
}

QSizeF measure(const StyledText& text, double width)
{
    return OverlayGeometry::measurer().measure(text, width);
}

StyledText badgeText(const QString& text)
{
    return StyledText::plain(text, TextFormat::make(DictRegionBadge::badgeFont(), Role::secondaryLabel, QColor()));
}

} // namespace

ScreenshotView::ScreenshotView(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ScreenshotView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void ScreenshotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, QColor(0, 0, 0, 10));
    if (!m_image.isNull()) {
        painter.save();
        painter.setClipPath(path);
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
        painter.restore();
    }
    QColor border = OverlayColor::color(Role::separator, palette());
    border.setAlphaF(border.alphaF() * 0.6f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

bool OverlayActionBar::showsScreenshot() const
{
    return !m_screenshot.isNull();
}

QScrollArea* OverlayActionBar::columnInUse() const
{
    return m_dictionaryEntry ? m_bilingualScroll : m_translationScroll;
}

QWidget* OverlayActionBar::documentInUse() const
{
    return m_dictionaryEntry ? static_cast<QWidget*>(m_bilingualDocument) : m_translationDocument;
}

bool OverlayActionBar::userScrolledAway() const
{
    const QScrollArea* column = columnInUse();
    const double documentHeight = column->widget()->height();
    const double visible = column->height();
    const double bottom = column->verticalScrollBar()->value() + visible;
    return documentHeight > visible && documentHeight - bottom > scrolledAwayThreshold;
}

void OverlayActionBar::configureBilingual(const OverlayBilingual& content)
{
    if (content.imagePNG) {
        if (m_screenshot.isNull()) {
            // Only PNG data are read here, whatever the bytes claim to be.
            m_screenshot = QImage::fromData(*content.imagePNG, "PNG");
        }
    } else {
        m_screenshot = QImage();
    }
    const bool screenshot = showsScreenshot();
    m_sourceImage->setImage(m_screenshot);
    m_sourceImage->setHidden(!screenshot);
    m_imageHeader->setHidden(!screenshot);
    m_imageHeader->setText(TrPlatform::tr("原始截图"));

    std::optional<OverlaySection> dictionarySection;
    if (!screenshot) {
        for (const OverlaySection& section : content.translations) {
            if (section.dictionaryEntry) {
                dictionarySection = section;
                break;
            }
        }
    }
    configureDictionary(dictionarySection);
    const bool card = m_dictionaryEntry.has_value();
    m_sourceHeader->setHidden(card);
    m_sourceBody->setHidden(card);
    m_bilingualDivider->setHidden(card);
    QWidget* noteParent = card ? static_cast<QWidget*>(m_bilingualDocument) : m_translationDocument;
    if (m_bilingualNote->parentWidget() != noteParent) {
        const bool hidden = m_bilingualNote->isHidden();
        m_bilingualNote->setParent(noteParent);
        m_bilingualNote->setHidden(hidden);
    }
    m_sourceHeader->setText(screenshot ? TrPlatform::tr("OCR 原文") : TrPlatform::tr("原文"));

    const OverlayStyle& style = OverlayGeometry::style();
    ParagraphStyle paragraph;
    paragraph.lineSpacing = style.usableLineSpacing();
    paragraph.spacingAfter = 3;
    m_sourceBody->setStyledText(StyledText::plain(content.original,
        TextFormat::make(style.messageFont(), Role::secondaryLabel, OverlayColor::currentPalette()),
        paragraph.toFormat()));
    m_bilingualNote->setStyledText(StyledText::plain(content.note.value_or(QString()),
        TextFormat::make(OverlayStyle::systemFont(11), Role::secondaryLabel, OverlayColor::currentPalette())));
    m_bilingualNote->setHidden(!content.note.has_value());
}

void OverlayActionBar::updateBilingualScrollVisibility()
{
    const bool content = m_bilingual.has_value();
    const bool card = content && m_dictionaryEntry.has_value();
    m_bilingualScroll->setHidden(!card);
    m_sourceScroll->setHidden(!content || card);
    m_translationScroll->setHidden(!content || card);
    m_bilingualDivider->setHidden(!content || card);
}

void OverlayActionBar::clearBilingual()
{
    m_bilingual.reset();
    m_screenshot = QImage();
    m_sourceImage->setImage(QImage());
    m_sourceImage->setHidden(true);
    m_imageHeader->setHidden(true);
    configureDictionary(std::nullopt);
    m_sourceHeader->setHidden(false);
    m_sourceBody->setHidden(false);
    m_bilingualNote->setStyledText(StyledText());
    m_bilingualNote->setHidden(true);
    for (QScrollArea* scroll : { m_sourceScroll, m_translationScroll, m_bilingualScroll }) {
        scroll->setHidden(true);
        scroll->verticalScrollBar()->setValue(0);
    }
    m_bilingualDivider->setHidden(true);
}

void OverlayActionBar::configureDictionary(const std::optional<OverlaySection>& section)
{
    m_dictionaryEntry = section ? section->dictionaryEntry : std::nullopt;
    for (const PhoneticViews& views : m_dictPhoneticViews) {
        delete views.badge;
        delete views.text;
        delete views.speaker;
    }
    m_dictPhoneticViews.clear();
    if (!m_dictionaryEntry) {
        m_dictHeadword->setHidden(true);
        m_dictSenses->setHidden(true);
        m_dictFooter->setHidden(true);
        return;
    }
    const OverlayStyle& style = OverlayGeometry::style();
    const QPalette palette = OverlayColor::currentPalette();
    m_dictHeadword->setStyledText(DictionaryTypesetter::headword(*m_dictionaryEntry, style, palette));
    m_dictSenses->setStyledText(
        DictionaryTypesetter::senses(m_dictionaryEntry->senses, style, style.accentColor(palette), palette));
    m_dictFooter->setStyledText(DictionaryTypesetter::footer(section->service, style, palette));
    m_dictHeadword->setHidden(false);
    m_dictSenses->setHidden(false);
    m_dictFooter->setHidden(false);
    for (const OverlayDictEntry::Phonetic& phonetic : m_dictionaryEntry->phonetics) {
        PhoneticViews views;
        if (const auto label = DictionaryTypesetter::regionLabel(phonetic.region)) {
            views.badge = new DictRegionBadge(*label, m_bilingualDocument);
            views.badge->setGeometry(QRect());
            views.badge->setHidden(false);
        }
        views.text = new OverlaySelectableTextField(m_bilingualDocument);
        views.text->setGeometry(QRect());
        views.text->setStyledText(DictionaryTypesetter::phonetic(phonetic, style, palette));
        views.text->setHidden(false);
        views.speaker = new OverlayActionButton(
            OverlayToolAction::speak(phonetic.region), 11, OverlayActionButton::Role::action, m_bilingualDocument);
        views.speaker->setGeometry(QRect());
        views.speaker->setHidden(false);
        m_dictPhoneticViews.append(views);
    }
}

OverlayActionBar::PhoneticFrames OverlayActionBar::dictPhoneticFrames(double width, double top) const
{
    PhoneticFrames frames;
    double x = 0;
    double y = top;
    for (const PhoneticViews& views : m_dictPhoneticViews) {
        double bw = 0, bh = 0, d = 0;
        if (views.badge) {
            const QSizeF size = measure(badgeText(views.badge->text()), 1e6);
            bw = std::ceil(size.width()) + 10;
            bh = std::ceil(size.height()) + 3;
            d = bw + 5;
        }
        const QSizeF text = measure(views.text->styledText(), std::max(width - 6, 1.0));
        const double tw = std::ceil(text.width()) + 6;
        const double th = std::ceil(text.height()) + 1;
        const double need = d + tw + 1 + speakerWidth;
        if (x > 0 && x + need > width) {
            y += rowHeight;
            x = 0;
        }
        frames.badges.append(views.badge ? QRectF(x, y + (rowHeight - bh) / 2, bw, bh) : QRectF());
        frames.texts.append(QRectF(x + d, y + (rowHeight - th) / 2, std::min(width - d, tw), th));
        frames.speakers.append(QRectF(std::min(width - speakerWidth, x + d + tw + 1), y, speakerWidth, rowHeight));
        x += d + tw + 1 + speakerWidth + 12;
    }
    frames.bottom = m_dictPhoneticViews.isEmpty() ? top : y + rowHeight;
    return frames;
}

double OverlayActionBar::dictionaryStackHeight(double width, double room) const
{
    const double hH = measuredHeight(m_dictHeadword, std::max(width - 32, 1.0)) + 1;
    double height = m_dictPhoneticViews.isEmpty() ? hH : dictPhoneticFrames(width, hH + 5).bottom;
    const double textWidth = std::max(width - 6, 1.0);
    height += 12 + (measuredHeight(m_dictSenses, textWidth) + 1) + 12 + (measuredHeight(m_dictFooter, textWidth) + 1);
    for (qsizetype i = 0; i < m_sectionViews.size(); ++i) {
        if (!m_sectionViews[i].body->isHidden()) {
            height += 37 + sectionBodyHeight(i, textWidth, room);
        }
    }
    if (!m_bilingualNote->isHidden()) {
        height += 10 + measuredHeight(m_bilingualNote, textWidth) + 1;
    }
    return height;
}

double OverlayActionBar::dictionaryNaturalWidth() const
{
    const double M = OverlayGeometry::textMaxWidth - 2 * textInset();
    const double textWidth = std::max(M - 6, 1.0);
    double row = 0;
    for (qsizetype i = 0; i < m_dictPhoneticViews.size(); ++i) {
        const PhoneticViews& views = m_dictPhoneticViews[i];
        if (i > 0) {
            row += 12;
        }
        if (views.badge) {
            row += std::ceil(measure(badgeText(views.badge->text()), 1e6).width()) + 15;
        }
        row += measuredWidth(views.text, textWidth) + 29;
    }
    double widest = row;
    widest = std::max(widest, measuredWidth(m_dictHeadword, std::max(M - 32, 1.0)) + 32);
    widest = std::max(widest, measuredWidth(m_dictSenses, textWidth) + 6);
    for (const SectionViews& section : m_sectionViews) {
        if (!section.body->isHidden()) {
            widest = std::max(widest, measuredWidth(section.body, textWidth) + 6);
        }
    }
    return std::clamp(std::ceil(widest), dictionaryMinColumn, M);
}

// The room a section's body has in a column of that visible height: under its
// header, the whole column.
double OverlayActionBar::bodyRoom(double visibleHeight) const
{
    return std::max(visibleHeight - sectionHeaderHeight, leastBodyRoom);
}

// A finished body is at most as tall as its room, and scrolls itself beyond;
// a streaming one is as tall as its text, and the column follows its end.
double OverlayActionBar::sectionBodyHeight(qsizetype index, double textWidth, double room) const
{
    const double whole = measuredHeight(m_sectionViews[index].body, textWidth) + 1;
    return m_streamingSectionIndex == index ? whole : std::min(whole, room);
}

// One answer section from its top: the header with the streaming spinner and
// the section's buttons on the right, then the body. Gives the body's bottom.
double OverlayActionBar::placeSection(qsizetype index, double top, double width, double textWidth, double room)
{
    const SectionViews& section = m_sectionViews[index];
    const QList<OverlayActionButton*> buttons = section.actionButtons();
    const auto k = static_cast<double>(buttons.size());
    double spinner = 0;
    if (m_streamingSectionIndex == index) {
        place(m_sectionSpinner, QRectF(width - 24 * k - 20, top + 2, 16, 16));
        spinner = 20;
    }
    place(section.header, QRectF(0, top + 2, std::max(width - 2 - 24 * k - spinner, 0.0), 16));
    for (qsizetype j = 0; j < buttons.size(); ++j) {
        place(buttons[j], QRectF(width - 24 * (k - j), top, 24, 20));
    }
    const double bodyHeight = sectionBodyHeight(index, textWidth, room);
    place(section.body, QRectF(0, top + 20, width, bodyHeight));
    section.body->setScrollsItself(bodyHeight < measuredHeight(section.body, textWidth) + 1);
    return top + 20 + bodyHeight;
}

void OverlayActionBar::layoutDictionary(const QRectF& rect)
{
    const double inset = textInset();
    // The scroll views have no frame and no scroll bars: their visible area is their frame.
    const QRectF column = rect.adjusted(inset, inset, -inset, -inset);
    place(m_bilingualScroll, column);
    const double W = std::max(std::round(column.width()), 1.0);
    const double V = std::round(column.height());
    const double room = bodyRoom(V);
    double H = std::max({ dictionaryStackHeight(W, room), V, 0.0 });
    if (m_appendedStreamingAnchorY) {
        H = std::max(H, V + *m_appendedStreamingAnchorY);
    }
    m_bilingualDocument->resize(qRound(W), qRound(H));

    const double hH = measuredHeight(m_dictHeadword, std::max(W - 32, 1.0)) + 1;
    place(m_dictHeadword, QRectF(0, 0, W - 26, hH));
    for (const SectionViews& section : m_sectionViews) {
        if (section.body->isHidden()) {
            place(section.copy, QRectF(W - 24, 0, 24, 20));
            break;
        }
    }
    double y = hH;
    if (!m_dictPhoneticViews.isEmpty()) {
        const PhoneticFrames frames = dictPhoneticFrames(W, hH + 5);
        for (qsizetype i = 0; i < m_dictPhoneticViews.size(); ++i) {
            if (m_dictPhoneticViews[i].badge) {
                place(m_dictPhoneticViews[i].badge, frames.badges[i]);
            }
            place(m_dictPhoneticViews[i].text, frames.texts[i]);
            place(m_dictPhoneticViews[i].speaker, frames.speakers[i]);
        }
        y = frames.bottom;
    }
    const double textWidth = std::max(W - 6, 1.0);
    const double sH = measuredHeight(m_dictSenses, textWidth) + 1;
    const double fH = measuredHeight(m_dictFooter, textWidth) + 1;
    place(m_dictSenses, QRectF(0, y + 12, W, sH));
    place(m_dictFooter, QRectF(0, y + 12 + sH + 12, W, fH));
    double K = y + 12 + sH + 12 + fH;
    for (qsizetype i = 0; i < m_sectionViews.size(); ++i) {
        const SectionViews& section = m_sectionViews[i];
        if (section.body->isHidden()) {
            continue;
        }
        place(m_sectionDividerViews[i], QRectF(0, K + 8, W, 1));
        K = placeSection(i, K + 17, W, textWidth, room);
    }
    if (!m_bilingualNote->isHidden()) {
        place(m_bilingualNote, QRectF(0, K + 10, W, measuredHeight(m_bilingualNote, textWidth) + 1));
    }
}

double OverlayActionBar::imageBlockHeight(double width) const
{
    if (!showsScreenshot()) {
        return 0;
    }
    const double iw = m_screenshot.width();
    const double ih = m_screenshot.height();
    const double D = iw > 0 && ih > 0 ? std::ceil(width * ih / iw) : 0;
    return D + 30;
}

double OverlayActionBar::sectionsHeight(double measureWidth, double room) const
{
    double S = 0;
    for (qsizetype i = 0; i < m_sectionViews.size(); ++i) {
        if (i > 0) {
            S += 17;
        }
        S += sectionBodyHeight(i, measureWidth, room) + 20;
    }
    if (!m_bilingualNote->isHidden()) {
        S += (S > 0 ? 10 : 0) + measuredHeight(m_bilingualNote, measureWidth) + 1;
    }
    return S;
}

void OverlayActionBar::layoutBilingual(const QRectF& rect)
{
    const double inset = textInset();
    const QRectF F = rect.adjusted(inset, inset, -inset, -inset);
    const double c = std::max((F.width() - columnGap) / 2, 120.0);
    place(m_sourceScroll, QRectF(F.left(), F.top(), c, F.height()));
    place(m_translationScroll, QRectF(F.left() + c + columnGap, F.top(), c, F.height()));
    place(m_bilingualDivider, QRectF(F.left() + c + 12, F.top(), 1, F.height()));
    const double sw = std::max<double>(m_sourceScroll->width(), 1);
    const double tw = std::max<double>(m_translationScroll->width(), 1);

    double B = 0;
    if (showsScreenshot()) {
        place(m_imageHeader, QRectF(0, 2, sw, 16));
        const double block = imageBlockHeight(sw);
        const double D = block - 30;
        place(m_sourceImage, QRectF(0, 20, sw, D));
        B = D + 30;
    }
    place(m_sourceHeader, QRectF(0, B + 2, sw, 16));
    const double sourceHeight = measuredHeight(m_sourceBody, std::max(sw - 6, 1.0)) + 1;
    place(m_sourceBody, QRectF(0, B + 20, sw, sourceHeight));
    m_sourceDocument->resize(
        qRound(sw), qRound(std::max<double>(m_sourceScroll->height(), imageBlockHeight(sw) + sourceHeight + 20)));

    const double textWidth = std::max(tw - 6, 1.0);
    const double V = m_translationScroll->height();
    const double room = bodyRoom(V);
    double y = 0;
    for (qsizetype i = 0; i < m_sectionViews.size(); ++i) {
        if (i > 0) {
            place(m_sectionDividerViews[i], QRectF(0, y + 8, tw, 1));
            y += 17;
        }
        y = placeSection(i, y, tw, textWidth, room);
    }
    y = m_sectionViews.isEmpty() ? 10 : y + 10;
    if (!m_bilingualNote->isHidden()) {
        place(m_bilingualNote, QRectF(0, y, tw, measuredHeight(m_bilingualNote, textWidth) + 1));
    }
    double H = std::max({ sectionsHeight(textWidth, room), V, 0.0 });
    if (m_appendedStreamingAnchorY) {
        H = std::max(H, V + *m_appendedStreamingAnchorY);
    }
    m_translationDocument->resize(qRound(tw), qRound(H));
}

double OverlayActionBar::bilingualNaturalColumn() const
{
    const double M = (OverlayGeometry::bilingualMaxWidth - columnGap - 2 * textInset()) / 2;
    const double textWidth = std::max(M - 6, 1.0);
    double widest = measuredWidth(m_sourceBody, textWidth) + 6;
    for (const SectionViews& section : m_sectionViews) {
        widest = std::max(widest, measuredWidth(section.body, textWidth) + 6);
    }
    const double least
        = showsScreenshot() ? OverlayGeometry::bilingualImageMinColumn : OverlayGeometry::bilingualMinColumn;
    return std::clamp(widest, least, M);
}

QSizeF OverlayActionBar::bilingualSize() const
{
    const double inset = textInset();
    if (m_dictionaryEntry) {
        const double w = dictionaryNaturalWidth();
        return QSizeF(
            w + 2 * inset, std::min(dictionaryStackHeight(w) + 2 * inset, OverlayGeometry::bilingualMaxHeight));
    }
    const double c = bilingualNaturalColumn();
    const double textWidth = std::max(c - 6, 1.0);
    const double source = imageBlockHeight(c) + measuredHeight(m_sourceBody, textWidth) + 1 + 20;
    const double translations = sectionsHeight(textWidth, bodyRoomUnbounded);
    return QSizeF(2 * c + columnGap + 2 * inset,
        std::min(std::max(source, translations) + 2 * inset, OverlayGeometry::bilingualMaxHeight));
}

void OverlayActionBar::revealStreamingSection()
{
    if (!m_bilingual || !m_streamingSectionIndex || *m_streamingSectionIndex >= m_sectionViews.size()) {
        return;
    }
    const int k = *m_streamingSectionIndex;
    QScrollArea* column = columnInUse();
    const double V = column->height();
    if (V <= 0) {
        return;
    }
    QWidget* document = column->widget();
    const double top = m_sectionViews[k].header->geometry().top();
    double target = 0;
    if (k == 0) {
        target = std::max(std::min(document->height() - V, top - 8), 0.0);
    } else {
        const OverlayStyle& style = OverlayGeometry::style();
        const QFontMetricsF metrics(style.messageFont());
        const double line
            = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading() + style.usableLineSpacing());
        target = std::max(top - 17 - 2 * line, 0.0);
        m_appendedStreamingAnchorY = target;
        if (document->height() < V + target) {
            document->resize(document->width(), qRound(V + target));
        }
    }
    column->verticalScrollBar()->setValue(qRound(target));
}

void OverlayActionBar::openFinishedSection()
{
    const std::optional<int> k = std::exchange(m_pendingOpenSection, std::nullopt);
    if (!m_bilingual || !k || *k >= m_sectionViews.size()) {
        return;
    }
    const double top = *k == 0 ? 0 : m_sectionViews[*k].header->geometry().top() - 8;
    columnInUse()->verticalScrollBar()->setValue(qRound(std::max(top, 0.0)));
}

void OverlayActionBar::followBilingualTail()
{
    if (!m_bilingual || !m_streamingSectionIndex) {
        return;
    }
    QScrollArea* column = columnInUse();
    const double V = column->height();
    if (V <= 0) {
        return;
    }
    column->verticalScrollBar()->setValue(qRound(std::max(column->widget()->height() - V, 0.0)));
}

} // namespace qelt
