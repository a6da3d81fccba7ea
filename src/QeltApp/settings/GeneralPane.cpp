#include "QeltApp/settings/DesktopSeams.h"
#include "QeltApp/settings/GeneralPaneState.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/support/DiagnosticsBundle.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

bool isDark(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightnessF() < 0.5;
}

// Green that reads at AA contrast on the window colour of either palette.
QColor grantedColor(const QWidget* widget)
{
    return isDark(widget) ? QColor(0x4a, 0xd6, 0x6d) : QColor(0x1a, 0x7f, 0x37);
}

// A permission: its title over its note, and its state at the right.
QWidget* permissionRow(const QString& title, bool granted, const QString& note, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("permissionRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(title, row);
    auto* caption = SettingsStyle::captionLabel(note, QStringLiteral("secondary"), true, row);
    texts->addWidget(name);
    texts->addWidget(caption);
    line->addLayout(texts, 1);
    auto* status = new QWidget(row);
    auto* statusLine = new QHBoxLayout(status);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(4);
    const QString symbol
        = granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
    const auto color = [row, granted] { return granted ? grantedColor(row) : WarningLine::warningColor(row); };
    statusLine->addWidget(PaneKit::symbolLabel(symbol, 14, color, status));
    auto* state = new QLabel(granted ? TrApp::tr("已授权") : TrApp::tr("未授权"), status);
    state->setObjectName(QStringLiteral("permissionState"));
    statusLine->addWidget(state);
    SettingsStyle::followPalette(state, [state, color] { SettingsStyle::setTextColor(state, color()); });
    line->addWidget(status, 0, Qt::AlignTop);
    row->setAccessibleName(TrApp::tr("%1：%2", "a permission and its state").arg(title, state->text()));
    return row;
}

class GeneralPane : public QScrollArea
{
public:
    GeneralPane(const PaneInputs& inputs, QWidget* parent)
        : QScrollArea(parent)
        , m_state(inputs.context, *inputs.defaults)
        , m_defaults(inputs.defaults)
        , m_seams(inputs.seams)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        auto* form = new QWidget(this);
        auto* column = new QVBoxLayout(form);
        // As every pane's form: the sections bring their own margins.
        column->setContentsMargins(0, 0, 0, 12);
        column->setSpacing(0);
        buildLaunchSection(column, form);
        buildLanguageSection(column, form);
        buildDiagnosticsSection(column, form);
        buildPermissionSection(column, form);
        column->addStretch(1);
        setWidget(form);
        refresh();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        m_state.refreshLaunchAtLogin();
        refresh();
    }

private:
    static QWidget* switchRow(const QString& text, ToggleSwitch* toggle, QWidget* parent)
    {
        auto* row = new QWidget(parent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(text, row);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        PaneKit::tieLabel(label, toggle);
        return row;
    }

    void buildLaunchSection(QVBoxLayout* column, QWidget* form)
    {
        auto* section = new SettingsStyle::Section(TrApp::tr("启动"), form);
        m_launch = new ToggleSwitch(TrApp::tr("开机时自动启动"), section);
        m_launch->setObjectName(QStringLiteral("generalLaunchAtLogin"));
        section->rows()->addWidget(switchRow(TrApp::tr("开机时自动启动"), m_launch, section));
        m_approvalRow = new QWidget(section);
        auto* approvalLine = new QHBoxLayout(m_approvalRow);
        approvalLine->setContentsMargins(0, 0, 0, 0);
        approvalLine->addWidget(new HintLine(QStringLiteral("exclamationmark.triangle"),
                                    TrApp::tr("已注册，但系统设置里的登录项开关是关的"), m_approvalRow),
            1);
        auto* approve = new SmallButton(TrApp::tr("打开登录项…"), m_approvalRow);
        approvalLine->addWidget(approve, 0, Qt::AlignVCenter);
        section->rows()->addWidget(m_approvalRow);
        connect(approve, &QPushButton::clicked, this, [] { LaunchAtLogin::openSystemSettings(); });
        m_launchFailure = new QLabel(section);
        m_launchFailure->setObjectName(QStringLiteral("generalLaunchFailure"));
        m_launchFailure->setWordWrap(true);
        m_launchFailure->setFont(SettingsStyle::captionFont());
        SettingsStyle::setTextColor(m_launchFailure, SettingsStyle::errorColor(section));
        section->rows()->addWidget(m_launchFailure);
        section->setFooter(
            TrApp::tr("Qelt 常驻托盘，开机自启后不用每次手动打开。这个开关直接写桌面的自启动项（~/.config/autostart/"
                      "qelt.desktop）—— 在桌面的「启动应用程序」设置里也看得到、关得掉。"));
        column->addWidget(section);
        connect(m_launch, &QAbstractButton::clicked, this, [this](bool on) {
            m_state.applyLaunchAtLogin(on);
            refresh();
        });
    }

    void buildLanguageSection(QVBoxLayout* column, QWidget* form)
    {
        // The interface language stands in a section of its own without a
        // header: its picker says what it is.
        auto* section = new SettingsStyle::Section(QString(), form);
        section->setObjectName(QStringLiteral("generalLanguageSection"));
        m_language = new QComboBox(section);
        m_language->setObjectName(QStringLiteral("generalInterfaceLanguage"));
        for (const auto choice : UILanguageSetting::allChoices) {
            m_language->addItem(UILanguageSetting::displayName(choice));
        }
        section->rows()->addWidget(new SettingsRow(TrApp::tr("界面语言"), std::nullopt, m_language, nullptr, section));

        m_restartRow = new QWidget(section);
        m_restartRow->setObjectName(QStringLiteral("generalRestartRow"));
        auto* restartLine = new QHBoxLayout(m_restartRow);
        restartLine->setContentsMargins(0, 0, 0, 0);
        restartLine->addWidget(
            new HintLine(QStringLiteral("arrow.triangle.2.circlepath"), TrApp::tr("重启 Qelt 后生效"), m_restartRow),
            1);
        m_restart = new SmallButton(TrApp::tr("立即重启"), m_restartRow);
        m_restart->setObjectName(QStringLiteral("generalRestart"));
        restartLine->addWidget(m_restart, 0, Qt::AlignVCenter);
        section->rows()->addWidget(m_restartRow);
        m_restartFailure = new WarningLine(section);
        m_restartFailure->setObjectName(QStringLiteral("generalRestartFailure"));
        section->rows()->addWidget(m_restartFailure);
        section->setFooter(TrApp::tr("只影响 Qelt 自己的界面文字，不影响翻译与改写的语言。"));
        column->addWidget(section);

        connect(m_language, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < int(UILanguageSetting::allChoices.size())) {
                m_state.chooseUILanguage(UILanguageSetting::allChoices[std::size_t(index)]);
            }
            refresh();
        });
        connect(m_restart, &QPushButton::clicked, this, [this] {
            DesktopSeams* seams = m_seams;
            m_state.relaunch(
                [seams](const QString& program, const QStringList& arguments) {
                    return seams && seams->startProcess(program, arguments);
                },
                // The event loop ends once this click is handled; the coordinator's
                // termination handling runs as at any quit.
                [] { QCoreApplication::quit(); });
            refresh();
        });
    }

    void buildDiagnosticsSection(QVBoxLayout* column, QWidget* form)
    {
        auto* section = new SettingsStyle::Section(TrApp::tr("诊断"), form);
        m_dumpText = new ToggleSwitch(TrApp::tr("把最近一次改写的原文与译文写进诊断文件"), section);
        m_dumpText->setObjectName(QStringLiteral("generalDumpText"));
        section->rows()->addWidget(switchRow(TrApp::tr("把最近一次改写的原文与译文写进诊断文件"), m_dumpText, section));
        auto* buttons = new QHBoxLayout;
        auto* show = new SmallButton(TrApp::tr("在文件管理器中显示诊断文件…"), section);
        show->setObjectName(QStringLiteral("generalShowDiagnostics"));
        auto* bundle = new SmallButton(TrApp::tr("导出诊断包…"), section);
        bundle->setObjectName(QStringLiteral("generalExportDiagnostics"));
        buttons->addWidget(show);
        buttons->addWidget(bundle);
        buttons->addStretch(1);
        section->rows()->addLayout(buttons);
        section->setFooter(
            TrApp::tr("关掉后只记录耗时与路径，不写内容。这是本机唯一会落地明文正文的地方 —— 反馈问题时再打开。")
            + QLatin1Char('\n')
            + TrApp::tr("诊断包 = 崩溃报告 + 运行状态，打成一个 zip。崩溃全程只落本机，永远不会自动上传。"));
        column->addWidget(section);

        connect(m_dumpText, &QAbstractButton::clicked, this, [this](bool on) { m_state.setDumpText(on); });
        connect(show, &QPushButton::clicked, this, [this] {
            if (m_seams) {
                m_seams->showFolder(m_state.supportFolder());
            }
        });
        connect(bundle, &QPushButton::clicked, this,
            [this] { DiagnosticsBundle::exportBundle(m_state.supportFolder(), *m_defaults, this); });
    }

    void buildPermissionSection(QVBoxLayout* column, QWidget* form)
    {
        auto* section = new SettingsStyle::Section(TrApp::tr("权限"), form);
        const SettingsContext& context = m_state.context();
        section->rows()->addWidget(permissionRow(TrApp::tr("辅助功能"), context.accessibilityTrusted,
            TrApp::tr("读写选区、合成 Ctrl+A/Ctrl+C/Ctrl+V。核心功能全靠它"), section));
        if (!context.accessibilityTrusted) {
            auto* grant = new SmallButton(TrApp::tr("去系统设置授权…"), section);
            grant->setObjectName(QStringLiteral("generalGrantAccessibility"));
            section->rows()->addWidget(grant, 0, Qt::AlignLeft);
            connect(grant, &QPushButton::clicked, this, [this] {
                if (m_state.context().onRequestAccessibility) {
                    m_state.context().onRequestAccessibility();
                }
            });
        }
        // X11 lets every program read the screen: the platform reports it granted.
        section->rows()->addWidget(permissionRow(TrApp::tr("屏幕录制"), context.screenRecordingGranted,
            TrApp::tr("只有 Alt+T 截图翻译需要读屏幕。X11 下不用单独授权，随时可用"), section));
        if (!context.screenRecordingGranted) {
            auto* grant = new SmallButton(TrApp::tr("去系统设置授权…"), section);
            grant->setObjectName(QStringLiteral("generalGrantScreenRecording"));
            section->rows()->addWidget(grant, 0, Qt::AlignLeft);
            connect(grant, &QPushButton::clicked, this, [this] {
                if (m_state.context().onRequestScreenRecording) {
                    m_state.context().onRequestScreenRecording();
                }
            });
        }
        column->addWidget(section);
    }

    void refresh()
    {
        {
            const QSignalBlocker blockLaunch(m_launch);
            const QSignalBlocker blockLanguage(m_language);
            const QSignalBlocker blockDump(m_dumpText);
            m_launch->setChecked(m_state.launchAtLogin());
            m_dumpText->setChecked(m_state.dumpText());
            for (std::size_t i = 0; i < UILanguageSetting::allChoices.size(); ++i) {
                if (UILanguageSetting::allChoices[i] == m_state.uiLanguage()) {
                    m_language->setCurrentIndex(int(i));
                }
            }
        }
        m_approvalRow->setVisible(m_state.launchState() == LaunchAtLogin::State::requiresApproval);
        m_launchFailure->setText(m_state.launchFailure().value_or(QString()));
        m_launchFailure->setVisible(m_state.launchFailure().has_value());
        m_restartRow->setVisible(m_state.showsRestartRow());
        m_restartFailure->setMessage(m_state.relaunchFailure());
    }

    GeneralPaneState m_state;
    UserDefaults* m_defaults;
    DesktopSeams* m_seams;
    ToggleSwitch* m_launch = nullptr;
    QWidget* m_approvalRow = nullptr;
    QLabel* m_launchFailure = nullptr;
    QComboBox* m_language = nullptr;
    QWidget* m_restartRow = nullptr;
    SmallButton* m_restart = nullptr;
    WarningLine* m_restartFailure = nullptr;
    ToggleSwitch* m_dumpText = nullptr;
};

} // namespace

QWidget* buildGeneralPane(const PaneInputs& inputs, QWidget* parent)
{
    return new GeneralPane(inputs, parent);
}

} // namespace qelt
