#include "QeltApp/settings/SettingsStyle.h"

#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltPlatform/overlay/OverlayColors.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace qelt::SettingsStyle
{

namespace
{

QColor blend(const QColor& text, const QColor& background, double amount)
{
    return QColor::fromRgbF(text.redF() * amount + background.redF() * (1 - amount),
        text.greenF() * amount + background.greenF() * (1 - amount),
        text.blueF() * amount + background.blueF() * (1 - amount));
}

QPalette paletteOf(const QWidget* widget)
{
    return widget ? widget->palette() : QApplication::palette();
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

// The rounded panel behind a section's rows.
class Panel : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette pal = palette();
        const QColor fill = panelColor(pal);
        painter.setPen(QPen(blend(pal.color(QPalette::WindowText), pal.color(QPalette::Window), 0.12), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

const QString captionFollower = QStringLiteral("qelt.captionColour");

// The palette a widget inherits: its parent's, or the application's for a window.
QPalette surroundings(const QWidget* widget)
{
    return widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
}

// Runs its widget's palette work again once a change of the palette the widget
// inherits has gone through the whole window. A change the widget's own
// palette makes (the work itself, a colour set on it) is no reason.
class PaletteFollower : public QObject
{
public:
    PaletteFollower(QWidget* widget, std::function<void()> apply)
        : QObject(widget)
        , m_widget(widget)
        , m_apply(std::move(apply))
        , m_seen(surroundings(widget))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::PaletteChange && !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(
                this, [this] { follow(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void follow()
    {
        m_pending = false;
        const QPalette now = surroundings(m_widget);
        if (now == m_seen) {
            return;
        }
        m_seen = now;
        m_apply();
    }

    QWidget* m_widget;
    std::function<void()> m_apply;
    QPalette m_seen;
    bool m_pending = false;
};

void applyTextColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

} // namespace

void followPalette(QWidget* widget, std::function<void()> apply)
{
    apply();
    new PaletteFollower(widget, std::move(apply));
}

void followSymbol(QLabel* label, const QString& symbol, int size, std::function<QColor()> colour)
{
    followPalette(label, [label, symbol, size, colour = std::move(colour)] {
        label->setPixmap(
            SettingsSymbols::icon(symbol, colour(), size).pixmap(QSize(size, size), label->devicePixelRatioF()));
    });
}

void tertiaryLine(QFrame* line)
{
    followPalette(line, [line] {
        QPalette pal = line->palette();
        pal.setColor(QPalette::WindowText, tertiaryColor(line->parentWidget()));
        line->setPalette(pal);
    });
}

QFont bodyFont()
{
    return QApplication::font();
}

QFont captionFont()
{
    QFont font = bodyFont();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QFont caption2Font()
{
    QFont font = bodyFont();
    font.setPointSizeF(font.pointSizeF() * 0.78);
    return font;
}

QFont monospacedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(bodyFont().pointSizeF());
    return font;
}

QColor secondaryColor(const QWidget* widget)
{
    const QPalette pal = paletteOf(widget);
    return blend(pal.color(QPalette::WindowText), pal.color(QPalette::Window), 0.62);
}

QColor tertiaryColor(const QWidget* widget)
{
    const QPalette pal = paletteOf(widget);
    return blend(pal.color(QPalette::WindowText), pal.color(QPalette::Window), 0.42);
}

QColor readableText(const QColor& color, const QWidget* widget)
{
    const QPalette pal = paletteOf(widget);
    const bool dark = isDark(pal);
    return OverlayColor::legibleOver(
        color, { pal.color(QPalette::Window), pal.color(QPalette::Base), panelColor(pal) }, !dark);
}

QColor accentColor(const QWidget* widget)
{
    // The selection colour may be shaded deep for white text on it: as a
    // symbol's colour it still reads at 3:1 on the window and fields.
    const QPalette pal = paletteOf(widget);
    const bool dark = isDark(pal);
    return OverlayColor::legibleOver(
        pal.color(QPalette::Highlight), { pal.color(QPalette::Window), pal.color(QPalette::Base) }, !dark, 3.0);
}

QColor panelColor(const QPalette& palette)
{
    return isDark(palette) ? palette.color(QPalette::Window).lighter(125) : palette.color(QPalette::Base);
}

QColor errorColor(const QWidget* widget)
{
    return readableText(isDark(paletteOf(widget)) ? QColor(255, 105, 97) : QColor(215, 0, 21), widget);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // A colour set by hand is the caller's to keep up: the caption's own
    // colour no longer follows the palette.
    delete widget->findChild<QObject*>(captionFollower, Qt::FindDirectChildrenOnly);
    applyTextColor(widget, color);
}

QLabel* captionLabel(const QString& text, const QString& role, bool wrap, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont());
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    const bool tertiary = role == QLatin1String("tertiary");
    auto colour = [label, tertiary] {
        // From where the label sits: its own palette carries its colour.
        const QWidget* around = label->parentWidget();
        applyTextColor(label, readableText(tertiary ? tertiaryColor(around) : secondaryColor(around), around));
    };
    colour();
    (new PaletteFollower(label, colour))->setObjectName(captionFollower);
    return label;
}

Section::Section(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 12, 20, 8);
    outer->setSpacing(6);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header, this);
        QFont font = bodyFont();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        title->setContentsMargins(4, 0, 0, 0);
        outer->addWidget(title);
    }
    auto* panel = new Panel(this);
    m_rows = new QVBoxLayout(panel);
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(10);
    outer->addWidget(panel);
}

void Section::setFooter(const QString& text)
{
    if (!m_footer) {
        m_footer = captionLabel(text, QStringLiteral("secondary"), true, this);
        m_footer->setContentsMargins(4, 0, 4, 0);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_footer);
    }
    m_footer->setText(text);
}

} // namespace qelt::SettingsStyle
