#pragma once

// The result panel's answers from further services: the panel's request and
// its answers (every road that shows a result panel puts them here), the
// menu of every configured service, a run of the panel's request with the
// chosen one (or again with a failed section's own), and the panel rebuilt
// after each.

#include "QeltApp/DeferredOverlay.h"
#include "QeltApp/ResultComparison.h"
#include "QeltCore/context/ContextSnapshot.h"
#include "QeltLLM/ServiceSettings.h"

#include <QMenu>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace qelt
{

class RewriteEngine;
class RunReports;
class ServiceKeys;

class ComparisonRoad final : public QObject
{
    Q_OBJECT

public:
    ComparisonRoad(DeferredOverlay& overlay, RewriteEngine& engine, const ServiceSettings& services, ServiceKeys& keys,
        RunReports& reports, QObject* parent = nullptr);
    ~ComparisonRoad() override;

    // The request and answers of the main overlay's panel.
    const std::optional<ComparisonContext>& context() const
    {
        return m_context;
    }
    void setContext(std::optional<ComparisonContext> context)
    {
        m_context = std::move(context);
    }
    void reset()
    {
        m_context.reset();
    }

    OverlayMessage message(const std::optional<StreamedSection>& streaming = std::nullopt) const;
    // Shows a message of the panel where the stored request's panel goes.
    void show(const OverlayMessage& message, bool animated);

    // The menu of every configured service at the pointer.
    void presentModelMenu();
    // The menu presentModelMenu() shows, built now; null without a panel.
    QMenu* buildModelMenu();
    QMenu* modelMenu() const
    {
        return m_modelMenu.get();
    }
    void modelMenuPicked(const QUuid& instanceID);
    void retrySection(qsizetype index);
    void retranslate(const ServiceInstance& instance, std::optional<qsizetype> replacing);

public Q_SLOTS:
    // The selection the panel's request came from: its application decides
    // the built-in profile of a further service's run.
    void setSnapshot(const std::optional<ContextSnapshot>& snapshot)
    {
        m_snapshot = snapshot;
    }

private:
    DeferredOverlay& m_overlay;
    RewriteEngine& m_engine;
    const ServiceSettings& m_services;
    ServiceKeys& m_keys;
    RunReports& m_reports;
    std::optional<ComparisonContext> m_context;
    std::optional<ContextSnapshot> m_snapshot;
    std::unique_ptr<QMenu> m_modelMenu;
};

} // namespace qelt
