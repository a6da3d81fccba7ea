#pragma once

// The live overlay style and every size of the overlay derived from it. Views
// ask here at the moment they lay out, never keeping a copy, so a new style
// takes effect at the next layout. The live style is one value for the whole
// process (both overlays and the appearance preview), loaded from the stored
// setting on first use. Main thread only.
//
// Text is measured through a replaceable TextMeasurer, so layout tests can use
// exact widths.

#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/overlay/StyledText.h"

#include "QeltCore/overlay/OverlayStateMachine.h"

#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <memory>

namespace qelt::OverlayGeometry
{

const OverlayStyle& style();
void setStyle(const OverlayStyle& style);

// The text measurer of every overlay view; nullptr puts Qt's back.
const TextMeasurer& measurer();
void setMeasurer(std::shared_ptr<const TextMeasurer> measurer);

double iconSize();
double buttonWidth();
double capsuleHeight();
OverlayStyle::SurfaceChrome chrome();
double textPadding();

inline constexpr double textMaxWidth = 380;
inline constexpr double textMaxHeight = 320;
inline constexpr double bilingualMaxWidth = 680;
inline constexpr double bilingualMaxHeight = 520;
inline constexpr double bilingualMinColumn = 160;
inline constexpr double bilingualImageMinColumn = 280;
inline constexpr double textFieldSlack = 6;
inline constexpr double textHeightSlack = 1;
inline constexpr double opacity = 1;
inline constexpr double panelWidth = 420;
inline constexpr double panelHeight = 320;
inline constexpr double textMinWidth = 140;

// The capsule for a number of buttons (at least one), or the panel.
QSizeF size(OverlayShape shape, int actionCount);
// A text panel showing the text, padding included, within its bounds.
QSizeF textSize(const StyledText& text);
// A text field showing the text within a width, without bounds.
QSizeF rawTextSize(const StyledText& text, double maxWidth);
double centeredTop(double contentHeight, double visibleHeight);
double cornerRadius(OverlayShape shape);
// The pixels within a rounded rectangle: the outline a window drawn as one
// is cut to, or takes the pointer within.
QRegion roundedRegion(const QRectF& rect, double radius);

} // namespace qelt::OverlayGeometry
