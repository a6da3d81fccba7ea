#include "QeltPlatform/overlay/OverlayActionButton.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayContentView.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"

#include "QeltCore/Strings.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace qelt
{

namespace
{

const QString pinnedSymbol = QStringLiteral("pin.fill");
const QString confirmSymbol = QStringLiteral("checkmark");
const QString chevronSymbol = QStringLiteral("chevron.right");
constexpr double chevronSide = 8;

bool isPaper()
{
    return OverlayGeometry::style().surface == OverlayStyle::Surface::paper;
}

// The button as assistive technology sees it: a push button with its name
// and a Press action. It never takes the keyboard: the overlay leaves the
// focus in the user's document.
class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(OverlayActionButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = false;
        state.focused = false;
        return state;
    }
    QStringList actionNames() const override
    {
        return { pressAction() };
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            static_cast<OverlayActionButton*>(widget())->press();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        return {};
    }
};

QAccessibleInterface* buttonAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(OverlayActionButton::staticMetaObject.className())) {
        return new ButtonAccessible(static_cast<OverlayActionButton*>(object));
    }
    return nullptr;
}

} // namespace

QFont OverlayActionButton::labelFont()
{
    return OverlayStyle::systemFont(12);
}

OverlayActionButton::OverlayActionButton(
    OverlayAction action, std::optional<double> iconPointSize, Role role, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_role(role)
    , m_pointSize(iconPointSize.value_or(OverlayGeometry::iconSize()))
{
    const double side = m_pointSize + 3;
    if (m_action.iconPath) {
        QImageReader reader(*m_action.iconPath);
        reader.setScaledSize(QSize(qRound(side * 2), qRound(side * 2)));
        m_fileImage = reader.read();
    }
    if (m_fileImage.isNull()) {
        m_originalSymbol = SymbolCatalog::contains(m_action.icon) ? m_action.icon : SymbolCatalog::fallbackSymbol;
    }
    setAttribute(Qt::WA_TranslucentBackground);
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&buttonAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setAccessibleName(m_action.accessibilityTitle());
    refreshTooltip();
    applyBackground();
}

OverlayActionButton::~OverlayActionButton()
{
    m_confirmTimer.cancel();
}

QString OverlayActionButton::shownSymbol() const
{
    switch (m_shown) {
    case ShownImage::pinned:
        return pinnedSymbol;
    case ShownImage::confirm:
        return confirmSymbol;
    case ShownImage::original:
        break;
    }
    return m_originalSymbol;
}

void OverlayActionButton::setPinned(bool pinned)
{
    if (m_action.id != OverlayToolAction::pinID) {
        return;
    }
    m_isPinned = pinned;
    if (!isConfirming()) {
        m_shown = pinned ? ShownImage::pinned : ShownImage::original;
    }
    refreshTooltip();
    applyBackground();
}

void OverlayActionButton::setHighlighted(bool highlighted)
{
    m_isHighlighted = highlighted;
}

void OverlayActionButton::refreshTooltip()
{
    const QString text = m_isPinned ? TrPlatform::tr("取消固定浮层") : m_action.accessibilityTitle();
    setToolTip(text);
    setAccessibleName(text);
}

void OverlayActionButton::press()
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* view = qobject_cast<OverlayContentView*>(ancestor)) {
            view->tapAction(m_action.id);
            return;
        }
    }
}

void OverlayActionButton::flashConfirmation()
{
    m_confirmTimer.cancel();
    m_shown = ShownImage::confirm;
    update();
    QPointer<OverlayActionButton> self(this);
    m_confirmTimer = os::current().scheduler().after(confirmationDuration, [self] {
        if (!self) {
            return;
        }
        self->m_confirmTimer = Timer();
        self->m_shown = self->m_isPinned ? ShownImage::pinned : ShownImage::original;
        self->applyBackground();
    });
}

void OverlayActionButton::applyBackground()
{
    update();
}

