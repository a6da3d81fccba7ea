#pragma once

// The overlay's body as this desktop draws it: a rounded, slightly translucent
// fill in the window colour (the menu material), an opaque paper layer on the
// paper style, a one-pixel border in the separator colour and a drop shadow
// drawn into the margin around the body. The body is centred in the surface,
// sized by the action bar's preferred size; changing shape can be animated
// (0.22 s, easing out), and the success and failure pulses swell or shrink the
// body for a moment. A palette change recolours everything at once.

#include "QeltPlatform/overlay/GlassSurface.h"
#include "QeltPlatform/overlay/OverlayAnimation.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace qelt
{

class OverlayActionBar;

class BlurSurface : public QWidget, public GlassSurface
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds morphDuration { 220 };
    static constexpr std::chrono::milliseconds successPulse { 140 }; // each way
    static constexpr std::chrono::milliseconds failurePulse { 100 }; // each way

    struct Shadow {
        float opacity = 0;
        double radius = 0;
        double offset = 0; // downwards on screen
        bool operator==(const Shadow&) const = default;
    };

    explicit BlurSurface(const QRect& frame, QWidget* parent = nullptr);
    ~BlurSurface() override;

    void morph(OverlayShape shape, bool animated) override;
    void setActions(const QList<OverlayAction>& actions) override;
    void setGrid(const QList<OverlayAction>& grid) override;
    void setMessage(const std::optional<OverlayMessage>& message) override;
    std::optional<OverlayMessage> currentMessage() const override;
    OverlayMessageTools messageTools() const override;
    void setMessageTools(const OverlayMessageTools& tools) override;
    void setPinned(bool pinned) override;
    QSizeF preferredSize(OverlayShape shape) const override;
    std::optional<QString> actionID(const QPoint& point) const override;
    std::optional<QRect> actionFrame(const QString& id) const override;
    std::optional<OverlayAction> action(const QString& id) const override;
    QRect contentFrame() const override;
    bool isDragHandle(const QPoint& point) const override;
    void setHighlight(const std::optional<QString>& id) override;
    void confirmAction(const QString& id) override;
    void applyStyle() override;
    void playFeedback(FeedbackKind kind) override;
    QWidget* widget() override
    {
        return this;
    }

    OverlayShape currentShape() const
    {
        return m_currentShape;
    }
    OverlayActionBar* bar() const
    {
        return m_bar;
    }
    QWidget* body() const
    {
        return m_effect;
    }
    double cornerRadius() const
    {
        return m_radius;
    }
    bool showsPaper() const;
    Shadow shadow() const;

    // The drop shadow of a body of this size and corner radius, as painted: an
    // image `spread` (twice the shadow's radius, rounded up) larger than the
    // body on every side. A shadow is blurred once per size class: a body
    // longer than its corners and the blur need shares the image of one just
    // long enough, whose uniform middle is stretched to its length.
    QImage shadowPicture(const QSizeF& size, double radius, const Shadow& shadow) const;
    // The same shadow blurred for exactly this size.
    static QImage blurredShadow(const QSize& size, double radius, const Shadow& shadow);
    // How many shadows this surface has blurred so far.
    int shadowsBlurred() const
    {
        return m_shadowsBlurred;
    }
    // The body's scale during a feedback pulse (1 otherwise).
    double pulseScale() const
    {
        return m_pulseScale;
    }
    bool isMorphing() const
    {
        return m_morph.isRunning();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Body;

    void placeBody(bool animated);
    void setBodyFrame(const QRectF& frame, double radius);
    void shapeWindow();

    QWidget* m_effect = nullptr; // the body (a Body)
    OverlayActionBar* m_bar = nullptr;
    OverlayShape m_currentShape = OverlayShape::capsule;
    QRectF m_bodyFrame;
    double m_radius = 0;
    // The outline last given to the window, what it was made from, and the
    // window it was given to: the same outline is neither made again (a
    // rounded outline is costly to turn into a region) nor sent again.
    struct WindowOutline {
        QRect body;
        double radius = 0;
        QPoint offset;
        QRegion region;
        QPointer<QWidget> window;
    };
    WindowOutline m_windowOutline;
    double m_pulseScale = 1;
    OverlayAnimation m_morph;
    OverlayAnimation m_pulse;
    mutable QHash<QString, QImage> m_shadows; // by size class
    mutable int m_shadowsBlurred = 0;
};

} // namespace qelt
