#include "QeltApp/settings/ShortcutsPaneView.h"

#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/ShortcutRecorder.h"
#include "QeltCore/Strings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

using HotkeyTarget = ShortcutsPaneState::HotkeyTarget;

QString rawName(std::optional<ModifierKey> key)
{
    return key ? rawValue(*key) : QStringLiteral("off");
}

} // namespace

ShortcutsPaneView::ShortcutsPaneView(SettingsContext context, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_state(std::make_unique<ShortcutsPaneState>(std::move(context), defaults))
{
    setObjectName(QStringLiteral("pane.shortcuts"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    scroll->setWidget(content);

    auto* shortcuts = new SettingsStyle::Section(TrApp::tr("全局快捷键"), content);
    shortcuts->setObjectName(QStringLiteral("section.shortcuts"));
    shortcuts->rows()->addWidget(shortcutRow(HotkeyTarget::rewrite, TrApp::tr("改写输入框"),
        TrApp::tr("焦点在输入框时按下，直接把中文草稿改写成目标语言并替换。不弹候选、不弹 diff。")));
    shortcuts->rows()->addWidget(shortcutRow(HotkeyTarget::screenshot, TrApp::tr("截图翻译"),
        TrApp::tr("框选屏幕区域 → OCR → 对照原始截图、OCR 原文与译文；译文复制到剪贴板，只复制不写回。")));

    m_holdPicker = makePicker(ShortcutsPaneState::holdChoices(), m_state->holdKey());
    m_holdPicker->setObjectName(QStringLiteral("holdKey"));
    shortcuts->rows()->addWidget(pickerRow(m_holdPicker, TrApp::tr("长按修饰键截图翻译"),
        TrApp::tr("单手入口：按住选定的键约半秒直接进入框选，松开即取消（拖选中除外）。按到其他任何键或鼠标都会终止判"
                  "定，不影响正常组合键。")));
    m_tapPicker = makePicker(ShortcutsPaneState::tapChoices(), m_state->tapKey());
    m_tapPicker->setObjectName(QStringLiteral("tapKey"));
    shortcuts->rows()->addWidget(pickerRow(m_tapPicker, TrApp::tr("连按两次修饰键改写"),
        TrApp::tr("单手入口：快速按两下选定的键（300ms 内）直接改写输入框，等同于按改写快捷键。判定要等这个窗口，比快"
                  "捷键略慢；按到其他键或鼠标都会作废。")));
    connect(m_holdPicker, &QComboBox::activated, this, [this](int index) {
        m_state->chooseHoldKey(modifierKeyFromRawValue(m_holdPicker->itemData(index).toString()));
        refresh();
    });
    connect(m_tapPicker, &QComboBox::activated, this, [this](int index) {
        m_state->chooseTapKey(modifierKeyFromRawValue(m_tapPicker->itemData(index).toString()));
        refresh();
    });

    m_gestureNote = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), true, shortcuts);
    m_gestureNote->setObjectName(QStringLiteral("gestureNote"));
    shortcuts->rows()->addWidget(m_gestureNote);

    auto* statusRow = new QWidget(shortcuts);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    m_restore = new QPushButton(TrApp::tr("恢复默认"), statusRow);
    m_restore->setObjectName(QStringLiteral("restoreDefaults"));
    m_restore->setAccessibleName(TrApp::tr("恢复默认快捷键"));
    // As wide as its text, whether or not the status beside it shows.
    m_restore->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_restore, &QPushButton::clicked, this, [this] {
        m_state->restoreDefaults();
        refresh();
    });
    m_status = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), true, statusRow);
    m_status->setObjectName(QStringLiteral("status"));
    // Its name is what it says (a screen reader reads the refusal or the
    // result); the description says what the line is.
    m_status->setAccessibleDescription(TrApp::tr("快捷键状态"));
    statusLayout->addWidget(m_restore, 0, Qt::AlignVCenter);
    statusLayout->addWidget(m_status, 1, Qt::AlignVCenter);
    statusLayout->addStretch(0);
    shortcuts->rows()->addWidget(statusRow);
    shortcuts->setFooter(TrApp::tr("点击键帽后按下新组合（须包含 Ctrl / Alt / Super 至少一个，Esc 取消）。被其他 App "
                                   "占用的组合会注册失败并自动还原。默认组合避开了主流划词工具常用的 Alt+D / Alt+S / "
                                   "Alt+A，可以同时安装使用。"));
    column->addWidget(shortcuts);

    auto* overlay = new SettingsStyle::Section(TrApp::tr("划选浮层"), content);
    overlay->setObjectName(QStringLiteral("section.overlay"));
    auto* overlayText = new QLabel(
        TrApp::tr("选中文字后浮层出现在选区旁，两个按钮：翻译 / 改写。敲键盘、滚动或点击别处即取消。"), overlay);
    overlayText->setWordWrap(true);
    overlayText->setTextFormat(Qt::PlainText);
    SettingsStyle::followPalette(overlayText,
        [this, overlayText] { SettingsStyle::setTextColor(overlayText, SettingsStyle::secondaryColor(this)); });
    overlay->rows()->addWidget(overlayText);
    column->addWidget(overlay);
    column->addStretch(1);

    refresh();
}

