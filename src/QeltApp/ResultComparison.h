#pragma once

// What the result panel shows: the request every answer belongs to, and one
// section per answer (a service's text, a failure, a dictionary card, or a
// placeholder waiting for text). The coordinator keeps one of these for the
// main overlay and rebuilds the panel's message from it on every change, so
// that answers of further services can be added beside the first and a
// section still streaming can be laid over the stored ones without storing it.

#include "QeltCore/overlay/OverlayDictEntry.h"
#include "QeltCore/overlay/OverlayMessage.h"
#include "QeltCore/overlay/Point2.h"
#include "QeltCore/prompt/RewriteTask.h"
#include "QeltLLM/ServiceInstance.h"
#include "QeltPlatform/overlay/OverlayBeside.h"

#include <QByteArray>
#include <QList>
#include <QMenu>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qelt
{

// One answer in the result panel.
struct ComparisonSection {
    QString service; // the header: service name and model joined by " · ", or a dictionary label
    QString output; // the answer, a failure text or the placeholder text
    std::optional<QUuid> instanceID; // absent for a dictionary card or without a known service
    bool failed = false;
    bool isDictionary = false;
    std::optional<OverlayDictEntry> dictionaryEntry;
    bool isLoadingPlaceholder = false;

    bool operator==(const ComparisonSection&) const = default;
};

// The panel's request and the answers it holds. Replaced whole, never merged.
struct ComparisonContext {
    RewriteTask task;
    QString input;
    std::optional<QByteArray> sourceImagePNG;
    QList<ComparisonSection> sections;
    std::optional<Point2> anchor; // a selection's panel is centred here
    std::optional<OverlayBeside> beside; // the panel goes beside this window of ours instead
    std::optional<QRectF> rect; // a screenshot's panel sits above this
    QSet<QUuid> usedInstanceIDs; // services whose answer succeeded in this panel
    std::optional<QString> note; // shown under a bilingual panel

    bool operator==(const ComparisonContext&) const = default;
};

// A section being streamed, shown over the stored ones: it replaces the one at
// `position` when that is a valid index, and is appended otherwise.
struct StreamedSection {
    ComparisonSection section;
    std::optional<qsizetype> position;
};

namespace ResultComparison
{

// The panel's message: a translation always as source beside its answers; one
// finished, successful answer of another task as a plain (or, for a custom
// prompt, markdown) result; anything else as a comparison of sections.
OverlayMessage message(
    const std::optional<ComparisonContext>& context, const std::optional<StreamedSection>& streaming = std::nullopt);

// The header of a service's section: its name, " · ", its model.
QString sectionLabel(const QString& name, const QString& model);

// The menu of every service, in their order: each item titled with its
// section label and carrying the service's identifier, marked when the
// service already answered in the panel, and enabled only when it has not and
// `hasKey` says it can be asked (the on-device translator needs no key). The
// on-device translator is listed only where the system has one.
std::unique_ptr<QMenu> modelMenu(const QList<ServiceInstance>& instances, const QSet<QUuid>& used,
    const std::function<bool(const ServiceInstance&)>& hasKey, bool onDeviceTranslation);

} // namespace ResultComparison

} // namespace qelt
