#pragma once

// What the roads share, handed to each road's class when the coordinator makes
// it: the main overlay, the engine, the front application, the configured
// services with their keys, the rewrite profiles and actions, the application
// profiles, the pause, the settings store and support folder, the result
// panel's comparison and the report every run ends in. A road keeps its own
// state to itself and reaches nothing else of the application.

#include "QeltApp/DeferredOverlay.h"
#include "QeltCore/actions/ActionDefinition.h"
#include "QeltCore/actions/RewriteProfile.h"
#include "QeltCore/overlay/PauseState.h"
#include "QeltCore/rules/AppProfile.h"
#include "QeltLLM/ServiceSettings.h"

#include <QHash>
#include <QList>
#include <QString>

namespace qelt
{

class AppMonitor;
class ComparisonRoad;
class RewriteEngine;
class RunReports;
class ServiceKeys;
class UserDefaults;

struct RoadContext {
    DeferredOverlay& overlay;
    RewriteEngine& engine;
    AppMonitor& appMonitor;
    UserDefaults& defaults;
    const QString& supportDirectory;
    const ServiceSettings& services;
    ServiceKeys& keys;
    const QList<ActionDefinition>& actions;
    const QList<RewriteProfile>& rewriteProfiles;
    // By application identifier; the selection road stores what it learns.
    QHash<QString, AppProfile>& profiles;
    const PauseState& pause;
    ComparisonRoad& comparison;
    RunReports& reports;
};

} // namespace qelt
