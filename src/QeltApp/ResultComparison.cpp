#include "QeltApp/ResultComparison.h"

#include <QAction>

namespace qelt
{

namespace ResultComparison
{

OverlayMessage message(const std::optional<ComparisonContext>& context, const std::optional<StreamedSection>& streaming)
{
    if (!context) {
        return OverlayMessage::result(QString());
    }
    QList<ComparisonSection> sections = context->sections;
    std::optional<qsizetype> streamedIndex;
    if (streaming) {
        const std::optional<qsizetype> position = streaming->position;
        if (position && *position >= 0 && *position < sections.size()) {
            sections[*position] = streaming->section;
            streamedIndex = *position;
        } else {
            sections.append(streaming->section);
            streamedIndex = sections.size() - 1;
        }
    }
    if (sections.isEmpty()) {
        return OverlayMessage::result(QString());
    }

    QList<OverlaySection> shown;
    shown.reserve(sections.size());
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const ComparisonSection& section = sections[i];
        OverlaySection overlaySection;
        overlaySection.service = section.service;
        overlaySection.output = section.output;
        overlaySection.isFailure = section.failed;
        overlaySection.isDictionary = section.isDictionary;
        overlaySection.dictionaryEntry = section.dictionaryEntry;
        overlaySection.isStreaming = streamedIndex == i;
        overlaySection.isLoadingPlaceholder = section.isLoadingPlaceholder;
        shown.append(std::move(overlaySection));
    }

    const RewriteTask& task = context->task;
    if (std::holds_alternative<RewriteTask::Translate>(task.value)) {
        return OverlayMessage::bilingual(
            OverlayBilingual(context->input, context->sourceImagePNG, std::move(shown), context->note));
    }
    if (shown.size() == 1 && !streamedIndex && !sections.first().failed) {
        const QString& output = sections.first().output;
        return task.isCustom() ? OverlayMessage::markdown(output) : OverlayMessage::result(output);
    }
    return OverlayMessage::comparison(std::move(shown));
}

QString sectionLabel(const QString& name, const QString& model)
{
    return name + QStringLiteral(" · ") + model;
}

std::unique_ptr<QMenu> modelMenu(const QList<ServiceInstance>& instances, const QSet<QUuid>& used,
    const std::function<bool(const ServiceInstance&)>& hasKey, bool onDeviceTranslation)
{
    auto menu = std::make_unique<QMenu>();
    for (const ServiceInstance& instance : instances) {
        if (instance.kind == ProviderKind::appleTranslation && !onDeviceTranslation) {
            continue;
        }
        QAction* item = menu->addAction(sectionLabel(instance.name, instance.model));
        const bool answered = used.contains(instance.id);
        // Only a service that answered carries a mark; the others show none
        // rather than an empty box.
        item->setCheckable(answered);
        item->setChecked(answered);
        const bool choosable = instance.kind == ProviderKind::appleTranslation || hasKey(instance);
        item->setEnabled(!answered && choosable);
        item->setData(instance.id);
    }
    return menu;
}

} // namespace ResultComparison

} // namespace qelt
