#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/Strings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qelt
{

// How many rules the running system loaded at launch, the user's rule files
// that failed to load, and the button that shows the folder of those files. Rules are read only at launch,
// so the pane offers no reload.
QWidget* buildRulesPane(const PaneInputs& inputs, QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("rulesPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsStyle::Section(TrApp::tr("规则"), pane);
    section->setFooter(
        TrApp::tr("规则决定改写用哪个语气档（对客户 / 对上级 / 对同事），以及哪些场景干脆不打扰。内置规则之外，"
                  "放进这个文件夹的 YAML 会一起装载。"));

    auto* count = new QLabel(TrApp::tr("%1 条").arg(inputs.context.ruleCount));
    count->setObjectName(QStringLiteral("ruleCount"));
    count->setTextFormat(Qt::PlainText);
    section->rows()->addWidget(new SettingsRow(TrApp::tr("已装载"), std::nullopt, count, nullptr));
    // The count alone reads as if every file loaded: each file that did not
    // is named with what is wrong and where.
    for (const QString& error : inputs.context.ruleErrors) {
        auto* line = new WarningLine(section);
        line->setObjectName(QStringLiteral("ruleError"));
        line->setMessage(error);
        line->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
        section->rows()->addWidget(line);
    }

    auto* open = new SmallButton(TrApp::tr("打开规则文件夹…"));
    open->setObjectName(QStringLiteral("openRulesFolder"));
    QObject::connect(open, &QPushButton::clicked, pane, [callback = inputs.context.onOpenRulesFolder] {
        if (callback) {
            callback();
        }
    });
    auto* buttonLine = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttonLine);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(open);
    buttonRow->addStretch(1);
    section->rows()->addWidget(new SettingsRow(QString(), std::nullopt, buttonLine, nullptr));

    column->addWidget(section);
    column->addStretch(1);
    return pane;
}

} // namespace qelt
