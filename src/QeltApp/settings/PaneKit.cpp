#include "QeltApp/settings/PaneKit.h"

#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>

namespace qelt
{

namespace
{

bool isDark(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightnessF() < 0.5;
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SettingsSymbols::icon(symbol, color, size).pixmap(QSize(size, size), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    // A decoration: the text beside it says everything.
    label->setAccessibleName(QString());
    return label;
}

} // namespace

namespace PaneKit
{

QWidget* focusTarget(QWidget* field)
{
    if (!field || field->focusPolicy() != Qt::NoFocus) {
        return field;
    }
    if (field->focusProxy()) {
        return field->focusProxy();
    }
    const auto children = field->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->focusPolicy() != Qt::NoFocus) {
            return child;
        }
    }
    return field;
}

void tintSelection(QAbstractItemView* view)
{
    QPalette pal = view->palette();
    const QColor accent = SettingsStyle::accentColor(view);
    const QColor base = pal.color(QPalette::Base);
    const QColor tint = QColor::fromRgbF(accent.redF() * 0.22 + base.redF() * 0.78,
        accent.greenF() * 0.22 + base.greenF() * 0.78, accent.blueF() * 0.22 + base.blueF() * 0.78);
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        pal.setColor(group, QPalette::Highlight, tint);
        pal.setColor(group, QPalette::HighlightedText, pal.color(QPalette::Text));
    }
    view->setPalette(pal);
}

QScrollArea* formScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

void tieLabel(QLabel* label, QWidget* field)
{
    if (!label || !field) {
        return;
    }
    QWidget* target = focusTarget(field);
    label->setBuddy(target);
    if (target->accessibleName().isEmpty()) {
        target->setAccessibleName(label->text());
    }
}

void name(QWidget* control, const QString& accessibleName)
{
    control->setAccessibleName(accessibleName);
    if (control->toolTip().isEmpty()) {
        control->setToolTip(accessibleName);
    }
}

} // namespace PaneKit

SegmentedControl::SegmentedControl(const QStringList& segments, const QString& accessibleName, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    // The chosen segment in the accent colour, the others on the field colour,
    // so that the choice reads in light and dark alike.
    setStyleSheet(
        QStringLiteral("QToolButton { padding: 3px 12px; border: 1px solid palette(mid); background: palette(button);"
                       " color: palette(button-text); }"
                       "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                       " border-color: palette(highlight); }"));
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(segments[i]);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::StrongFocus);
        // Heard as "choice, group": "纸面, 浮层材质".
        button->setAccessibleName(segments[i]);
        button->setAccessibleDescription(accessibleName);
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    if (!segments.isEmpty()) {
        m_group->button(0)->setChecked(true);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the segment already chosen leaves it chosen and says nothing.
        if (m_picked != id) {
            m_picked = id;
            Q_EMIT picked(id);
        }
    });
}

int SegmentedControl::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
        m_picked = index;
    }
}

int SegmentedControl::count() const
{
    return static_cast<int>(m_group->buttons().size());
}

QAbstractButton* SegmentedControl::segment(int index) const
{
    return m_group->button(index);
}

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return { 32, 18 };
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QPalette pal = palette();
    QColor fill = isChecked() ? SettingsStyle::accentColor(this) : SettingsStyle::tertiaryColor(this);
    if (!isEnabled()) {
        fill.setAlphaF(0.45);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(isDark(this) && !isChecked() ? pal.color(QPalette::WindowText) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SettingsStyle::accentColor(this), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

WarningLine::WarningLine(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor colour = warningColor(this);
    m_symbol = symbolLabel(QStringLiteral("exclamationmark.triangle"), colour, 14, this);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    SettingsStyle::setTextColor(m_text, colour);
    row->addWidget(m_text, 1);
    hide();
}

QColor WarningLine::warningColor(const QWidget* widget)
{
    // Both reach at least 4.5:1 on the window colour of their palette.
    return isDark(widget) ? QColor(255, 159, 10) : QColor(178, 80, 0);
}

void WarningLine::setMessage(const std::optional<QString>& message)
{
    m_text->setText(message.value_or(QString()));
    setAccessibleName(message.value_or(QString()));
    setVisible(message.has_value());
}

QString WarningLine::message() const
{
    return m_text->text();
}

HintLine::HintLine(const QString& symbol, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbolLabel(symbol, SettingsStyle::secondaryColor(this), 13, this), 0, Qt::AlignTop);
    m_text = SettingsStyle::captionLabel(text, QStringLiteral("secondary"), true, this);
    row->addWidget(m_text, 1);
}

void HintLine::setText(const QString& text)
{
    m_text->setText(text);
}

QString HintLine::text() const
{
    return m_text->text();
}

SmallButton::SmallButton(const QString& text, QWidget* parent)
    : QPushButton(parent)
{
    // The font first: the size the text needs is measured in it.
    setFont(SettingsStyle::captionFont());
    setText(text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAutoDefault(false);
}

QSize SmallButton::sizeHint() const
{
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) + 4);
    int width = fontMetrics().horizontalAdvance(text()) + padding;
    if (!icon().isNull()) {
        width += iconSize().width() + 4;
    }
    return QSize(width, QLineEdit().sizeHint().height());
}

QSize SmallButton::minimumSizeHint() const
{
    return sizeHint();
}

SymbolButton::SymbolButton(const QString& symbol, const QString& accessibleName, QWidget* parent)
    : QToolButton(parent)
    , m_symbol(symbol)
{
    // Before it is named: the name is announced with the kit's interface.
    PaneKit::useKitAccessibility(this);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    PaneKit::name(this, accessibleName);
    repaintSymbol();
}

SymbolButton* SymbolButton::plus(const QString& tooltip, QWidget* parent)
{
    auto* button = new SymbolButton(QStringLiteral("plus"), TrApp::tr("添加"), parent);
    button->setToolTip(tooltip);
    button->setFixedWidth(24);
    return button;
}

SymbolButton* SymbolButton::minus(const QString& tooltip, QWidget* parent)
{
    auto* button = new SymbolButton(QStringLiteral("minus"), TrApp::tr("删除"), parent);
    button->setToolTip(tooltip);
    button->setFixedWidth(24);
    return button;
}

void SymbolButton::setSymbol(const QString& symbol)
{
    if (symbol != m_symbol) {
        m_symbol = symbol;
        repaintSymbol();
    }
}

void SymbolButton::setInstantMenu(QMenu* menu)
{
    PaneKit::attachMenu(this, menu);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
}

void SymbolButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        repaintSymbol();
    }
}

void SymbolButton::repaintSymbol()
{
    setIcon(SettingsSymbols::icon(m_symbol, palette().color(QPalette::WindowText)));
}

} // namespace qelt