ShortcutsPaneView::~ShortcutsPaneView()
{
    // The caps go after this pane's state: they must not reach it.
    for (ShortcutRecorder* recorder : { m_rewriteCap, m_screenshotCap }) {
        recorder->onBegin = nullptr;
        recorder->onCapture = nullptr;
        recorder->onCancel = nullptr;
        recorder->onFilterChanged = nullptr;
        recorder->setRecording(false);
    }
    m_state.reset();
}

QWidget* ShortcutsPaneView::shortcutRow(HotkeyTarget target, const QString& title, const QString& note)
{
    auto* recorder = new ShortcutRecorder(m_state->shortcut(target).display);
    const bool rewrite = target == HotkeyTarget::rewrite;
    recorder->setObjectName(rewrite ? QStringLiteral("rewriteShortcut") : QStringLiteral("screenshotShortcut"));
    recorder->setAccessibleName(title);
    (rewrite ? m_rewriteCap : m_screenshotCap) = recorder;
    recorder->onBegin = [this, target] {
        m_state->begin(target);
        refresh();
    };
    recorder->onCancel = [this] {
        m_state->cancel();
        refresh();
    };
    recorder->onCapture = [this, target](const StoredShortcut& shortcut) {
        m_state->capture(shortcut, target);
        refresh();
    };
    recorder->onFilterChanged = [this](bool) { keyFiltersChanged(); };
    return pickerRow(recorder, title, note);
}

QWidget* ShortcutsPaneView::pickerRow(QWidget* control, const QString& title, const QString& note)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, row);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setBuddy(control);
    auto* noteLabel = SettingsStyle::captionLabel(note, QStringLiteral("secondary"), true, row);
    texts->addWidget(titleLabel);
    texts->addWidget(noteLabel);
    layout->addLayout(texts, 1);
    control->setParent(row);
    if (control->accessibleName().isEmpty()) {
        control->setAccessibleName(title);
    }
    control->setAccessibleDescription(
        control->accessibleDescription().isEmpty() ? note : control->accessibleDescription());
    layout->addWidget(control, 0, Qt::AlignTop);
    return row;
}

QComboBox* ShortcutsPaneView::makePicker(
    const QList<std::optional<ModifierKey>>& choices, std::optional<ModifierKey> current)
{
    auto* picker = new QComboBox;
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& choice : choices) {
        picker->addItem(ShortcutsPaneState::choiceLabel(choice), rawName(choice));
    }
    // A stored key the picker does not offer (Alt for the double tap) still
    // shows as what is in effect.
    if (!choices.contains(current)) {
        picker->addItem(ShortcutsPaneState::choiceLabel(current), rawName(current));
    }
    const QSignalBlocker block(picker);
    picker->setCurrentIndex(picker->findData(rawName(current)));
    return picker;
}

ShortcutRecorder* ShortcutsPaneView::cap(HotkeyTarget target) const
{
    return target == HotkeyTarget::rewrite ? m_rewriteCap : m_screenshotCap;
}

void ShortcutsPaneView::keyFiltersChanged()
{
    if (m_state) {
        m_state->setKeyFilterActive(m_rewriteCap->isFiltering() || m_screenshotCap->isFiltering());
    }
}

void ShortcutsPaneView::refresh()
{
    for (HotkeyTarget target : { HotkeyTarget::rewrite, HotkeyTarget::screenshot }) {
        ShortcutRecorder* recorder = cap(target);
        recorder->setDisplay(m_state->shortcut(target).display);
        recorder->setRecording(m_state->recording() == target);
    }
    m_restore->setEnabled(m_state->canRestoreDefaults());
    m_status->setVisible(m_state->status().has_value());
    m_status->setText(m_state->status().value_or(QString()));
    SettingsStyle::setTextColor(
        m_status, m_state->statusIsError() ? SettingsStyle::errorColor(this) : SettingsStyle::secondaryColor(this));
    m_gestureNote->setVisible(m_state->gestureNote().has_value());
    m_gestureNote->setText(m_state->gestureNote().value_or(QString()));
}

} // namespace qelt
