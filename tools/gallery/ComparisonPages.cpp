// Gallery page of the result panel's service menu: one service that already
// answered (marked, disabled), one without a key (disabled) and one that can
// be asked. A stored on-device translator is not offered: this system has none.

#include "Gallery.h"

#include "QeltApp/ResultComparison.h"
#include "QeltLLM/ProviderPreset.h"

#include <QLabel>
#include <QPainter>

namespace qelt::gallery
{

namespace
{

std::unique_ptr<QWidget> modelMenuPage(const Context& context)
{
    auto service = [](const char* name, const char* model, ProviderKind kind = ProviderKind::openAICompatible) {
        return ServiceInstance(QUuid::createUuid(), QString::fromUtf8(name), std::nullopt, true, kind,
            QUrl(QStringLiteral("https://api.example.com/v1")), QString::fromUtf8(model));
    };
    const QList<ServiceInstance> instances { service("DeepSeek", "deepseek-chat"), service("OpenAI", "gpt-4o-mini"),
        service("Moonshot", "moonshot-v1-8k"),
        service(
            context.english ? "System translation" : "系统翻译", "apple.translation", ProviderKind::appleTranslation) };
    const QSet<QUuid> used { instances[0].id };
    const QUuid keyless = instances[1].id;
    std::unique_ptr<QMenu> menu = ResultComparison::modelMenu(
        instances, used, [keyless](const ServiceInstance& instance) { return instance.id != keyless; },
        ProviderPreset::systemHasOnDeviceTranslation());
    menu->setPalette(context.palette);
    menu->adjustSize();
    const QPixmap shot = menu->grab();
    QImage sheet(shot.width() + 48, shot.height() + 48, QImage::Format_ARGB32);
    sheet.fill(context.palette.color(QPalette::Window).darker(context.dark ? 80 : 110));
    QPainter painter(&sheet);
    painter.drawPixmap(24, 24, shot);
    painter.end();
    auto label = std::make_unique<QLabel>();
    label->setPixmap(QPixmap::fromImage(sheet));
    label->resize(sheet.size());
    return label;
}

Registrar modelMenu("comparison-model-menu", modelMenuPage);

} // namespace

} // namespace qelt::gallery
