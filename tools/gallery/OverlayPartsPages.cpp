// Gallery pages of the overlay's building blocks: buttons in every state on
// both surfaces, a markdown answer with every block kind, a dictionary card's
// typesetting.

#include "Gallery.h"

#include "QeltPlatform/overlay/DictionaryTypesetter.h"
#include "QeltPlatform/overlay/MarkdownText.h"
#include "QeltPlatform/overlay/OverlayActionButton.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/OverlayTextViews.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltDict/DictionaryGate.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qelt::gallery
{

namespace
{

// A plain rounded sheet in the overlay's colours, standing in for a surface.
class Sheet : public QWidget
{
public:
    Sheet(QSize size, bool paper)
        : m_paper(paper)
    {
        resize(size);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double radius = m_paper ? 20 : 12;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(path,
            OverlayColor::color(
                m_paper ? OverlayColor::Role::textBackground : OverlayColor::Role::windowBackground, palette()));
        painter.setPen(QPen(OverlayColor::color(OverlayColor::Role::separator, palette()), 1));
        painter.drawPath(path);
    }

private:
    bool m_paper;
};

QLabel* caption(QWidget* parent, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(OverlayStyle::systemFont(11, QFont::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OverlayColor::color(OverlayColor::Role::secondaryLabel, parent->palette()));
    label->setPalette(palette);
    label->move(at);
    label->adjustSize();
    return label;
}

OverlayActionButton* button(QWidget* parent, const OverlayAction& action, std::optional<double> iconSize,
    OverlayActionButton::Role role, QRect frame)
{
    auto* b = new OverlayActionButton(action, iconSize, role, parent);
    b->setGeometry(frame);
    return b;
}

std::unique_ptr<QWidget> buttonsPage(const Context& context, OverlayStyle::Surface surface)
{
    OverlayStyle style = OverlayStyle::defaultStyle();
    style.surface = surface;
    OverlayGeometry::setStyle(style);
    const bool paper = surface == OverlayStyle::Surface::paper;
    auto sheet = std::make_unique<Sheet>(QSize(500, 300), paper);
    sheet->setPalette(context.palette);
    using Role = OverlayActionButton::Role;
    const OverlayAction custom { QStringLiteral("A1"), QStringLiteral("sparkles"), context.pick("起标题", "Headline"),
        std::nullopt, false, false, false, std::nullopt };
    const OverlayAction unknown { QStringLiteral("A2"), QStringLiteral("no.such.symbol"),
        context.pick("自定义", "Custom"), std::nullopt, false, false, false, std::nullopt };

    caption(sheet.get(), context.pick("胶囊按钮：常态、悬停、确认", "Capsule: normal, hover, confirm"), { 16, 12 });
    const QList<OverlayAction> capsule
        = { OverlayAction::translate(), OverlayAction::rewrite(), custom, unknown, OverlayAction::more() };
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < capsule.size(); ++i) {
            auto* b = button(
                sheet.get(), capsule[i], std::nullopt, Role::action, QRect(16 + i * 29, 32 + row * 34, 26, 30));
            if (row == 1 && i == 1) {
                b->setHighlighted(true);
                b->applyBackground();
            }
            if (row == 2 && i == 0) {
                b->flashConfirmation();
            }
        }
    }

    caption(sheet.get(), context.pick("工具：常态、悬停、固定、确认", "Tools: normal, hover, pinned, confirm"),
        { 230, 12 });
    const QList<OverlayAction> tools = { OverlayToolAction::pin(), OverlayToolAction::copy(),
        OverlayToolAction::model(), OverlayToolAction::reselect(), OverlayToolAction::append() };
    const int toolHeight = paper ? 38 : 30;
    for (int i = 0; i < tools.size(); ++i) {
        auto* b = button(sheet.get(), tools[i], 12, Role::tool, QRect(230 + i * (paper ? 34 : 30), 32, 30, toolHeight));
        if (i == 1) {
            b->setHighlighted(true);
            b->applyBackground();
        }
    }
    auto* pinned = button(
        sheet.get(), OverlayToolAction::pin(), 12, Role::tool, QRect(230, 32 + toolHeight + 6, 30, toolHeight));
    pinned->setPinned(true);
    auto* confirming = button(
        sheet.get(), OverlayToolAction::copy(), 12, Role::tool, QRect(264, 32 + toolHeight + 6, 30, toolHeight));
    confirming->flashConfirmation();
    const QList<OverlayAction> capture
        = { OverlayToolAction::captureNext(), OverlayToolAction::captureDone(), OverlayToolAction::captureCancel() };
    for (int i = 0; i < capture.size(); ++i) {
        button(sheet.get(), capture[i], 12, Role::tool, QRect(320 + i * 34, 32 + toolHeight + 6, 30, toolHeight));
    }

    caption(sheet.get(), context.pick("改写风格面板（宽格，带文字）", "Rewrite-profile panel (wide cells, labelled)"),
        { 16, 142 });
    QList<OverlayAction> profiles = RewriteProfileAction::panelActions(RewriteProfileCatalog::builtins());
    profiles[2].expandsToSubmenu = true;
    // The cells share one width that shows the longest label, as in the grid.
    QList<OverlayActionButton*> cells;
    int cell = 104;
    for (int i = 0; i < std::min<int>(profiles.size(), 8); ++i) {
        cells.append(button(sheet.get(), profiles[i], std::nullopt, Role::tool, QRect()));
        cell = std::max(cell, int(std::ceil(cells.last()->labelledWidth())));
    }
    for (int i = 0; i < cells.size(); ++i) {
        cells[i]->setGeometry(QRect(12 + cell * (i % 4), 162 + 34 * (i / 4), cell, 34));
        if (i == 0) {
            cells[i]->setHighlighted(true);
            cells[i]->applyBackground();
        }
    }
    sheet->resize(std::max(sheet->width(), 24 + 4 * cell), sheet->height());
    caption(
        sheet.get(), context.pick("小按钮：复制这段、重试、发音", "Small: copy section, retry, speak"), { 16, 240 });
    button(sheet.get(), OverlayToolAction::sectionCopy(0), 10, Role::action, QRect(16, 260, 24, 20));
    button(sheet.get(), OverlayToolAction::sectionRetry(0), 10, Role::action, QRect(40, 260, 24, 20));
    button(sheet.get(), OverlayToolAction::speak(QStringLiteral("uk")), 11, Role::action, QRect(70, 260, 22, 20));
    return sheet;
}

Registrar paperButtons(QStringLiteral("parts-buttons-paper"),
    [](const Context& context) { return buttonsPage(context, OverlayStyle::Surface::paper); });
Registrar cardButtons(QStringLiteral("parts-buttons-card"),
    [](const Context& context) { return buttonsPage(context, OverlayStyle::Surface::card); });

const char* markdownZh = R"(# 季度复盘要点

这次迭代**按时上线**，但 *灰度阶段* 暴露了两个问题，详见 [事故记录](https://example.com/incident)。

## 做得好的

- 发布流程全部自动化
- 回滚演练在 `staging` 上完成
  - 平均 4 分钟恢复

### 待改进

1. 告警阈值过于敏感
2. 文档更新滞后 ~~两周~~ 一周

> 用户原话：「新版本快了很多。」

```
$ deploy --canary 5%
ok: 12/12 pods ready
```

---

<script>alert("不会执行")</script> 与 ![图表](file:///etc/passwd) 都只显示为文字。)";

const char* markdownEn = R"(# Quarterly review

The release **shipped on time**, but the *canary phase* exposed two issues; see the [incident log](https://example.com/incident).

## What went well

- The release pipeline is fully automated
- Rollback drill done on `staging`
  - 4 minutes to recover on average

### To improve

1. Alert thresholds are too sensitive
2. Docs lag behind by ~~two weeks~~ one week

> A user said: "The new version is much faster."

```
$ deploy --canary 5%
ok: 12/12 pods ready
```

---

<script>alert("never runs")</script> and ![chart](file:///etc/passwd) show as text only.)";

std::unique_ptr<QWidget> markdownPage(const Context& context)
{
    OverlayGeometry::setStyle(OverlayStyle::defaultStyle());
    const OverlayStyle style = OverlayGeometry::style();
    const double inset = OverlayGeometry::textPadding();
    const double width = OverlayGeometry::textMaxWidth;
    auto sheet = std::make_unique<Sheet>(QSize(int(width), 600), true);
    sheet->setPalette(context.palette);
    auto* field = new OverlaySelectableTextField(sheet.get());
    field->setPalette(context.palette);
    const StyledText text = MarkdownText::render(QString::fromUtf8(context.english ? markdownEn : markdownZh), style,
        style.accentColor(context.palette), context.palette);
    field->setStyledText(text);
    const QSizeF measured = OverlayGeometry::measurer().measure(text, width - 2 * inset - 6);
    const int height = int(std::ceil(measured.height())) + 1;
    field->setGeometry(int(inset), int(inset), int(width - 2 * inset), height);
    sheet->resize(int(width), height + int(2 * inset));
    return sheet;
}

Registrar markdown(QStringLiteral("parts-markdown"), markdownPage);

std::unique_ptr<QWidget> dictionaryPage(const Context& context)
{
    OverlayGeometry::setStyle(OverlayStyle::defaultStyle());
    const OverlayStyle style = OverlayGeometry::style();
    const QColor accent = style.accentColor(context.palette);
    OverlayDictEntry entry;
    entry.word = QStringLiteral("resilient");
    entry.selection = QStringLiteral("resiliently");
    entry.phonetics = { { QStringLiteral("uk"), QStringLiteral("/rɪˈzɪliənt/") },
        { QStringLiteral("us"), QStringLiteral("/rɪˈzɪljənt/") } };
    entry.senses = { { QStringLiteral("adj."), QStringLiteral("有弹性的；能复原的；适应力强的") },
        { QStringLiteral("n."), QStringLiteral("(a resilient person) 坚韧的人") },
        { std::nullopt, QStringLiteral("能迅速恢复的（指经济、系统）") } };
    const double inset = OverlayGeometry::textPadding();
    const int width = 356;
    auto sheet = std::make_unique<Sheet>(QSize(width + int(2 * inset), 300), true);
    sheet->setPalette(context.palette);
    auto field = [&](const StyledText& text, QRect frame) {
        auto* f = new OverlaySelectableTextField(sheet.get());
        f->setPalette(context.palette);
        f->setStyledText(text);
        f->setGeometry(frame);
        return f;
    };
    const int x0 = int(inset);
    int y = int(inset);
    const StyledText head = DictionaryTypesetter::headword(entry, style, context.palette);
    const int hH = int(std::ceil(OverlayGeometry::measurer().measure(head, width - 32).height())) + 1;
    field(head, QRect(x0, y, width - 26, hH));
    button(sheet.get(), OverlayToolAction::sectionCopy(0), 10, OverlayActionButton::Role::action,
        QRect(x0 + width - 24, y, 24, 20));
    y += hH + 5;
    int x = 0;
    for (const auto& phonetic : entry.phonetics) {
        const auto label = DictionaryTypesetter::regionLabel(phonetic.region);
        int lead = 0;
        if (label) {
            auto* badge = new DictRegionBadge(*label, sheet.get());
            badge->setPalette(context.palette);
            const QFontMetricsF metrics(DictRegionBadge::badgeFont());
            const int bw = int(std::ceil(metrics.horizontalAdvance(*label))) + 10;
            const int bh = int(std::ceil(metrics.height())) + 3;
            badge->setGeometry(x0 + x, y + (20 - bh) / 2, bw, bh);
            lead = bw + 5;
        }
        const StyledText text = DictionaryTypesetter::phonetic(phonetic, style, context.palette);
        const QSizeF size = OverlayGeometry::measurer().measure(text, width - 6);
        const int tw = int(std::ceil(size.width())) + 6;
        const int th = int(std::ceil(size.height())) + 1;
        field(text, QRect(x0 + x + lead, y + (20 - th) / 2, tw, th));
        button(sheet.get(), OverlayToolAction::speak(phonetic.region), 11, OverlayActionButton::Role::action,
            QRect(x0 + x + lead + tw + 1, y, 22, 20));
        x += lead + tw + 1 + 22 + 12;
    }
    y += 20;
    const StyledText senses = DictionaryTypesetter::senses(entry.senses, style, accent, context.palette);
    const int sH = int(std::ceil(OverlayGeometry::measurer().measure(senses, width - 6).height())) + 1;
    field(senses, QRect(x0, y + 12, width, sH));
    y += 12 + sH + 12;
    const StyledText footer = DictionaryTypesetter::footer(DictionaryGate::Hit::service(), style, context.palette);
    const int fH = int(std::ceil(OverlayGeometry::measurer().measure(footer, width - 6).height())) + 1;
    field(footer, QRect(x0, y, width, fH));
    sheet->resize(width + int(2 * inset), y + fH + int(inset));
    return sheet;
}

Registrar dictionary(QStringLiteral("parts-dictionary"), dictionaryPage);

} // namespace

} // namespace qelt::gallery
