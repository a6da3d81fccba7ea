// Gallery pages of the overlay window and its own parts: the hover hint.

#include "Gallery.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"
#include "QeltPlatform/overlay/HoverHintWindow.h"
#include "QeltPlatform/overlay/OverlayContentView.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/OverlayPanel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace
{

// The hint draws itself on a transparent window; a page puts that window, as
// a child, over what the desktop below would show, so that the check reads it
// as it is drawn. Sized as the window lays itself out for the text.
qelt::HoverHintWindow* hintOn(QWidget* page, const QString& text, QPoint at)
{
    auto* hint = new qelt::HoverHintWindow;
    hint->show(text, QRectF(0, 1000, 200, 80), std::nullopt);
    hint->hide();
    const QSize size = hint->size();
    hint->setParent(page, Qt::Widget);
    hint->setGeometry(QRect(at, size));
    hint->QWidget::show();
    return hint;
}

// The hint on a plain background a little larger than its window.
class HintPage final : public QWidget
{
public:
    explicit HintPage(const QString& text)
    {
        setFixedSize(hintOn(this, text, QPoint(12, 12))->size() + QSize(24, 24));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }
};

// A button's name with its hint, joined as the overlay shows it.
QString hoverText(const QString& title, const QString& hint)
{
    return qelt::OverlayAction { QStringLiteral("p"), QStringLiteral("sparkles"), title, std::nullopt, false, false,
        false, hint }
        .hoverText();
}

qelt::gallery::Registrar hoverHint(QStringLiteral("hover-hint"), [](const qelt::gallery::Context& context) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(page.get());
    layout->addWidget(new HintPage(context.pick(QStringLiteral("复制"), QStringLiteral("Copy"))));
    layout->addWidget(new HintPage(hoverText(context.pick(QStringLiteral("对客户"), QStringLiteral("Client")),
        context.pick(QStringLiteral("改写成发给客户的语气，保留所有事实与数字，不要添加新的内容"),
            QStringLiteral(
                "Rewrite in the tone for a client, keeping every fact and figure and adding nothing new")))));
    return page;
});

} // namespace

// The overlay window itself, as the controller places it on the desktop: the
// capsule above a selected word with the hover hint of a button under it, and
// the result panel above the selection. The panel's window is drawn at its
// frame, transparent margin included, over a sketch of the editor below; the
// hint's own window lies over the editor's lines where the overlay puts it.
namespace
{

using namespace qelt;

// The scenes do not move: no frames.
class StillTicker final : public os::FrameTicker
{
public:
    void setRunning(bool running, int, int) override
    {
        m_running = running;
    }
    bool isRunning() const override
    {
        return m_running;
    }

private:
    bool m_running = false;
};

class OverlayScene final : public QWidget
{
public:
    enum class Kind { capsuleWithHint, resultPanel };

