#include "QeltApp/settings/LanguagePaneView.h"

#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/Strings.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qelt
{

namespace
{

QComboBox* makePicker(const QString& name, const QString& accessibleName)
{
    auto* picker = new QComboBox;
    picker->setObjectName(name);
    picker->setAccessibleName(accessibleName);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return picker;
}

void fill(QComboBox* picker, const QList<TranslationLanguage>& languages, TranslationLanguage current)
{
    const QSignalBlocker block(picker);
    picker->clear();
    for (TranslationLanguage language : languages) {
        picker->addItem(displayName(language), rawValue(language));
    }
    picker->setCurrentIndex(picker->findData(rawValue(current)));
}

std::optional<TranslationLanguage> picked(const QComboBox* picker, int index)
{
    return translationLanguageFromRawValue(picker->itemData(index).toString());
}

// A button that opens a menu of choices, drawn as the pickers above it are:
// a field with a picker's arrow, so that it reads as a list that opens.
class MenuPicker final : public QToolButton
{
public:
    QSize sizeHint() const override
    {
        const QStyleOptionComboBox option = pickerOption();
        // Measured as QComboBox measures its text.
        const QSize text(fontMetrics().horizontalAdvance(this->text()), std::max(fontMetrics().height(), 14) + 2);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    }
    QSize minimumSizeHint() const override
    {
        return sizeHint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        const QStyleOptionComboBox option = pickerOption();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    QStyleOptionComboBox pickerOption() const
    {
        QStyleOptionComboBox option;
        option.initFrom(this);
        option.editable = false;
        option.frame = true;
        option.currentText = text();
        if (isDown()) {
            option.state |= QStyle::State_Sunken;
        }
        return option;
    }
};

} // namespace

LanguagePaneView::LanguagePaneView(LanguagePaneState state, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("languagePane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);

    auto* rewrite = new SettingsStyle::Section(TrApp::tr("改写"), form);
    m_rewritePicker = makePicker(QStringLiteral("rewriteLanguagePicker"), TrApp::tr("输出语言"));
    connect(m_rewritePicker, &QComboBox::activated, this, [this](int index) {
        if (const auto language = picked(m_rewritePicker, index)) {
            m_state.setRewriteLanguage(*language);
        }
    });
    auto* rewriteRow = new SettingsRow(TrApp::tr("输出语言"), std::nullopt, m_rewritePicker, nullptr);
    rewriteRow->layFieldOut({}, {}, 0, false);
    rewrite->rows()->addWidget(rewriteRow);
    rewrite->setFooter(
        TrApp::tr("作用于：快捷键改写、划选浮层的「改写」。打中文草稿，发出去的就是这门语言；语气档规则照常生效。"));
    column->addWidget(rewrite);

    auto* translation = new SettingsStyle::Section(TrApp::tr("默认翻译"), form);
    m_primaryPicker = makePicker(QStringLiteral("primaryLanguagePicker"), TrApp::tr("主要翻译为"));
    connect(m_primaryPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto language = picked(m_primaryPicker, index)) {
            m_state.setPrimary(*language);
            refresh();
        }
    });
    auto* primaryRow = new SettingsRow(TrApp::tr("主要翻译为"), std::nullopt, m_primaryPicker, nullptr);
    primaryRow->layFieldOut({}, {}, 0, false);
    translation->rows()->addWidget(primaryRow);
    m_secondaryPicker = makePicker(QStringLiteral("secondaryLanguagePicker"), m_state.secondaryLabel());
    connect(m_secondaryPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto language = picked(m_secondaryPicker, index)) {
            m_state.setSecondary(*language);
            refresh();
        }
    });
    // Its label names the primary language and is too long for the label
    // column in either language: it stands above the picker instead.
    auto* secondaryField = new QWidget;
    auto* secondaryColumn = new QVBoxLayout(secondaryField);
    secondaryColumn->setContentsMargins(0, 0, 0, 0);
    secondaryColumn->setSpacing(4);
    m_secondaryLabel = new QLabel(m_state.secondaryLabel());
    m_secondaryLabel->setObjectName(QStringLiteral("secondaryLanguageLabel"));
    m_secondaryLabel->setWordWrap(true);
    m_secondaryLabel->setTextFormat(Qt::PlainText);
    secondaryColumn->addWidget(m_secondaryLabel);
    // Beside its label, where assistive technology finds it.
    secondaryColumn->addWidget(m_secondaryPicker, 0, Qt::AlignLeading);
    m_secondaryLabel->setBuddy(m_secondaryPicker);
    m_secondaryRow = new SettingsRow(QString(), std::nullopt, secondaryField, nullptr);
    m_secondaryRow->extendFieldToTheEnd();
    translation->rows()->addWidget(m_secondaryRow);
    m_example = new QLabel;
    m_example->setObjectName(QStringLiteral("directionExample"));
    m_example->setTextFormat(Qt::PlainText);
    m_example->setWordWrap(true);
    m_example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* exampleRow = new SettingsRow(TrApp::tr("示例"), std::nullopt, m_example, nullptr);
    exampleRow->extendFieldToTheEnd();
    translation->rows()->addWidget(exampleRow);
    translation->setFooter(TrApp::tr("作用于：截图翻译、划选浮层的「翻译」。对 LLM 翻译与系统翻译都生效。") + u'\n'
        + TrApp::tr("自定义动作不吃这里的设置 —— 它们的语言由各自的提示词决定。"));
    column->addWidget(translation);

    auto* recognition = new SettingsStyle::Section(TrApp::tr("屏幕文字识别"), form);
    m_ocrButton = new MenuPicker;
    m_ocrButton->setObjectName(QStringLiteral("ocrLanguageButton"));
    m_ocrButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_ocrMenu = new QMenu(m_ocrButton);
    m_ocrMenu->setObjectName(QStringLiteral("ocrLanguageMenu"));
    for (const QString& code : m_state.recognition().supported) {
        const QString name = m_state.recognition().displayName ? m_state.recognition().displayName(code) : code;
        QAction* item = m_ocrMenu->addAction(name);
        item->setCheckable(true);
        item->setData(code);
        connect(item, &QAction::triggered, this, [this, code] {
            m_state.toggleOCRLanguage(code);
            refresh();
        });
    }
    PaneKit::attachMenu(m_ocrButton, m_ocrMenu);
    auto* ocrRow = new SettingsRow(TrApp::tr("识别语言"), std::nullopt, m_ocrButton, nullptr);
    ocrRow->layFieldOut({}, {}, 0, false);
    recognition->rows()->addWidget(ocrRow);
    recognition->setFooter(
        TrApp::tr("作用于：截图翻译、以及划选取不到文字时的 OCR 兜底。它决定「能读出什么语言」，不决定译文"
                  "是什么语言 —— 译文语言看上面的「默认翻译」。")
        + u'\n'
        + TrApp::tr(
            "勾几种就识别几遍再挑最好的那份，所以不用管顺序 —— 但只勾真正会遇到的语言，每多一种都要多花一两百毫秒。"));
    column->addWidget(recognition);
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll);

    refresh();
}

void LanguagePaneView::refresh()
{
    const QList<TranslationLanguage> all(allTranslationLanguages().begin(), allTranslationLanguages().end());
    fill(m_rewritePicker, all, m_state.rewriteLanguage());
    fill(m_primaryPicker, m_state.primaryChoices(), m_state.translation().primary);
    fill(m_secondaryPicker, m_state.secondaryChoices(), m_state.translation().secondary);
    m_secondaryLabel->setText(m_state.secondaryLabel());
    m_secondaryPicker->setAccessibleName(m_state.secondaryLabel());
    m_example->setText(m_state.directionExample());
    for (QAction* item : m_ocrMenu->actions()) {
        const QSignalBlocker block(item);
        item->setChecked(m_state.ocrLanguages().contains(item->data().toString()));
    }
    // Heard as a picker is: by the languages it shows, labelled by its row's title.
    m_ocrButton->setText(m_state.ocrLanguageSummary());
    m_ocrButton->setAccessibleName(m_ocrButton->text());
}

} // namespace qelt
