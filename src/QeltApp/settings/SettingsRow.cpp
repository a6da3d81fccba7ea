#include "QeltApp/settings/SettingsRow.h"

#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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
    // Longer labels of other languages wrap instead of being cut.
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

void SettingsRow::setNote(const QString& text)
{
    if (!m_note) {
        m_note = SettingsStyle::captionLabel(text, QStringLiteral("secondary"), true, this);
        m_note->setContentsMargins(labelWidth + spacing, 0, 0, 0);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_note);
    }
    m_note->setText(text);
}

} // namespace qelt
