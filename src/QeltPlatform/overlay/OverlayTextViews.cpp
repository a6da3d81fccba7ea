#include "QeltPlatform/overlay/OverlayTextViews.h"

#include "QeltPlatform/overlay/OverlayPlainTextView.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace qelt
{

FlippedDocumentView::FlippedDocumentView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
}

OverlaySelectableTextField::OverlaySelectableTextField(QWidget* parent)
    : QTextEdit(parent)
{
    setUpSelectableText(*this);
    setAcceptRichText(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
}

namespace
{

qsizetype units(const StyledText& text)
{
    qsizetype count = std::max<qsizetype>(text.blocks.size() - 1, 0);
    for (const StyledText::Block& block : text.blocks) {
        for (const StyledText::Run& run : block.runs) {
            count += run.text.size();
        }
    }
    return count;
}

} // namespace

void OverlaySelectableTextField::setStyledText(const StyledText& text)
{
    m_text = text;
    if (units(text) > laidOutWholeUnits) {
        document()->clear();
        if (!m_onDemand) {
            m_onDemand = new OverlayPlainTextView(this);
            m_onDemand->setGeometry(rect());
            m_onDemand->show();
        }
        const QTextCharFormat format = text.blocks.isEmpty() || text.blocks.front().runs.isEmpty()
            ? QTextCharFormat()
            : text.blocks.front().runs.front().format;
        m_onDemand->setText(text.toPlainText(), format);
    } else {
        delete std::exchange(m_onDemand, nullptr);
        text.writeTo(*document());
    }
    // The text was inserted at the field's cursor, which moved to its end.
    setTextCursor(QTextCursor(document()));
    verticalScrollBar()->setValue(0);
}

void OverlaySelectableTextField::setScrollsItself(bool scrolls)
{
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (policy == verticalScrollBarPolicy()) {
        return;
    }
    setVerticalScrollBarPolicy(policy);
    setViewportMargins(0, 0, scrolls ? scrollBarGap : 0, 0);
    // Either way the text shows from its top: while the field was too low to
    // show a line, keeping its cursor in view may have scrolled it.
    verticalScrollBar()->setValue(0);
}

bool OverlaySelectableTextField::scrollsItself() const
{
    return m_onDemand || verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

QAbstractScrollArea* OverlaySelectableTextField::scrollingView()
{
    return m_onDemand ? static_cast<QAbstractScrollArea*>(m_onDemand) : this;
}

void OverlaySelectableTextField::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    if (m_onDemand) {
        m_onDemand->setGeometry(rect());
    }
}

void OverlaySelectableTextField::setTextOpacity(double opacity)
{
    m_opacity = opacity;
    viewport()->update();
}

void OverlaySelectableTextField::paintEvent(QPaintEvent* event)
{
    if (m_opacity >= 1) {
        QTextEdit::paintEvent(event);
        return;
    }
    // Each glyph at the field's opacity; a working note has no overlapping glyphs.
    QPainter painter(viewport());
    painter.setOpacity(m_opacity);
    document()->drawContents(&painter, QRectF(QPointF(), viewport()->size()));
}

} // namespace qelt
