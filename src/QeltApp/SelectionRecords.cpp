// The coordinator's diagnostics files "last-selection.txt" and "state.txt".
// Neither reports a failure: a file that cannot be written keeps its previous
// content.

#include "QeltApp/Coordinator.h"

#include "QeltApp/SelectionDiagnostics.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"

#include <QCoreApplication>

namespace qelt
{

// The platform's wall clock, not the system's: on virtual time a record
// carries the virtual instant it was made at.
QDateTime Coordinator::wallClockNow() const
{
    return os::current().clock().utcNow();
}

void Coordinator::recordSelectionFailure(const SelectionReader::Outcome& outcome, const AppInfo& app,
    const std::optional<QString>& windowTitle, const AppProfile& profile,
    const SelectionGestureMonitor::Gesture& gesture)
{
    log::write(SelectionDiagnostics::failureLogLine(outcome, app, profile));
    SelectionDiagnostics::writeFile(m_supportDirectory, SelectionDiagnostics::lastSelectionFileName,
        SelectionDiagnostics::failureText(
            wallClockNow(), outcome, app, windowTitle, profile, gesture.dragRect, gesture.point));
}

void Coordinator::recordLastSelection(const SelectionReader::Outcome& outcome, const ContextSnapshot& snapshot,
    const std::optional<RuleMatch>& match, const std::optional<Rule>& silencedBy)
{
    SelectionDiagnostics::writeFile(m_supportDirectory, SelectionDiagnostics::lastSelectionFileName,
        SelectionDiagnostics::selectionText(wallClockNow(), outcome, snapshot, match,
            silencedBy ? &*silencedBy : nullptr, selectionPreview(snapshot.selection), boundsDiagnostics()));
}

void Coordinator::writeDiagnostics(bool trusted)
{
    SelectionDiagnostics::StateFacts facts;
    facts.trusted = trusted;
    // Any X11 client may read the screen.
    facts.screenRecording = true;
    facts.bundleIdentifier = applicationIdentifier;
    facts.path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    facts.ruleCount = qsizetype(m_rules.size());
    // This desktop has no glass material: the overlay draws its card instead.
    facts.liquidGlass = false;
    SelectionDiagnostics::writeFile(m_supportDirectory, SelectionDiagnostics::stateFileName,
        SelectionDiagnostics::stateText(wallClockNow(), facts));
}

QString Coordinator::selectionPreview(const std::optional<SelectionInfo>& selection) const
{
    return SelectionDiagnostics::selectionPreview(selection, DiagnosticsSetting::isEnabled(*m_defaults));
}

QString Coordinator::boundsDiagnostics() const
{
    SelectionDiagnostics::Placement placement;
    placement.located = m_lastLocated;
    placement.cursor = m_lastCursor;
    placement.capsuleHeight = OverlayGeometry::capsuleHeight();
    if (m_overlay) {
        placement.overlay = SelectionDiagnostics::MeasuredOverlay { m_overlay->panelFrame(), m_overlay->lastAnchor() };
    }
    return SelectionDiagnostics::boundsDiagnostics(placement);
}

} // namespace qelt
