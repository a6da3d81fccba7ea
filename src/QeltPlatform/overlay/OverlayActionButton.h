#pragma once

// The one button view of the overlay: capsule actions, grid cells, the result
// panel's tools, per-section copy and retry, and the dictionary card's speaker
// buttons. It draws the action's symbol (or image file), an optional label, a
// submenu chevron, a rounded highlight behind them, the pinned look of the pin
// tool and a 0.9 s green confirmation check. It handles no clicks: the action
// bar finds the button under a point and the overlay reports its identifier.
//
// Colours come from the live style (its accent, whether tools sit on chips)
// and the widget's palette at the moment they are drawn or asked for: a button
// built under one style and shown under another looks like the other.

#include "QeltCore/actions/OverlayAction.h"
#include "QeltCore/time/Clock.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace qelt
{

class OverlayActionButton : public QWidget
{
    Q_OBJECT

public:
    enum class Role { action, tool };
    enum class ShownImage { original, pinned, confirm };

    static constexpr std::chrono::milliseconds confirmationDuration { 900 };

    // Without a point size the icon takes the live style's icon size.
    OverlayActionButton(
        OverlayAction action, std::optional<double> iconPointSize, Role role, QWidget* parent = nullptr);
    ~OverlayActionButton() override;

    const OverlayAction& action() const
    {
        return m_action;
    }
    Role role() const
    {
        return m_role;
    }
    double iconPointSize() const
    {
        return m_pointSize;
    }

    // Shows the pin tool as pinned; every other button ignores it.
    void setPinned(bool pinned);
    bool isPinned() const
    {
        return m_isPinned;
    }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const
    {
        return m_isHighlighted;
    }
    // The green check for 0.9 s on the platform's scheduler; a new flash restarts it.
    void flashConfirmation();
    bool isConfirming() const
    {
        return m_confirmTimer.isActive();
    }
    // Repaints with highlight, icon tint and label colour from the state and the live style.
    void applyBackground();

    bool showsImageFile() const
    {
        return !m_fileImage.isNull();
    }
    QString shownSymbol() const; // the symbol name drawn, empty for an image file
    QRectF highlightRect() const;
    double highlightRadius() const;
    QColor highlightColor() const
    {
        return colors().highlight;
    }
    QColor iconTint() const
    {
        return colors().icon;
    }
    QColor labelColor() const
    {
        return colors().label;
    }
    QRectF iconRect() const;
    QRectF labelRect() const;
    // The font of the label beside the symbol.
    static QFont labelFont();
    // The width that shows the symbol and the whole label (a button without a
    // label: the symbol's square with its margins).
    double labelledWidth() const;
    QRectF chevronRect() const;

    // What a click on the button does, for assistive technology: the overlay
    // window's content view reports the tap as it reports a click's. A button
    // outside an overlay window (the settings' preview) does nothing.
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Colors {
        QColor highlight;
        QColor icon;
        QColor label;
    };
    Colors colors() const;
    void refreshTooltip();

    OverlayAction m_action;
    Role m_role;
    double m_pointSize;
    QString m_originalSymbol; // after the fallback; empty for an image file
    QImage m_fileImage; // the action's image file, when it loaded
    bool m_isHighlighted = false;
    bool m_isPinned = false;
    ShownImage m_shown = ShownImage::original;
    Timer m_confirmTimer;
};

} // namespace qelt
