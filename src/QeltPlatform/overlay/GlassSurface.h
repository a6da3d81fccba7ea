#pragma once

// The visible body of one overlay: it draws the capsule or the result panel,
// hosts the action bar, changes between the capsule and the panel shape and
// answers the overlay controller's questions (which button is under the
// pointer, is this a drag handle, where is the body). The controller owns one
// surface and talks to it only through this interface.
//
// This desktop has no glass material: the factory always makes the blur
// surface (BlurSurface), which paints its own translucent body.

#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"

#include "QeltCore/overlay/OverlayMessage.h"
#include "QeltCore/overlay/OverlayStateMachine.h"

#include <QPoint>
#include <QRect>
#include <QSizeF>

#include <memory>
#include <optional>

class QWidget;

namespace qelt
{

class GlassSurface
{
public:
    virtual ~GlassSurface() = default;

    virtual void morph(OverlayShape shape, bool animated) = 0;
    virtual void setActions(const QList<OverlayAction>& actions) = 0;
    virtual void setGrid(const QList<OverlayAction>& grid) = 0;
    virtual void setMessage(const std::optional<OverlayMessage>& message) = 0;
    virtual std::optional<OverlayMessage> currentMessage() const = 0;
    virtual OverlayMessageTools messageTools() const = 0;
    virtual void setMessageTools(const OverlayMessageTools& tools) = 0;
    virtual void setPinned(bool pinned) = 0;
    virtual QSizeF preferredSize(OverlayShape shape) const = 0;
    // Points are in the surface's own coordinates.
    virtual std::optional<QString> actionID(const QPoint& point) const = 0;
    virtual std::optional<OverlayAction> action(const QString& id) const = 0;
    // Where the shown button of that action is, in the surface's coordinates.
    virtual std::optional<QRect> actionFrame(const QString& id) const = 0;
    virtual QRect contentFrame() const = 0;
    virtual bool isDragHandle(const QPoint& point) const = 0;
    virtual void setHighlight(const std::optional<QString>& id) = 0;
    virtual void confirmAction(const QString& id) = 0;
    virtual void applyStyle() = 0;
    virtual void playFeedback(FeedbackKind kind) = 0;

    // The surface as a widget, to put into the overlay's window.
    virtual QWidget* widget() = 0;
};

namespace GlassSurfaceFactory
{

// Never on this desktop.
bool isLiquidGlassAvailable();
// Always a blur surface; the style's glass is drawn as card.
std::unique_ptr<GlassSurface> make(const OverlayStyle& style, const QRect& frame);

} // namespace GlassSurfaceFactory

} // namespace qelt
