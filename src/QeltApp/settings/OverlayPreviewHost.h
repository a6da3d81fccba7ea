#pragma once

// The live preview of the appearance pane: the overlay's real surface, made by
// the same factory as the floating overlays, showing the capsule with the two
// default buttons or the result panel with a sample text, centred in the host.
// The pointer over a button shows the overlay's hover highlight in the accent;
// clicks do nothing. A new surface is made only when the effective surface
// kind changes; any other change restyles the present one.

#include "QeltPlatform/overlay/GlassSurface.h"
#include "QeltPlatform/overlay/OverlayStyle.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace qelt
{

class OverlayPreviewHost : public QWidget
{
public:
    explicit OverlayPreviewHost(QWidget* parent = nullptr);
    ~OverlayPreviewHost() override;

    // Makes the live style the given one (saving nothing) and shows it with the
    // two buttons (false) or the sample result (true).
    void render(const OverlayStyle& style, bool showMessage);

    GlassSurface* surface() const
    {
        return m_surface.get();
    }
    std::optional<OverlayStyle::Surface> surfaceKind() const
    {
        return m_surfaceKind;
    }
    bool showingMessage() const
    {
        return m_showingMessage;
    }

    static QString sampleText();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutSurface();

    std::unique_ptr<GlassSurface> m_surface;
    std::optional<OverlayStyle::Surface> m_surfaceKind;
    bool m_showingMessage = false;
};

} // namespace qelt