    OverlayScene(const gallery::Context& context, Kind kind)
        : m_context(context)
    {
        // The style first: the overlay is built under it, whatever an earlier
        // page or the stored setting left.
        OverlayGeometry::setStyle(OverlayStyle::defaultStyle());
        m_overlay = std::make_unique<OverlayController>(MotionTuning::defaultTuning(), std::make_unique<StillTicker>());
        m_overlay->panel().setPalette(context.palette);
        // The selected words, in global points (y up).
        m_selection = QRectF(520, 400, 150, 18);
        QRectF shown;
        if (kind == Kind::capsuleWithHint) {
            const QList<OverlayAction> actions { OverlayAction::translate(), OverlayAction::rewrite(),
                OverlayAction { QStringLiteral("A1"), QStringLiteral("sparkles"),
                    context.pick(QStringLiteral("起标题"), QStringLiteral("Headline")), std::nullopt, false, false,
                    false,
                    context.pick(QStringLiteral("为这段文字起一个简短的标题"),
                        QStringLiteral("A short headline for this text")) },
                OverlayAction::more() };
            m_overlay->present(
                OverlayShape::capsule, Point2 { m_selection.center().x(), os::maxY(m_selection) + 24 }, actions);
            hover(QStringLiteral("A1"));
            if (m_overlay->hintActionID()) {
                m_hintText = m_overlay->hintWindow()->text();
                m_hint = m_overlay->hintWindow()->frame();
            }
            shown = m_overlay->panelFrame().united(m_hint);
        } else {
            m_overlay->showMessage(OverlayMessage::result(context.pick(
                                       QStringLiteral("我们下周二之前会把修订后的报价发给您，如有问题请随时联系。"),
                                       QStringLiteral("We will send you the revised quote by next Tuesday; let us "
                                                      "know if anything is unclear."))),
                m_selection, 8, OverlayMessageTools::standard(false, false), true);
            shown = m_overlay->panelFrame();
        }
        m_scene = shown.united(m_selection).adjusted(-60, -40, 60, 30);
        m_panelImage = m_overlay->panel().grab();
        setFixedSize(m_scene.size().toSize());
        if (!m_hintText.isEmpty()) {
            hintOn(this, m_hintText, toPage(m_hint).topLeft().toPoint());
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The editor below the overlay.
        painter.fillRect(rect(), m_context.palette.color(QPalette::Base));
        painter.setFont(OverlayStyle::systemFont(14));
        painter.setPen(m_context.palette.color(QPalette::Text));
        const QRectF selection = toPage(m_selection);
        painter.fillRect(selection.adjusted(-2, -1, 2, 1), m_context.palette.color(QPalette::Highlight));
        const QString before = m_context.pick(QStringLiteral("请帮我回复："), QStringLiteral("Please reply: "));
        const QString selected = m_context.pick(QStringLiteral("下周二前发修订报价"), QStringLiteral("revised quote"));
        const QFontMetricsF metrics(painter.font());
        painter.drawText(
            QPointF(selection.left() - metrics.horizontalAdvance(before) - 2, selection.bottom() - 4), before);
        painter.setPen(m_context.palette.color(QPalette::HighlightedText));
        painter.drawText(selection, Qt::AlignCenter, selected);
        painter.setPen(m_context.palette.color(QPalette::Text));
        for (int line = 1; line <= 3; ++line) {
            painter.drawText(QPointF(16, selection.bottom() + line * 24 - 4),
                m_context.pick(QStringLiteral("其余的文字继续在这里排下去……"),
                    QStringLiteral("The rest of the document goes on here…")));
        }
        painter.drawPixmap(toPage(m_overlay->panelFrame()).topLeft(), m_panelImage);
    }

private:
    // Global y-up points to the page's y-down pixels.
    QRectF toPage(const QRectF& global) const
    {
        return QRectF(global.x() - m_scene.x(), os::maxY(m_scene) - os::maxY(global), global.width(), global.height());
    }
    void hover(const QString& id)
    {
        QWidget& view = m_overlay->contentView();
        for (int y = 0; y < view.height(); ++y) {
            for (int x = 0; x < view.width(); ++x) {
                if (m_overlay->surface().actionID(QPoint(x, y)) == id) {
                    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), QPointF(x, y), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(&view, &move);
                    if (auto* sim = dynamic_cast<os::sim::SimDesktop*>(&os::current())) {
                        sim->simClock().advance(OverlayController::hoverHintDelay);
                    }
                    return;
                }
            }
        }
    }

    gallery::Context m_context;
    std::unique_ptr<OverlayController> m_overlay;
    QRectF m_selection;
    QRectF m_scene;
    QRectF m_hint;
    QString m_hintText;
    QPixmap m_panelImage;
};

gallery::Registrar capsuleScene(QStringLiteral("overlay-window-capsule"), [](const gallery::Context& context) {
    return std::make_unique<OverlayScene>(context, OverlayScene::Kind::capsuleWithHint);
});
gallery::Registrar resultScene(QStringLiteral("overlay-window-result"), [](const gallery::Context& context) {
    return std::make_unique<OverlayScene>(context, OverlayScene::Kind::resultPanel);
});

} // namespace
