#include "QeltApp/settings/SettingsRow.h"

#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt
{

SettingsRow::SettingsRow(
    const QString& label, const std::optional<QString>& note, QWidget* field, QWidget* accessory, QWidget* parent)
    : QWidget(parent)
    , m_field(field)
    , m_accessory(accessory ? accessory : new QWidget)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(noteSpacing);

    auto* line = new QHBoxLayout;
    m_line = line;
    line->setSpacing(spacing);
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFixedWidth(labelWidth);
    // A label longer than the widest column wraps instead of being cut.
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    line->addWidget(m_label, 0, Qt::AlignVCenter);
    line->addWidget(m_field, 1, Qt::AlignVCenter);
    m_accessory->setParent(this);
    m_accessory->setFixedWidth(accessoryWidth);
    line->addWidget(m_accessory, 0, Qt::AlignVCenter);
    column->addLayout(line);
    if (!label.isEmpty()) {
        PaneKit::tieLabel(m_label, m_field);
    }

    if (note) {
        setNote(*note);
    }
}

void SettingsRow::layFieldOut(const QList<QWidget*>& before, const QList<QWidget*>& after, int gap, bool fills)
{
    const int at = m_line->indexOf(m_field);
    m_line->removeWidget(m_field);
    auto* column = new QHBoxLayout;
    column->setSpacing(gap);
    for (QWidget* widget : before) {
        column->addWidget(widget, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_field, fills ? 1 : 0, Qt::AlignVCenter);
    for (QWidget* widget : after) {
        column->addWidget(widget, 0, Qt::AlignVCenter);
    }
    if (!fills) {
        column->addStretch(1);
    }
    m_line->insertLayout(at, column, 1);
}

void SettingsRow::extendFieldToTheEnd()
{
    // A hidden filler takes neither its width nor the spacing before it.
    m_line->removeWidget(m_accessory);
    m_accessory->hide();
}

bool SettingsRow::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        shareLabelColumn(window());
    }
    return QWidget::event(event);
}

int SettingsRow::labelOnOneLine() const
{
    if (m_label->text().isEmpty()) {
        return 0;
    }
    const QMargins margins = m_label->contentsMargins();
    const double words = QFontMetricsF(m_label->font()).horizontalAdvance(m_label->text());
    return int(std::ceil(words)) + margins.left() + margins.right() + 2 * m_label->margin() + 1;
}

void SettingsRow::setLabelColumn(int width)
{
    if (m_label->minimumWidth() == width && m_label->maximumWidth() == width) {
        return;
    }
    m_label->setFixedWidth(width);
    if (m_note) {
        m_note->setContentsMargins(width + spacing, 0, 0, 0);
    }
}

void SettingsRow::shareLabelColumn(QWidget* form)
{
    // Found by their type: a row has no meta-object of its own.
    QList<SettingsRow*> rows;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<SettingsRow*>(widget)) {
            rows.append(row);
        }
    }
    int width = labelWidth;
    for (const SettingsRow* row : rows) {
        if (row->isVisibleTo(form)) {
            width = std::max(width, row->labelOnOneLine());
        }
    }
    width = std::min(width, widestLabelWidth);
    for (SettingsRow* row : rows) {
        row->setLabelColumn(width);
    }
}

void SettingsRow::setNote(const QString& text)
{
    if (!m_note) {
        m_note = SettingsStyle::captionLabel(text, QStringLiteral("secondary"), true, this);
        m_note->setContentsMargins(m_label->minimumWidth() + spacing, 0, 0, 0);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_note);
    }
    m_note->setText(text);
}

} // namespace qelt
