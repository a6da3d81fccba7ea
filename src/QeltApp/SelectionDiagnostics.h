#pragma once

// The texts of the small diagnostics files the coordinator keeps in the
// support folder: "last-selection.txt" (how the last selection was read, what
// the rules decided and where the capsule went, computed beside measured) and
// "state.txt" (permissions and environment). Everything here is a pure
// function of its arguments, so the files can be checked byte for byte; the
// coordinator gathers the arguments and writes the result with writeFile().
//
// Coordinates are points of the global space (origin bottom-left, y up) and
// are written as their integer parts.

#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/overlay/Point2.h"
#include "QeltCore/rules/AppProfile.h"
#include "QeltCore/rules/Rule.h"
#include "QeltCore/rules/RuleEvaluator.h"
#include "QeltPlatform/desktop/SelectionBounds.h"
#include "QeltPlatform/desktop/SelectionReader.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace qelt::SelectionDiagnostics
{

inline const QString lastSelectionFileName = QStringLiteral("last-selection.txt");
inline const QString stateFileName = QStringLiteral("state.txt");

// The placement values the capsule is anchored with.
inline constexpr double anchorGap = 2;
inline constexpr double anchorLeadingRatio = 0.15;

// UTC, whole seconds, "Z": 2026-03-05T14:07:09Z.
QString timeText(const QDateTime& time);
// The integer part of a coordinate or length, truncated toward zero. A value
// that is not finite or does not fit 64 bits is written as "—": the file is
// for reading, and a broken value must not stop the selection.
QString integerText(double value);
// The shortest decimal that reads back to the same value, always with a
// decimal point (0 as "0.0", 2.5 as "2.5").
QString weightText(double weight);

// "x <min>–<max>  y <min>–<max>" of a dragged rectangle.
QString dragRectText(const QRectF& rect);
// "光标 x <x>".
QString cursorText(const QPointF& point);

// The value of the "选区内容 : " line: the text itself (cut after 80
// characters) only when the user allowed texts in diagnostics.
QString selectionPreview(const std::optional<SelectionInfo>& selection, bool dumpText);

// The capsule's anchor for a located selection, as the selection flow places it.
Point2 capsuleAnchor(const SelectionBounds::Located& located, std::optional<QPointF> cursor, double capsuleHeight);

// The text of the vertical basis line.
QString verticalBasis(const SelectionBounds::Located& located, std::optional<QPointF> cursor);

// What the main overlay shows, measured: absent without a main overlay.
struct MeasuredOverlay {
    QRectF panelFrame;
    std::optional<Point2> lastAnchor;
};

// The measured part of the placement block for the computed capsule bottom.
QString actualGeometry(
    double intendedCapsuleBottom, const std::optional<MeasuredOverlay>& overlay, double capsuleHeight);

struct Placement {
    std::optional<SelectionBounds::Located> located;
    std::optional<QPointF> cursor;
    double capsuleHeight = 30;
    std::optional<MeasuredOverlay> overlay;
};

// The placement block: computed values, then the measured ones.
QString boundsDiagnostics(const Placement& placement);

// "last-selection.txt" when nothing usable was read.
QString failureText(const QDateTime& time, const SelectionReader::Outcome& outcome, const AppInfo& app,
    const std::optional<QString>& windowTitle, const AppProfile& profile, std::optional<QRectF> dragRect,
    QPointF point);
// The log line of a failed read (without the "[qelt] " tag).
QString failureLogLine(const SelectionReader::Outcome& outcome, const AppInfo& app, const AppProfile& profile);

// The verdict line: silenced, best match, or that no rule matched.
QString verdict(const std::optional<RuleMatch>& match, const Rule* silencedBy);

// "last-selection.txt" after a read.
QString selectionText(const QDateTime& time, const SelectionReader::Outcome& outcome, const ContextSnapshot& snapshot,
    const std::optional<RuleMatch>& match, const Rule* silencedBy, const QString& preview,
    const QString& placementBlock);

struct StateFacts {
    bool trusted = false;
    bool screenRecording = true;
    std::optional<QString> bundleIdentifier;
    QString path;
    qsizetype ruleCount = 0;
    bool liquidGlass = false;
};
// "state.txt".
QString stateText(const QDateTime& time, const StateFacts& facts);

// Replaces the file in the folder (created with its parents) in one step, as
// UTF-8. False when it could not; the previous file then stays as it was.
bool writeFile(const QString& folder, const QString& name, const QString& text);

} // namespace qelt::SelectionDiagnostics