OverlayActionButton::Colors OverlayActionButton::colors() const
{
    const QPalette& pal = palette();
    const QColor accent = OverlayGeometry::style().accentColor(pal);
    const bool emphasised = m_isHighlighted || m_isPinned;
    Colors result;
    if (emphasised) {
        result.highlight = accent;
        result.highlight.setAlphaF(0.18f);
    } else if (m_role == Role::tool && isPaper()) {
        result.highlight = OverlayColor::color(OverlayColor::Role::quaternaryLabel, pal);
    } else {
        result.highlight = QColor(Qt::transparent);
    }
    const bool accentIcon = emphasised
        || (m_role == Role::action && m_action.id != OverlayAction::moreID && m_action.id != OverlayAction::backID);
    result.icon = accentIcon ? accent : OverlayColor::color(OverlayColor::Role::label, pal);
    result.label = m_action.id == OverlayAction::backID ? OverlayColor::color(OverlayColor::Role::secondaryLabel, pal)
                                                        : result.icon;
    if (emphasised) {
        // On the tinted highlight the accent label and symbol are drawn a shade
        // deeper, so that they still read (text at 4.5:1, the symbol at 3:1).
        const bool dark = OverlayColor::isDark(pal);
        const auto surface = [dark](QColor background) {
            return background.alpha() == 255 ? background : (dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
        };
        const QList<QColor> behind { OverlayColor::composite(result.highlight, surface(pal.color(QPalette::Window))),
            OverlayColor::composite(result.highlight, surface(pal.color(QPalette::Base))) };
        result.label = OverlayColor::legibleOver(result.label, behind, !dark);
        result.icon = OverlayColor::legibleOver(result.icon, behind, !dark, 3.0);
    }
    if (isConfirming()) {
        // The check stays green for its whole time.
        result.icon = OverlayColor::color(OverlayColor::Role::systemGreen, pal);
        result.label = result.icon;
    }
    return result;
}

QRectF OverlayActionButton::highlightRect() const
{
    const bool label = m_action.showsLabel;
    double dx = label ? 3 : 2;
    double dy = 3;
    if (m_role == Role::tool && !label && isPaper()) {
        dx = 1;
        dy = 6;
    }
    return QRectF(rect()).adjusted(dx, dy, -dx, -dy);
}

double OverlayActionButton::highlightRadius() const
{
    const double c = (m_role == Role::tool && isPaper()) ? 12 : 8;
    return std::max(0.0, std::min(c, highlightRect().height() / 2));
}

QRectF OverlayActionButton::iconRect() const
{
    const double side = m_pointSize + 3;
    const double y = (height() - side) / 2;
    if (m_action.showsLabel) {
        return QRectF(10, y, side, side);
    }
    return QRectF((width() - side) / 2, y, side, side);
}

QRectF OverlayActionButton::labelRect() const
{
    if (!m_action.showsLabel) {
        return {};
    }
    const QRectF icon = iconRect();
    const QFontMetricsF metrics(labelFont());
    const double left = icon.right() + 7;
    const double right = std::min(left + metrics.horizontalAdvance(m_action.title), width() - 8.0);
    const double h = metrics.height();
    return QRectF(left, (height() - h) / 2, std::max(0.0, right - left), h);
}

double OverlayActionButton::labelledWidth() const
{
    const double side = m_pointSize + 3;
    if (!m_action.showsLabel) {
        return side + 20;
    }
    return 10 + side + 7 + QFontMetricsF(labelFont()).horizontalAdvance(m_action.title) + 8;
}

QRectF OverlayActionButton::chevronRect() const
{
    if (!m_action.expandsToSubmenu) {
        return {};
    }
    const QRectF icon = iconRect();
    return QRectF(icon.right() + 4 - chevronSide, icon.bottom() + 3 - chevronSide, chevronSide, chevronSide);
}

void OverlayActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    const Colors drawn = colors();
    if (drawn.highlight.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(highlightRect(), highlightRadius(), highlightRadius());
        painter.fillPath(path, drawn.highlight);
    }
    const QRectF icon = iconRect();
    QImage image;
    if (m_shown == ShownImage::original && !m_fileImage.isNull()) {
        image = m_action.iconIsTemplate ? SymbolCatalog::tinted(m_fileImage, drawn.icon) : m_fileImage;
        // Scaled proportionally into the icon square.
        const QSizeF fitted = QSizeF(image.size()).scaled(icon.size(), Qt::KeepAspectRatio);
        const QRectF target(icon.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    } else {
        QString symbol = shownSymbol();
        if (m_shown == ShownImage::pinned && !SymbolCatalog::contains(symbol)) {
            symbol = m_originalSymbol;
        }
        image = SymbolCatalog::image(symbol, icon.width(), drawn.icon, dpr);
        painter.drawImage(icon, image);
    }
    if (m_action.showsLabel) {
        painter.setFont(labelFont());
        painter.setPen(drawn.label);
        const QRectF area = labelRect();
        const QString text = QFontMetricsF(labelFont()).elidedText(m_action.title, Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    if (m_action.expandsToSubmenu) {
        const QColor tertiary = OverlayColor::color(OverlayColor::Role::tertiaryLabel, palette());
        painter.drawImage(chevronRect(), SymbolCatalog::image(chevronSymbol, chevronSide, tertiary, dpr));
    }
}

void OverlayActionButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

} // namespace qelt
