// The result panel's answers from further services: the menu of every
// configured service, a run of the panel's request with the chosen one (or
// again with a failed section's own), and the panel rebuilt after each.

#include "QeltApp/ComparisonRoad.h"

#include "QeltApp/RunReports.h"
#include "QeltApp/ServiceKeys.h"
#include "QeltCore/Strings.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltPlatform/os/Platform.h"

#include <QAction>
#include <QCursor>

namespace qelt
{

namespace
{

constexpr auto kStreamRedrawInterval = std::chrono::milliseconds(100);
// Between a screenshot's rectangle and the panel above it.
constexpr double kPanelGap = 8;

using RunOutcome = std::expected<RewriteEngine::Result, RewriteEngine::EngineError>;

} // namespace

ComparisonRoad::ComparisonRoad(DeferredOverlay& overlay, RewriteEngine& engine, const ServiceSettings& services,
    ServiceKeys& keys, RunReports& reports, QObject* parent)
    : QObject(parent)
    , m_overlay(overlay)
    , m_engine(engine)
    , m_services(services)
    , m_keys(keys)
    , m_reports(reports)
{
}

ComparisonRoad::~ComparisonRoad() = default;

OverlayMessage ComparisonRoad::message(const std::optional<StreamedSection>& streaming) const
{
    return ResultComparison::message(m_context, streaming);
}

void ComparisonRoad::show(const OverlayMessage& message, bool animated)
{
    if (!m_context) {
        return;
    }
    if (!m_overlay) {
        return;
    }
    if (m_context->anchor && m_context->beside) {
        m_overlay->showMessageBeside(message, *m_context->beside, animated);
    } else if (m_context->anchor) {
        m_overlay->showMessage(message, *m_context->anchor, animated);
    } else if (m_context->rect) {
        m_overlay->showMessage(
            message, *m_context->rect, kPanelGap, OverlayMessageTools::standard(true, true), animated);
    }
}

QMenu* ComparisonRoad::buildModelMenu()
{
    m_modelMenu.reset();
    if (!m_context) {
        return nullptr;
    }
    std::unique_ptr<QMenu> menu = ResultComparison::modelMenu(
        m_services.instances, m_context->usedInstanceIDs,
        [this](const ServiceInstance& instance) { return m_keys.hasKey(instance); },
        ProviderPreset::systemHasOnDeviceTranslation());
    for (QAction* item : menu->actions()) {
        const QUuid id = item->data().toUuid();
        // Queued: the menu closes before the run starts and may be replaced.
        connect(
            item, &QAction::triggered, this, [this, id] { modelMenuPicked(id); }, Qt::QueuedConnection);
    }
    m_modelMenu = std::move(menu);
    return m_modelMenu.get();
}

void ComparisonRoad::presentModelMenu()
{
    // The menu marks the services without a key: with the keys still coming
    // in, it opens once they are.
    if (m_keys.deferUntilRead(this, [this] { presentModelMenu(); })) {
        return;
    }
    QMenu* menu = buildModelMenu();
    if (!menu) {
        return;
    }
    // The menu is a window of ours over another application: the input that
    // works it must not count as the user leaving the panel, or the panel and
    // the request it answers would be gone before the choice arrives.
    if (m_overlay) {
        QPointer<OverlayController> overlay(m_overlay.get());
        const bool suspended = overlay->suspendsOutsideDismiss;
        overlay->suspendsOutsideDismiss = true;
        connect(menu, &QMenu::aboutToHide, this, [overlay, suspended] {
            if (overlay) {
                overlay->suspendsOutsideDismiss = suspended;
            }
        });
    }
    menu->popup(QCursor::pos());
}

void ComparisonRoad::modelMenuPicked(const QUuid& instanceID)
{
    // The services may have been edited while the menu was open.
    if (const auto instance = m_services.instance(std::optional(instanceID))) {
        retranslate(*instance, std::nullopt);
    }
}

void ComparisonRoad::retrySection(qsizetype index)
{
    if (!m_context || index < 0 || index >= m_context->sections.size()) {
        return;
    }
    const std::optional<QUuid> id = m_context->sections[index].instanceID;
    if (!id) {
        return;
    }
    if (const auto instance = m_services.instance(id)) {
        retranslate(*instance, index);
    }
}

void ComparisonRoad::retranslate(const ServiceInstance& instance, std::optional<qsizetype> replacing)
{
    if (!m_context) {
        return;
    }
    // The run works on its own copy; only its completion puts the copy back,
    // so a run that is superseded leaves the panel as the next one makes it.
    auto box = std::make_shared<ComparisonContext>(*m_context);
    const RewriteEngine::Settings settings = m_keys.settings(instance);
    box->note.reset();
    m_context = *box;

    const QString label = ResultComparison::sectionLabel(instance.name, instance.model);
    const QUuid instanceID = instance.id;
    ComparisonSection placeholder;
    placeholder.service = label;
    placeholder.output = TrApp::tr("加载中…");
    placeholder.instanceID = instanceID;
    placeholder.isLoadingPlaceholder = true;
    show(message(StreamedSection { placeholder, replacing }), true);

    QPointer<ComparisonRoad> self(this);
    RewriteEngine::Request request;
    request.task = box->task;
    request.source = RewriteEngine::Source::fromText(box->input);
    // The built-in table only: a stored override of the application plays no
    // part in a comparison.
    request.snapshot = m_snapshot;
    request.profile = AppProfile::defaultProfile(m_snapshot ? m_snapshot->app.bundleId : QStringLiteral("unknown"));
    request.writeBack = false;
    request.serviceOverride = settings;
    request.allowsDictionary = false;
    auto lastUpdate = std::make_shared<std::optional<TimePoint>>();
    request.onDelta = [self, label, instanceID, replacing, lastUpdate](const QString& text) {
        if (!self || !self->m_overlay.showsPanel()) {
            return;
        }
        const TimePoint now = os::current().clock().now();
        if (*lastUpdate && now - **lastUpdate < kStreamRedrawInterval) {
            return;
        }
        *lastUpdate = now;
        ComparisonSection section;
        section.service = label;
        section.output = text;
        section.instanceID = instanceID;
        self->show(self->message(StreamedSection { section, replacing }), false);
    };
    m_engine.runExclusively(std::move(request), [self, box, label, instanceID, replacing](RunOutcome result) {
        if (!self) {
            return;
        }
        ComparisonSection section;
        section.instanceID = instanceID;
        if (!result) {
            section.service = label;
            section.output = TrApp::tr("失败：") + result.error().description();
            section.failed = true;
        } else {
            const RewriteEngine::Result& r = *result;
            section.service = r.service;
            section.output = r.output;
            box->usedInstanceIDs.insert(instanceID);
            self->m_reports.recordAction(TrApp::tr("换模型重翻"), r.input, r.output, r.service, std::nullopt, r.llmMs,
                QStringLiteral("displayOnly"),
                QStringLiteral("服务 ") + r.service + QChar(0x3000)
                    + QStringLiteral("LLM %1ms（结果比对）").arg(r.llmMs),
                std::nullopt);
        }
        if (replacing && *replacing >= 0 && *replacing < box->sections.size()) {
            box->sections[*replacing] = std::move(section);
        } else {
            box->sections.append(std::move(section));
        }
        self->m_context = *box;
        self->show(self->message(), true);
    });
}

} // namespace qelt
