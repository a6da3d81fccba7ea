#include "QeltApp/settings/PaneKit.h"

#include "QeltApp/settings/ControlOutlineStyle.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/overlay/OverlayColors.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>

#include <cmath>

namespace qelt
{

namespace
{

bool isDark(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

namespace PaneKit
{

QLabel* symbolLabel(const QString& symbol, int size, std::function<QColor()> colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    SettingsStyle::followSymbol(label, symbol, size, std::move(colour));
    return label;
}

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
    SettingsStyle::followPalette(view, [view] {
        QPalette pal = view->palette();
        // The accent of where the view sits: its own palette carries the tint.
        const QColor accent = SettingsStyle::accentColor(view->parentWidget());
        const QColor base = pal.color(QPalette::Base);
        const QColor tint = QColor::fromRgbF(accent.redF() * 0.22 + base.redF() * 0.78,
            accent.greenF() * 0.22 + base.greenF() * 0.78, accent.blueF() * 0.22 + base.blueF() * 0.78);
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            pal.setColor(group, QPalette::Highlight, tint);
            pal.setColor(group, QPalette::HighlightedText, pal.color(QPalette::Text));
        }
        view->setPalette(pal);
    });
}

void readablePlaceholder(QWidget* field)
{
    SettingsStyle::followPalette(field, [field] {
        QPalette pal = field->palette();
        pal.setColor(QPalette::PlaceholderText, SettingsStyle::secondaryColor(field));
        field->setPalette(pal);
    });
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
    // A value shown as text is heard as itself, labelled by its title: named
    // after the title it would be heard as the title twice and never as the value.
    if (qobject_cast<QLabel*>(target)) {
        return;
    }
    // A button is heard by the words it shows ("Go to …" beside a value);
    // only a control without words of its own is named after the title.
    if (const auto* button = qobject_cast<QAbstractButton*>(target); button && !button->text().isEmpty()) {
        return;
    }
    if (target->accessibleName().isEmpty()) {
        target->setAccessibleName(label->text());
    }
}

void labelAside(QWidget* field, const QString& text)
{
    auto* label = new QLabel(text, field->parentWidget());
    label->setObjectName(QStringLiteral("unseenLabel"));
    label->setTextFormat(Qt::PlainText);
    label->hide();
    label->setBuddy(field);
}

void name(QWidget* control, const QString& accessibleName)
{
    control->setAccessibleName(accessibleName);
    if (control->toolTip().isEmpty()) {
        control->setToolTip(accessibleName);
    }
}

} // namespace PaneKit

SegmentButton::SegmentButton(const QString& text, QWidget* parent)
    : QToolButton(parent)
{
    PaneKit::useKitSwitch(this);
    setText(text);
    setCheckable(true);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::toggled, this, [this] { followState(); });
    followState();
}

SegmentButton::Colours SegmentButton::colours(const QPalette& palette, bool checked, bool hovered, bool pressed)
{
    const auto mix = [](const QColor& base, const QColor& toward, double amount) {
        return QColor::fromRgbF(float(base.redF() + (toward.redF() - base.redF()) * amount),
            float(base.greenF() + (toward.greenF() - base.greenF()) * amount),
            float(base.blueF() + (toward.blueF() - base.blueF()) * amount));
    };
    if (checked) {
        // The selection colour, shaded until the selected text reads on it
        // (a dark desktop's light blue under white text does not); pressed,
        // a shade further from the text.
        const QColor selected = palette.color(QPalette::HighlightedText);
        const bool lightText = selected.lightnessF() >= 0.5;
        const QColor chosen
            = OverlayColor::legibleOver(palette.color(QPalette::Highlight), { selected }, lightText, 4.6);
        const QColor fill = pressed ? (lightText ? chosen.darker(115) : chosen.lighter(115)) : chosen;
        return { fill, selected, chosen };
    }
    const QColor button = palette.color(QPalette::Button);
    const QColor ink = palette.color(QPalette::ButtonText);
    const QColor hoveredFill = mix(button, ink, 0.08);
    const QColor pressedFill = mix(button, ink, 0.16);
    // One text colour for every state, reading on the fill of each.
    const QColor readable
        = OverlayColor::legibleOver(ink, { button, hoveredFill, pressedFill }, ink.lightnessF() < 0.5, 4.6);
    // The edge every control has: the segments show at 3:1 on the window
    // and on a section's panel in light and dark alike.
    return { pressed ? pressedFill : hovered ? hoveredFill : button, readable, ControlOutlineStyle::outline(palette) };
}

QPalette SegmentButton::surroundings() const
{
    // The segment's own palette carries the colour of its text: the roles it
    // is drawn from come from where it sits.
    return parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
}

void SegmentButton::followState()
{
    const QColor ink = colours(surroundings(), isChecked(), false, false).text;
    QPalette pal = palette();
    if (pal.color(QPalette::Active, QPalette::ButtonText) == ink
        && pal.color(QPalette::Inactive, QPalette::ButtonText) == ink) {
        return;
    }
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        pal.setColor(group, QPalette::ButtonText, ink);
    }
    setPalette(pal);
}

void SegmentButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        followState();
    }
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(
        int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * 12 + 2, int(std::ceil(metrics.height())) + 2 * 3 + 2);
}

QSize SegmentButton::minimumSizeHint() const
{
    return sizeHint();
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Colours colour = colours(surroundings(), isChecked(), underMouse() && isEnabled(), isDown());
    painter.fillRect(rect(), colour.fill);
    painter.setPen(QPen(colour.border, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QColor ink = colour.text;
    if (!isEnabled()) {
        ink.setAlphaF(0.45f);
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(isChecked() ? colour.text : SettingsStyle::accentColor(this), 1.5));
        painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

SegmentedControl::SegmentedControl(const QStringList& segments, const QString& accessibleName, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new SegmentButton(segments[i], this);
        m_group->addButton(button, i);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Heard as "choice, group": "纸面, 浮层材质".
        button->setAccessibleName(segments[i]);
        button->setAccessibleDescription(accessibleName);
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
    // Before it is named: the name is announced with the kit's interface.
    PaneKit::useKitSwitch(this);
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
    m_symbol = PaneKit::symbolLabel(
        QStringLiteral("exclamationmark.triangle"), 14, [this] { return warningColor(this); }, this);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    SettingsStyle::followPalette(m_text, [this] { SettingsStyle::setTextColor(m_text, warningColor(this)); });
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
    QLabel* mark = PaneKit::symbolLabel(
        symbol, 13, [this] { return SettingsStyle::secondaryColor(this); }, this);
    row->addWidget(mark, 0, Qt::AlignTop);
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
