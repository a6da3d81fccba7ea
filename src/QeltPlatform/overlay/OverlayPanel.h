#pragma once

// The floating overlay's window: borderless, transparent, above other windows
// (full-screen ones included) on every desktop, and never taking the keyboard
// from the application the user works in, not even for a click into the text
// of a message: every key the user types goes on to the document (Escape and
// the hotkeys included), and the text is selected with the mouse (which, as
// on every X11 desktop, puts it in the PRIMARY selection) or copied with the
// panel's copy buttons. While ignoring mouse events every click passes
// through it.
//
// The frame is kept in the desktop code's global space (points, origin at the
// bottom-left of the primary screen, y up) with its fractions, and converted
// to the window system's top-left space once, when the window is placed.

#include "QeltCore/overlay/Point2.h"

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

namespace qelt
{

class OverlayAnimation;

class OverlayPanel final : public QWidget
{
public:
    static constexpr QSizeF defaultSize { 120, 120 };

    explicit OverlayPanel(const QRectF& contentRect);
    ~OverlayPanel() override;

    // The frame in global space.
    QRectF frame() const
    {
        return m_frame;
    }
    void setFrame(const QRectF& frame);
    void setOrigin(QPointF origin);
    Point2 center() const;
    // The frame about `center`, held on the screen that contains it: the
    // window is placed once, where it is to show, never first partly off the
    // screen and then brought back on a later frame.
    void move(Point2 center);
    // `frame` kept inside `visible`; a frame larger than it keeps its right
    // and top edges inside.
    static QRectF heldWithin(const QRectF& frame, const QRectF& visible);
    // `frame` so held within the visible frame of the screen that contains
    // the point (or the main screen); as it is without screens.
    static QRectF heldOnScreen(const QRectF& frame, Point2 point);
    // A new size about the current centre. The overlay controller sets frames
    // itself; the animated form is for other owners.
    void resize(QSizeF size, bool animated);

    // Brought to the front without taking focus, or taken off the screen.
    // Makes the window (not shown) so that its first showing is quick.
    void prepare();
    void orderFront();
    void orderOut();
    bool isOrderedIn() const
    {
        return m_orderedIn;
    }

    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const
    {
        return m_ignoresMouse;
    }
    // The part of the window that is drawn, in its own coordinates: while the
    // panel takes the pointer, it takes it there alone, and the pointer passes
    // through the rest (the margin the shadow is drawn in) to the window
    // below. Until one is given, the whole window takes it.
    void setDrawnOutline(const QRegion& outline);
    void setContentView(QWidget* view);
    QWidget* contentView() const
    {
        return m_contentView;
    }

    // The visible frame of the screen a point lies on, else of the main
    // screen; nothing without screens.
    static std::optional<QRectF> visibleFrameForPoint(QPointF point);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeWindow();
    void setWindowFlagNow(Qt::WindowType flag, bool on);
    void takeInputWhereDrawn();

    QRectF m_frame;
    QWidget* m_contentView = nullptr;
    bool m_orderedIn = false;
    bool m_ignoresMouse = true;
    std::optional<QRegion> m_drawnOutline;
    std::unique_ptr<OverlayAnimation> m_resizeAnimation;
};

} // namespace qelt
