// The selection road's diagnostics file "last-selection.txt", written off the
// main thread. It reports no failure: a file that cannot be written keeps its
// previous content.

#include "QeltApp/SelectionRoad.h"

#include "QeltApp/RunReports.h"
#include "QeltApp/SelectionDiagnostics.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"

namespace qelt
{

void SelectionRoad::recordSelectionFailure(const SelectionReader::Outcome& outcome, const AppInfo& app,
    const std::optional<QString>& windowTitle, const AppProfile& profile,
    const SelectionGestureMonitor::Gesture& gesture)
{
    log::write(SelectionDiagnostics::failureLogLine(outcome, app, profile));
    m_context.reports.writeFile(SelectionDiagnostics::lastSelectionFileName,
        SelectionDiagnostics::failureText(
            RunReports::wallClockNow(), outcome, app, windowTitle, profile, gesture.dragRect, gesture.point));
}

void SelectionRoad::recordLastSelection(const SelectionReader::Outcome& outcome, const ContextSnapshot& snapshot,
    const std::optional<RuleMatch>& match, const std::optional<Rule>& silencedBy)
{
    m_context.reports.writeFile(SelectionDiagnostics::lastSelectionFileName,
        SelectionDiagnostics::selectionText(RunReports::wallClockNow(), outcome, snapshot, match,
            silencedBy ? &*silencedBy : nullptr, selectionPreview(snapshot.selection), boundsDiagnostics()));
}

QString SelectionRoad::selectionPreview(const std::optional<SelectionInfo>& selection) const
{
    return SelectionDiagnostics::selectionPreview(selection, DiagnosticsSetting::isEnabled(m_context.defaults));
}

QString SelectionRoad::boundsDiagnostics() const
{
    SelectionDiagnostics::Placement placement;
    placement.located = m_lastLocated;
    placement.cursor = m_lastCursor;
    placement.capsuleHeight = OverlayGeometry::capsuleHeight();
    if (const DeferredOverlay& overlay = m_context.overlay) {
        placement.overlay = SelectionDiagnostics::MeasuredOverlay { overlay->panelFrame(), overlay->lastAnchor() };
    }
    return SelectionDiagnostics::boundsDiagnostics(placement);
}

} // namespace qelt
