// Gallery page of the settings panes' kit: every widget in its states, as a
// pane would show it inside a section.

#include "Gallery.h"

#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace qelt::gallery
{

namespace
{

QWidget* line(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* widget : widgets) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    return box;
}

const Registrar kit(QStringLiteral("settings-kit"), [](const Context& context) {
    auto page = std::make_unique<QWidget>();
    page->setPalette(context.palette);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 8, 0, 8);

    auto* controls
        = new SettingsStyle::Section(context.pick(QStringLiteral("控件"), QStringLiteral("Controls")), page.get());
    auto* segments = new SegmentedControl({ context.pick(QStringLiteral("纸面"), QStringLiteral("Paper")),
                                              context.pick(QStringLiteral("材质卡片"), QStringLiteral("Card")),
                                              context.pick(QStringLiteral("液态玻璃"), QStringLiteral("Glass")) },
        context.pick(QStringLiteral("浮层材质"), QStringLiteral("Surface")));
    segments->setCurrentIndex(1);
    controls->rows()->addWidget(new SettingsRow(
        context.pick(QStringLiteral("浮层材质"), QStringLiteral("Surface")), std::nullopt, segments, nullptr));
    auto* on = new ToggleSwitch(QStringLiteral("开"));
    on->setChecked(true);
    auto* off = new ToggleSwitch(QStringLiteral("关"));
    auto* disabled = new ToggleSwitch(QStringLiteral("不可用"));
    disabled->setChecked(true);
    disabled->setEnabled(false);
    controls->rows()->addWidget(new SettingsRow(context.pick(QStringLiteral("开关"), QStringLiteral("Switches")),
        std::nullopt, line(page.get(), { on, off, disabled }), nullptr));
    controls->rows()->addWidget(new SettingsRow(context.pick(QStringLiteral("按钮"), QStringLiteral("Buttons")),
        std::nullopt,
        line(page.get(),
            { new SmallButton(context.pick(QStringLiteral("打开规则文件夹…"), QStringLiteral("Open Rules Folder…"))),
                SymbolButton::plus(QStringLiteral("新建动作")), SymbolButton::minus(QStringLiteral("删除选中的动作")),
                new SymbolButton(QStringLiteral("eye"), QStringLiteral("显示 / 隐藏 API Key")) }),
        nullptr));
    column->addWidget(controls);

    auto* notes = new SettingsStyle::Section(context.pick(QStringLiteral("提示"), QStringLiteral("Notes")), page.get());
    auto* warning = new WarningLine;
    warning->setMessage(context.pick(QStringLiteral("Alt+R 已被别的程序占用，换一个组合试试"),
        QStringLiteral("Alt+R is taken by another program; try another combination")));
    notes->rows()->addWidget(warning);
    notes->rows()->addWidget(new HintLine(QStringLiteral("info.circle"),
        context.pick(QStringLiteral("改动立即生效，不用保存。"),
            QStringLiteral("Changes take effect at once; nothing to save."))));
    notes->setFooter(context.pick(QStringLiteral("说明文字在分组下方，用次要颜色。"),
        QStringLiteral("A section's note sits under it, in the secondary colour.")));
    column->addWidget(notes);
    column->addStretch(1);
    page->resize(560, 360);
    return page;
});

// The segmented control in every state it shows, on the desktop's own
// selection colour (light blue under white text in the dark palette).
const Registrar segments(QStringLiteral("settings-kit-segments"), [](const Context& context) {
    auto page = std::make_unique<QWidget>();
    page->setPalette(context.palette);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 8, 0, 8);
    auto* section = new SettingsStyle::Section(
        context.pick(QStringLiteral("桌面原样的选中色"), QStringLiteral("The desktop's own selection colour")),
        page.get());
    section->setPalette(context.desktop);
    struct State {
        QString label;
        std::function<void(SegmentedControl*)> set;
    };
    const State states[] = {
        { context.pick(QStringLiteral("选中第一个"), QStringLiteral("First chosen")),
            [](SegmentedControl* control) { control->setCurrentIndex(0); } },
        { context.pick(QStringLiteral("指针在另一个上"), QStringLiteral("Pointer on another")),
            [](SegmentedControl* control) { control->segment(1)->setAttribute(Qt::WA_UnderMouse, true); } },
        { context.pick(QStringLiteral("指针在选中的上"), QStringLiteral("Pointer on the chosen")),
            [](SegmentedControl* control) { control->segment(0)->setAttribute(Qt::WA_UnderMouse, true); } },
        { context.pick(QStringLiteral("按下另一个"), QStringLiteral("Another pressed")),
            [](SegmentedControl* control) { control->segment(2)->setDown(true); } },
        { context.pick(QStringLiteral("按下选中的"), QStringLiteral("The chosen pressed")),
            [](SegmentedControl* control) { control->segment(0)->setDown(true); } },
    };
    for (const State& state : states) {
        auto* control = new SegmentedControl({ context.pick(QStringLiteral("纸面"), QStringLiteral("Paper")),
                                                 context.pick(QStringLiteral("材质卡片"), QStringLiteral("Card")),
                                                 context.pick(QStringLiteral("液态玻璃"), QStringLiteral("Glass")) },
            state.label);
        state.set(control);
        section->rows()->addWidget(new SettingsRow(state.label, std::nullopt, control, nullptr));
    }
    column->addWidget(section);
    column->addStretch(1);
    page->resize(560, 290);
    return page;
});

} // namespace

} // namespace qelt::gallery
