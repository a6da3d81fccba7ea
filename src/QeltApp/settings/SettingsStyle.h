#pragma once

// The few visual roles the settings panes share, taken from the desktop's
// palette and font so that light and dark themes both work: caption fonts, the
// secondary and tertiary text colours, the accent, and the rounded section
// panel of a grouped form.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace qelt::SettingsStyle
{

QFont bodyFont();
QFont captionFont();
QFont caption2Font();
QFont monospacedFont();

QColor secondaryColor(const QWidget* widget);
QColor tertiaryColor(const QWidget* widget);
// `color` shaded until it reads as text at 4.5:1 on the window, the field and
// a section's panel.
QColor readableText(const QColor& color, const QWidget* widget);
QColor accentColor(const QWidget* widget);
QColor errorColor(const QWidget* widget);
// The fill of a section's rounded panel on `palette`.
QColor panelColor(const QPalette& palette);

// Runs `apply` now, and again whenever the palette `widget` inherits has
// changed (the desktop's theme switched while the window is open), once
// every widget has taken the new palette: colours worked out from the
// palette follow the new one. `apply` must give the same colours when run
// twice on the same palette.
void followPalette(QWidget* widget, std::function<void()> apply);

// A symbol drawn into `label` in the colour `colour` gives, now and again
// after a change of the palette.
void followSymbol(QLabel* label, const QString& symbol, int size, std::function<QColor()> colour);
// A frame's line in the tertiary colour of where it sits, following the palette.
void tertiaryLine(QFrame* line);

// A label in the caption font and the given colour role ("secondary",
// "tertiary"), wrapping when asked; its colour follows the palette.
QLabel* captionLabel(const QString& text, const QString& role, bool wrap, QWidget* parent = nullptr);
// A colour given by hand, which then no longer follows the palette.
void setTextColor(QWidget* widget, const QColor& color);

// A titled group of rows on a rounded panel, with an optional footer.
class Section : public QWidget
{
public:
    explicit Section(const QString& header, QWidget* parent = nullptr);

    QVBoxLayout* rows() const
    {
        return m_rows;
    }
    void setFooter(const QString& text);
    QLabel* footer() const
    {
        return m_footer;
    }

private:
    QVBoxLayout* m_rows;
    QLabel* m_footer = nullptr;
};

} // namespace qelt::SettingsStyle
