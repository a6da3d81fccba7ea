// Gallery pages of the overlay window's own parts: the hover hint.

#include "Gallery.h"

#include "QeltPlatform/overlay/HoverHintWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace
{

// The hint draws itself on a transparent window; the page puts it on a plain
// background the size of the window, as the desktop below would show it.
class HintPage final : public QWidget
{
public:
    explicit HintPage(const QString& text)
    {
        m_hint.show(text, QRectF(0, 1000, 200, 80), std::nullopt);
        m_hint.hide();
        setFixedSize(m_hint.size() + QSize(24, 24));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        qelt::HoverHintWindow::paint(painter, QRectF(QPointF(12, 12), QSizeF(m_hint.size())), m_hint.text());
    }

private:
    qelt::HoverHintWindow m_hint;
};

qelt::gallery::Registrar hoverHint(QStringLiteral("hover-hint"), [](const qelt::gallery::Context& context) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(page.get());
    layout->addWidget(new HintPage(context.pick(QStringLiteral("复制"), QStringLiteral("Copy"))));
    layout->addWidget(
        new HintPage(context.pick(QStringLiteral("改写成发给客户的语气，保留所有事实与数字，不要添加新的内容"),
            QStringLiteral("Rewrite in the tone for a client, keeping every fact and figure and adding nothing new"))));
    return page;
});

} // namespace
