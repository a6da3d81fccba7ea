#pragma once

// The settings pane of the overlay's looks: a live preview of the real overlay
// surface, the surface kind and popup size, the accent swatches, and the
// font, size and line spacing of result text. Each control writes straight
// into the pane's style; every real change of the style is handed once to
// onOverlayStyleChanged (which makes it live and stores it), then shown in the
// preview. Showing the pane calls nothing, and a stored value off a control's
// grid (a size of 13.5 or 30) stays as it is until the user changes it.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltPlatform/overlay/OverlayStyle.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace qelt
{

class OverlayPreviewHost;

class AppearancePaneView : public QWidget
{
public:
    enum class PreviewShape { buttons, message };

    AppearancePaneView(SettingsContext context, OverlayStyle style, QWidget* parent = nullptr);
    ~AppearancePaneView() override;

    const OverlayStyle& style() const
    {
        return m_style;
    }
    PreviewShape previewShape() const
    {
        return m_previewShape;
    }
    OverlayPreviewHost* preview() const
    {
        return m_preview;
    }

    // The sizes the stepper and the slider step between.
    static constexpr int minimumFontSize = 11;
    static constexpr int maximumFontSize = 18;
    static constexpr int maximumLineSpacing = 8;

private:
    // Applies one change from a control; nothing happens when it changes nothing.
    void change(const OverlayStyle& next);
    void setPreviewShape(PreviewShape shape);
    void renderPreview();
    void refresh();
    void stepFontSize(int direction);

    QWidget* previewSection();
    QWidget* surfaceSection();
    QWidget* accentSection();
    QWidget* textSection();

    SettingsContext m_context;
    OverlayStyle m_style;
    PreviewShape m_previewShape = PreviewShape::buttons;

    OverlayPreviewHost* m_preview = nullptr;
    QButtonGroup* m_shapeGroup = nullptr;
    QButtonGroup* m_surfaceGroup = nullptr;
    QLabel* m_glassNote = nullptr;
    QButtonGroup* m_sizeGroup = nullptr;
    QLabel* m_metrics = nullptr;
    QList<QAbstractButton*> m_swatches;
    QLabel* m_accentName = nullptr;
    QComboBox* m_font = nullptr;
    QLabel* m_fontSize = nullptr;
    QToolButton* m_smaller = nullptr;
    QToolButton* m_larger = nullptr;
    QSlider* m_spacing = nullptr;
    QLabel* m_spacingValue = nullptr;
};

} // namespace qelt
