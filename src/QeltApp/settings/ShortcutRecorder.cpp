#include "QeltApp/settings/ShortcutRecorder.h"

#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/os/KeyEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace qelt
{

namespace
{

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
constexpr qreal cornerRadius = 6;

QFont capFont()
{
    QFont font = SettingsStyle::bodyFont();
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(const QString& display, QWidget* parent)
    : QAbstractButton(parent)
    , m_display(display)
{
    setObjectName(QStringLiteral("shortcutRecorder"));
    setCursor(Qt::PointingHandCursor);
    setFont(capFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { clicked(); });
    updateAccessibleText();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Quietly: the owner is going too.
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}

void ShortcutRecorder::setDisplay(const QString& display)
{
    m_display = display;
    updateAccessibleText();
}

void ShortcutRecorder::setRecording(bool recording)
{
    if (!recording) {
        removeFilter();
    }
    if (m_recording != recording) {
        m_recording = recording;
        updateAccessibleText();
    }
}

quint32 ShortcutRecorder::modifierMask(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::MetaModifier) {
        mask |= os::ShortcutModifiers::command;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= os::ShortcutModifiers::option;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= os::ShortcutModifiers::control;
    }
    if (modifiers & Qt::ShiftModifier) {
        mask |= os::ShortcutModifiers::shift;
    }
    return mask;
}

ShortcutRecorder::Decision ShortcutRecorder::decide(const QKeyEvent& event)
{
    const quint32 mask = modifierMask(event.modifiers());
    const bool holdsCommandKey
        = (mask & (os::ShortcutModifiers::command | os::ShortcutModifiers::option | os::ShortcutModifiers::control))
        != 0;
    const auto code = os::KeyEvents::storedKeyCode(event);
    const bool escape = code ? *code == os::KeyCodes::escape : event.key() == Qt::Key_Escape;
    if (escape && !holdsCommandKey) {
        return { Outcome::cancel, {} };
    }
    if (!holdsCommandKey || !code) {
        return { Outcome::ignore, {} };
    }
    return { Outcome::capture, { *code, mask, os::KeyTable::displayText(*code, mask) } };
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_filtering) {
        return QAbstractButton::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken, so that no shortcut of a window acts on it; the key press
        // that follows comes here too.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return QAbstractButton::eventFilter(watched, event);
    }
    event->accept();
    const Decision decision = decide(*static_cast<QKeyEvent*>(event));
    const QPointer<ShortcutRecorder> self(this);
    switch (decision.outcome) {
    case Outcome::ignore:
        break;
    case Outcome::cancel:
        removeFilter();
        if (self && onCancel) {
            onCancel();
        }
        break;
    case Outcome::capture:
        removeFilter();
        if (self && onCapture) {
            onCapture(decision.shortcut);
        }
        break;
    }
    return true;
}

void ShortcutRecorder::clicked()
{
    const QPointer<ShortcutRecorder> self(this);
    if (m_recording) {
        removeFilter();
        if (self && onCancel) {
            onCancel();
        }
        return;
    }
    if (onBegin) {
        onBegin();
    }
    if (self) {
        installFilter();
    }
}

void ShortcutRecorder::installFilter()
{
    if (m_filtering) {
        return;
    }
    qApp->installEventFilter(this);
    m_filtering = true;
    if (onFilterChanged) {
        onFilterChanged(true);
    }
}

void ShortcutRecorder::removeFilter()
{
    if (!m_filtering) {
        return;
    }
    qApp->removeEventFilter(this);
    m_filtering = false;
    if (onFilterChanged) {
        onFilterChanged(false);
    }
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    removeFilter();
    QAbstractButton::hideEvent(event);
}

QString ShortcutRecorder::shownText() const
{
    return m_recording ? TrApp::tr("按下快捷键…") : m_display;
}

void ShortcutRecorder::updateAccessibleText()
{
    setText(shownText());
    setAccessibleDescription(shownText());
    updateGeometry();
    update();
}

QSize ShortcutRecorder::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(shownText());
    return { width + 2 * horizontalPadding + 2, metrics.height() + 2 * verticalPadding };
}

QSize ShortcutRecorder::minimumSizeHint() const
{
    return sizeHint();
}

void ShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_recording ? SettingsStyle::accentColor(this) : SettingsStyle::secondaryColor(this);
    fill.setAlphaF(m_recording ? 0.18 : 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (hasFocus()) {
        QColor ring = SettingsStyle::accentColor(this);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, shownText());
}

} // namespace qelt
