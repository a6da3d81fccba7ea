#include "QeltApp/settings/ActionEditors.h"

#include "QeltApp/settings/ActionEditing.h"
#include "QeltApp/settings/ActionsPane.h"
#include "QeltApp/settings/ControlOutlineStyle.h"
#include "QeltApp/settings/DesktopSeams.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"
#include "QeltPlatform/support/ActionIconStore.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace qelt
{

namespace
{

constexpr int tileSide = 34;
constexpr int tileImageSide = 20;

QColor mixed(const QColor& a, const QColor& b, qreal share)
{
    return QColor::fromRgbF(a.redF() * share + b.redF() * (1 - share), a.greenF() * share + b.greenF() * (1 - share),
        a.blueF() * share + b.blueF() * (1 - share));
}

// The faint line and fill colour of boxes and tiles.
QColor quaternaryColor(const QWidget* widget)
{
    const QPalette pal = widget->palette();
    return mixed(pal.color(QPalette::WindowText), pal.color(QPalette::Window), 0.22);
}

QFont calloutFont()
{
    QFont font = SettingsStyle::bodyFont();
    font.setPointSizeF(font.pointSizeF() * 0.94);
    return font;
}

QWidget* line(const QList<QWidget*>& widgets, int spacing, bool trailingStretch)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        if (widget) {
            layout->addWidget(widget, 0, Qt::AlignVCenter);
        } else {
            layout->addStretch(1);
        }
    }
    if (trailingStretch) {
        layout->addStretch(1);
    }
    return holder;
}

// Puts an editor's form in its layout: in a scroll area of its own, or as it
// is where the pane around it scrolls (one scroll area per page).
void placeForm(QWidget* editor, QVBoxLayout* outer, QWidget* form, bool scrolls)
{
    if (!scrolls) {
        outer->addWidget(form);
        return;
    }
    auto* scroll = PaneKit::formScrollArea(editor);
    scroll->setWidget(form);
    outer->addWidget(scroll);
}

QLabel* secondaryText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // From where the label sits: its own palette carries its colour.
    SettingsStyle::followPalette(
        label, [label] { SettingsStyle::setTextColor(label, SettingsStyle::secondaryColor(label->parentWidget())); });
    return label;
}

// The symbol preview beside a symbol field: the draft when it exists, drawn
// in the accent, else the fallback in the secondary colour.
void showSymbol(QLabel* preview, const QString& draft)
{
    preview->setProperty("draft", draft);
    const QString name = ActionEditing::symbolFor(draft);
    const bool exists = ActionEditing::symbolExists(name);
    const QColor color = exists ? SettingsStyle::accentColor(preview) : SettingsStyle::secondaryColor(preview);
    const QIcon icon = SettingsSymbols::icon(exists ? name : ActionIcon::fallbackSymbol, color, 15);
    preview->setPixmap(icon.pixmap(QSize(15, 15), preview->devicePixelRatioF()));
}

QLabel* symbolPreview()
{
    auto* preview = new QLabel;
    preview->setObjectName(QStringLiteral("symbolPreview"));
    preview->setFixedWidth(22);
    preview->setAlignment(Qt::AlignCenter);
    // Drawn again in the colours of a new palette.
    SettingsStyle::followPalette(preview, [preview] {
        if (preview->property("draft").isValid()) {
            showSymbol(preview, preview->property("draft").toString());
        }
    });
    return preview;
}

void setTextKeepingCursor(QLineEdit* field, const QString& text)
{
    if (field->text() != text) {
        const QSignalBlocker block(field);
        field->setText(text);
    }
}

// The symbol's own name behind a completer row, which shows the symbol and
// its name in the interface language.
constexpr int symbolNameRole = Qt::UserRole + 1;

// The symbols the completer lists: each drawn, under its shown name, with its
// own name kept behind the row (symbolNameRole).
QStandardItemModel* symbolChoices(QLineEdit* field)
{
    auto* model = new QStandardItemModel(field);
    QStringList names = ActionEditing::symbolNames();
    std::ranges::sort(names, [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(ActionEditing::symbolTitle(a), ActionEditing::symbolTitle(b)) < 0;
    });
    for (const QString& name : names) {
        auto* item = new QStandardItem(ActionEditing::symbolTitle(name));
        item->setData(name, symbolNameRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    // Drawn again in the colours of a new palette.
    SettingsStyle::followPalette(field, [field, model] {
        const QColor ink = field->palette().color(QPalette::Active, QPalette::Text);
        const QColor picked = field->palette().color(QPalette::Active, QPalette::HighlightedText);
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem* item = model->item(row);
            const QString name = item->data(symbolNameRole).toString();
            QIcon icon = SettingsSymbols::icon(name, ink);
            SettingsSymbols::addTo(icon, name, picked, QIcon::Selected);
            item->setIcon(icon);
        }
    });
    return model;
}

// A symbol field with completion over the shipped symbols, listed and shown by
// their names in the interface language; `commit` sees every edit, Return and
// a picked completion, as typed (a draft: see ActionEditing::symbolFor).
QLineEdit* symbolField(const QString& objectName, QObject* context, const std::function<void(const QString&)>& commit)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setMinimumWidth(180);
    auto* completer = new QCompleter(symbolChoices(field), field);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    field->setCompleter(completer);
    QObject::connect(field, &QLineEdit::textEdited, context, commit);
    QObject::connect(field, &QLineEdit::returnPressed, context, [field, commit] { commit(field->text()); });
    QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), context, commit);
    // A symbol typed by its own name reads as its shown name once typing ends.
    QObject::connect(field, &QLineEdit::editingFinished, context, [field] {
        const QString name = ActionEditing::symbolFor(field->text());
        if (ActionEditing::symbolExists(name)) {
            setTextKeepingCursor(field, ActionEditing::symbolTitle(name));
        }
    });
    return field;
}

// The draft in its field: a symbol by its shown name, other text as typed.
// Text being typed that already stands for the draft's symbol stays as it is,
// so typing "pin" on the way to "pin.fill" is not taken out of the user's hands.
void showDraft(QLineEdit* field, const QString& draft)
{
    const QString name = ActionEditing::symbolFor(draft);
    if (ActionEditing::symbolFor(field->text()) == name && !field->text().isEmpty()) {
        return;
    }
    setTextKeepingCursor(field, ActionEditing::symbolExists(name) ? ActionEditing::symbolTitle(name) : draft);
}

// A button that takes the window to another pane.
SmallButton* goToButton(const QString& text, const QString& objectName, SettingsPane pane, QObject* context,
    const std::function<void(SettingsPane)>& navigate)
{
    auto* button = new SmallButton(text);
    button->setObjectName(objectName);
    QObject::connect(button, &QPushButton::clicked, context, [navigate, pane] {
        if (navigate) {
            navigate(pane);
        }
    });
    return button;
}

// Hands an edited value on when it differs from what is stored.
template <typename Value>
void replaceWhenChanged(
    const std::function<void(const Value&)>& replace, const Value& current, const std::optional<Value>& edited)
{
    if (edited && replace && !(*edited == current)) {
        replace(*edited);
    }
}

void setPlainTextKeepingCursor(QPlainTextEdit* field, const QString& text)
{
    if (field->toPlainText() != text) {
        const QSignalBlocker block(field);
        field->setPlainText(text);
    }
}

// A read-only box of text the user can select: the trial's output, the
// profile's instruction.
QPlainTextEdit* outputBox()
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(QStringLiteral("trialOutput"));
    box->setReadOnly(true);
    box->setFont(calloutFont());
    box->setFrameShape(QFrame::NoFrame);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setMaximumHeight(140);
    box->document()->setDocumentMargin(6);
    return box;
}

void paintBox(QPlainTextEdit* box, const QWidget* reference)
{
    QColor fill = quaternaryColor(reference);
    fill.setAlphaF(0.35);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(%1, %2, "
                                      "%3, %4); border-radius: 6px; }")
                           .arg(fill.red())
                           .arg(fill.green())
                           .arg(fill.blue())
                           .arg(fill.alphaF()));
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// ---- IconTile ---------------------------------------------------------------

IconTile::IconTile(bool dark, QWidget* parent)
    : QWidget(parent)
    , m_dark(dark)
{
    setFixedSize(tileSide, tileSide);
}

void IconTile::setImage(const QImage& image, const std::optional<QColor>& templateColor)
{
    m_image = image.isNull() || !templateColor ? image : SymbolCatalog::tinted(image, *templateColor);
    update();
}

QSize IconTile::sizeHint() const
{
    return QSize(tileSide, tileSide);
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.5, 0.5, tileSide - 1, tileSide - 1), 6, 6);
    QColor fill = m_dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    fill.setAlphaF(m_dark ? 0.88 : 1.0);
    painter.fillPath(frame, fill);
    painter.setPen(QPen(quaternaryColor(this), 1));
    painter.drawPath(frame);
    if (m_image.isNull()) {
        return;
    }
    QSizeF size = m_image.size();
    size.scale(tileImageSide, tileImageSide, Qt::KeepAspectRatio);
    const QRectF target((tileSide - size.width()) / 2, (tileSide - size.height()) / 2, size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

// ---- ActionEditor -----------------------------------------------------------

ActionEditor::ActionEditor(ActionEditorInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_editing(m_inputs.editing)
{
    setObjectName(QStringLiteral("actionEditor"));
    const ActionDefinition action = m_inputs.action();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildAppearance());
    column->addWidget(buildPrompt(action));
    if (!action.isBuiltin()) {
        column->addWidget(buildTrial());
    }
    column->addWidget(buildModel(action));
    column->addStretch(1);
    placeForm(this, outer, form, m_inputs.scrolls);

    if (m_editing) {
        connect(m_editing, &ActionEditorState::changed, this, [this] { refreshTrial(); });
    }
    refresh();
}

QWidget* ActionEditor::buildAppearance()
{
    auto* section = new SettingsStyle::Section(TrApp::tr("外观"));
    section->setObjectName(QStringLiteral("section.appearance"));

    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("titleField"));
    connect(m_title, &QLineEdit::textEdited, this,
        [this](const QString& text) { replace(ActionEditing::withTitle(m_inputs.action(), text)); });
    section->rows()->addWidget(new SettingsRow(
        TrApp::tr("名称"), TrApp::tr("浮层上只有图标，这个名字用在悬停提示与结果面板标题"), m_title, nullptr));

    m_hint = new QLineEdit;
    m_hint->setObjectName(QStringLiteral("hintField"));
    m_hint->setPlaceholderText(TrApp::tr("可留空，只显示名字"));
    PaneKit::readablePlaceholder(m_hint);
    connect(m_hint, &QLineEdit::textEdited, this,
        [this](const QString& text) { replace(ActionEditing::withHint(m_inputs.action(), text)); });
    m_hintRow = new SettingsRow(TrApp::tr("提示"), QString(), m_hint, nullptr);
    section->rows()->addWidget(m_hintRow);

    m_source
        = new SegmentedControl({ TrApp::tr("符号"), TrApp::tr("图片", "an icon's source") }, TrApp::tr("图标来源"));
    m_source->setObjectName(QStringLiteral("iconSource"));
    m_source->setMaximumWidth(200);
    connect(m_source, &SegmentedControl::picked, this, [this](int index) {
        if (index == 1) {
            chooseIcon();
        } else {
            const QString draft = m_editing ? m_editing->symbolDraft() : QString();
            replace(ActionEditing::withSymbolSource(m_inputs.action(), draft));
            if (m_editing) {
                m_editing->setIconError(std::nullopt);
            }
        }
        refresh();
    });
    section->rows()->addWidget(
        new SettingsRow(TrApp::tr("图标来源"), std::nullopt, line({ m_source }, 0, true), nullptr));

    m_lightTile = new IconTile(false);
    m_lightTile->setObjectName(QStringLiteral("lightTile"));
    m_darkTile = new IconTile(true);
    m_darkTile->setObjectName(QStringLiteral("darkTile"));
    auto* another = new SmallButton(TrApp::tr("换一张…"));
    another->setObjectName(QStringLiteral("chooseImage"));
    connect(another, &QPushButton::clicked, this, [this] { chooseIcon(); });
    m_imageRow = new SettingsRow(TrApp::tr("图片", "an icon's source"),
        TrApp::tr("PNG / JPEG / PDF，上限 512 KB。会统一转成 64×64 存在本机"),
        line({ m_lightTile, m_darkTile, another }, 10, true), nullptr);
    section->rows()->addWidget(m_imageRow);

    m_template = new ToggleSwitch(TrApp::tr("跟随强调色"));
    m_template->setObjectName(QStringLiteral("templateSwitch"));
    connect(m_template, &QAbstractButton::clicked, this,
        [this](bool on) { replace(ActionEditing::withTemplate(m_inputs.action(), on)); });
    m_templateRow = new SettingsRow(TrApp::tr("跟随强调色"),
        TrApp::tr("单色图标要开，深浅模式下才都看得见；彩色 logo "
                  "要关，开了会被抹成一坨纯色"),
        line({ m_template }, 0, true), nullptr);
    section->rows()->addWidget(m_templateRow);

    m_symbolPreview = symbolPreview();
    m_symbol = symbolField(QStringLiteral("symbolField"), this, [this](const QString& text) { commitSymbol(text); });
    m_symbolRow = new SettingsRow(TrApp::tr("图标"), QString(), m_symbol, nullptr);
    m_symbolRow->layFieldOut({ m_symbolPreview }, {}, 8, true);
    section->rows()->addWidget(m_symbolRow);

    m_iconError = new WarningLine;
    m_iconError->setObjectName(QStringLiteral("iconError"));
    section->rows()->addWidget(m_iconError);
    return section;
}

QWidget* ActionEditor::buildPrompt(const ActionDefinition& action)
{
    auto* section = new SettingsStyle::Section(TrApp::tr("提示词"));
    section->setObjectName(QStringLiteral("section.prompt"));
    if (action.isBuiltin()) {
        QLabel* note = secondaryText(TrApp::tr("内置动作的提示词是调过的，不开放编辑。想要自己"
                                               "的写法就新建一个动作。"));
        note->setObjectName(QStringLiteral("builtinPromptNote"));
        note->setFont(calloutFont());
        section->rows()->addWidget(note);
        return section;
    }
    m_prompt = new QPlainTextEdit;
    m_prompt->setObjectName(QStringLiteral("promptEditor"));
    m_prompt->setFont(SettingsStyle::bodyFont());
    m_prompt->setMinimumHeight(90);
    m_prompt->setTabChangesFocus(true);
    m_prompt->setFrameShape(QFrame::NoFrame);
    // A field's edge, as every control's edge reads.
    const QColor border = ControlOutlineStyle::outline(palette());
    m_prompt->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; }").arg(border.name()));
    PaneKit::name(m_prompt, TrApp::tr("提示词"));
    connect(m_prompt, &QPlainTextEdit::textChanged, this,
        [this] { replace(ActionEditing::withPrompt(m_inputs.action(), m_prompt->toPlainText())); });
    section->rows()->addWidget(m_prompt);
    PaneKit::labelAside(m_prompt, TrApp::tr("提示词"));
    auto* placeholder
        = SettingsStyle::captionLabel(TrApp::tr("可用占位符 "
                                                "%1：写了它，选中的文字就替换到那个位置；不写就作为单独一段发给"
                                                "模型。")
                                          .arg(PromptSpec::selectionPlaceholder),
            QStringLiteral("secondary"), true);
    placeholder->setObjectName(QStringLiteral("placeholderNote"));
    section->rows()->addWidget(placeholder);
    section->setFooter(TrApp::tr("自定义动作的结果只显示在浮层里，不会替换你选中的文字。"));
    return section;
}

QWidget* ActionEditor::buildTrial()
{
    auto* section = new SettingsStyle::Section(TrApp::tr("试一下"));
    section->setObjectName(QStringLiteral("section.trial"));
    m_sample = new QPlainTextEdit;
    m_sample->setObjectName(QStringLiteral("sampleField"));
    m_sample->setPlaceholderText(TrApp::tr("粘一段文字来试试这条动作…"));
    PaneKit::readablePlaceholder(m_sample);
    m_sample->setTabChangesFocus(true);
    PaneKit::name(m_sample, TrApp::tr("示例文本"));
    connect(m_sample, &QPlainTextEdit::textChanged, this, [this] {
        fitSampleHeight();
        if (m_editing) {
            m_editing->setSample(m_sample->toPlainText());
        }
    });
    section->rows()->addWidget(m_sample);
    PaneKit::labelAside(m_sample, TrApp::tr("示例文本"));

    m_tryButton = new QPushButton(TrApp::tr("试一下"));
    m_tryButton->setObjectName(QStringLiteral("tryButton"));
    connect(m_tryButton, &QPushButton::clicked, this, [this] {
        if (m_editing && m_editing->canRunTrial()) {
            m_editing->runTrial(m_inputs.action());
        }
    });
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("trialProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(64, 8);
    PaneKit::name(m_progress, TrApp::tr("正在试…"));
    section->rows()->addWidget(line({ m_tryButton, m_progress }, 10, true));

    m_trialError = new WarningLine;
    m_trialError->setObjectName(QStringLiteral("trialError"));
    section->rows()->addWidget(m_trialError);
    m_output = outputBox();
    paintBox(m_output, this);
    PaneKit::name(m_output, TrApp::tr("试运行结果"));
    section->rows()->addWidget(m_output);
    section->setFooter(TrApp::tr("结果在浮层里会按 Markdown "
                                 "排版（标题、列表、代码块），这里只显示模型返回的原文。"));
    return section;
}

QWidget* ActionEditor::buildModel(const ActionDefinition& action)
{
    auto* section = new SettingsStyle::Section(TrApp::tr("模型", "the section of an action editor"));
    section->setObjectName(QStringLiteral("section.model"));
    if (action.isBuiltin()) {
        const ServiceChannel channel = ActionEditing::channel(action);
        QLabel* summary = secondaryText(ActionEditing::channelSummary(m_inputs.services, channel));
        summary->setObjectName(QStringLiteral("modelSummary"));
        summary->setWordWrap(false);
        auto* go = goToButton(TrApp::tr("前往「任务分配」"), QStringLiteral("goToRouting"), SettingsPane::routing, this,
            m_inputs.navigate);
        auto* row = new SettingsRow(TrApp::tr("当前模型"),
            ActionEditing::builtinModelNote(action, m_inputs.services.routing), summary, nullptr);
        row->setObjectName(QStringLiteral("currentModelRow"));
        // The value beside its title, where assistive technology finds it.
        row->layFieldOut({}, { go }, 8, true);
        section->rows()->addWidget(row);
        return section;
    }
    m_service = new QComboBox;
    m_service->setObjectName(QStringLiteral("servicePicker"));
    m_service->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_service->addItem(TrApp::tr("用默认服务"), QString());
    for (const ServiceInstance& instance : ActionEditing::pickableInstances(m_inputs.services.instances)) {
        m_service->addItem(instance.name, uuidText(instance.id));
    }
    connect(m_service, &QComboBox::activated, this, [this](int index) {
        const QString text = m_service->itemData(index).toString();
        replace(ActionEditing::withService(
            m_inputs.action(), text.isEmpty() ? std::nullopt : std::optional(QUuid::fromString(text))));
    });
    auto* row = new SettingsRow(TrApp::tr("用哪个模型"), ActionEditing::modelNote(), m_service, nullptr);
    row->setObjectName(QStringLiteral("serviceRow"));
    section->rows()->addWidget(row);
    return section;
}

void ActionEditor::replace(const std::optional<ActionDefinition>& action)
{
    replaceWhenChanged(m_inputs.replace, m_inputs.action(), action);
    refresh();
}

void ActionEditor::commitSymbol(const QString& draft)
{
    if (m_editing) {
        m_editing->setSymbolDraft(draft);
    }
    replace(ActionEditing::withSymbol(m_inputs.action(), draft));
}

void ActionEditor::chooseIcon()
{
    if (!m_inputs.icons || !m_inputs.chooseImage) {
        refresh();
        return;
    }
    const std::optional<QString> path = m_inputs.chooseImage(window());
    if (!path) {
        refresh();
        return;
    }
    const auto imported = m_inputs.icons->importIcon(*path);
    if (!imported) {
        if (m_editing) {
            m_editing->setIconError(imported.error().description());
        }
        refresh();
        return;
    }
    replace(ActionEditing::withImportedIcon(m_inputs.action(), *imported));
    if (m_editing) {
        m_editing->setIconError(std::nullopt);
    }
    refresh();
}

void ActionEditor::refresh()
{
    const ActionDefinition action = m_inputs.action();
    setTextKeepingCursor(m_title, action.title);
    setTextKeepingCursor(m_hint, action.hint.value_or(QString()));
    m_hintRow->setNote(m_inputs.hintNote ? m_inputs.hintNote() : QString());

    const bool isFile = ActionEditing::iconSource(action) == ActionEditing::IconSource::file;
    m_source->setCurrentIndex(isFile ? 1 : 0);
    m_imageRow->setVisible(isFile);
    m_templateRow->setVisible(isFile);
    m_symbolRow->setVisible(!isFile);
    if (isFile) {
        {
            const QSignalBlocker block(m_template);
            m_template->setChecked(action.icon.isTemplate());
        }
        QImage image;
        if (m_inputs.icons) {
            image = m_inputs.icons->image(action.icon.fileName().value_or(QString())).value_or(QImage());
        }
        std::optional<QColor> tint;
        if (action.icon.isTemplate()) {
            const OverlayStyle style
                = m_inputs.defaults ? OverlayStyleSetting::load(*m_inputs.defaults) : OverlayStyleSetting::load();
            tint = OverlayStyle::accentColor(style.accent, palette());
        }
        m_lightTile->setImage(image, tint);
        m_darkTile->setImage(image, tint);
    }
    const QString draft = m_editing ? m_editing->symbolDraft() : action.icon.symbolName();
    showDraft(m_symbol, draft);
    showSymbol(m_symbolPreview, draft);
    m_symbolRow->setNote(ActionEditing::symbolNote(draft));
    m_iconError->setMessage(m_editing ? m_editing->iconError() : std::nullopt);

    if (m_prompt) {
        setPlainTextKeepingCursor(m_prompt, ActionEditing::promptText(action));
    }
    if (m_service) {
        const QSignalBlocker block(m_service);
        m_service->setCurrentIndex(m_service->findData(action.serviceID ? uuidText(*action.serviceID) : QString()));
    }
    refreshTrial();
}

void ActionEditor::refreshTrial()
{
    if (!m_sample) {
        return;
    }
    if (m_editing) {
        setPlainTextKeepingCursor(m_sample, m_editing->sample());
    }
    fitSampleHeight();
    const bool running = m_editing && m_editing->trialRunning();
    m_tryButton->setEnabled(m_editing && m_editing->canRunTrial());
    m_progress->setVisible(running);
    const std::optional<QString> error = m_editing ? m_editing->trialError() : std::nullopt;
    const std::optional<QString> output = m_editing ? m_editing->trialOutput() : std::nullopt;
    m_trialError->setMessage(error);
    m_output->setVisible(!error && output.has_value());
    setPlainTextKeepingCursor(m_output, output.value_or(QString()));
}

void ActionEditor::fitSampleHeight()
{
    // Grows with its text from two lines to four, then scrolls.
    const QFontMetrics metrics(m_sample->font());
    int lines = 0;
    for (QTextBlock block = m_sample->document()->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, 2, 4);
    const int margins = int(m_sample->document()->documentMargin() * 2) + m_sample->frameWidth() * 2
        + m_sample->contentsMargins().top() + m_sample->contentsMargins().bottom();
    m_sample->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

// ---- ProfileEditor ----------------------------------------------------------

ProfileEditor::ProfileEditor(ProfileEditorInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_editing(m_inputs.editing)
{
    setObjectName(QStringLiteral("profileEditor"));
    const RewriteProfile profile = m_inputs.profile();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);

    auto* appearance = new SettingsStyle::Section(TrApp::tr("外观"), form);
    QLabel* title = secondaryText(ProfileEditing::title(profile));
    title->setObjectName(QStringLiteral("profileTitle"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* titleRow = new SettingsRow(TrApp::tr("名称"), std::nullopt, title, nullptr);
    PaneKit::tieLabel(titleRow->label(), title);
    appearance->rows()->addWidget(titleRow);
    m_symbolPreview = symbolPreview();
    m_symbol
        = symbolField(QStringLiteral("profileSymbolField"), this, [this](const QString& text) { commitSymbol(text); });
    m_reset = new SmallButton(TrApp::tr("恢复默认"));
    m_reset->setObjectName(QStringLiteral("resetSymbol"));
    connect(m_reset, &QPushButton::clicked, this, [this] {
        const auto reset = ProfileEditing::reset(m_inputs.profile());
        if (!reset) {
            return;
        }
        replace(reset);
        if (m_editing) {
            m_editing->setProfileSymbolDraft(reset->icon.symbolName());
        }
        refresh();
    });
    m_symbolRow = new SettingsRow(TrApp::tr("图标"), QString(), m_symbol, nullptr);
    m_symbolRow->layFieldOut({ m_symbolPreview }, { m_reset }, 8, true);
    appearance->rows()->addWidget(m_symbolRow);
    appearance->setFooter(TrApp::tr("内置方案的名字暂不开放修改。拖动可以调整它们在二级面板里的顺序。"));
    column->addWidget(appearance);

    auto* places = new SettingsStyle::Section(TrApp::tr("出现在哪里"), form);
    const auto toggleRow = [&](const QString& text, const QString& name, ToggleSwitch*& toggle,
                               std::function<void(RewriteProfile&, bool)> set) {
        toggle = new ToggleSwitch(text);
        toggle->setObjectName(name);
        connect(toggle, &QAbstractButton::clicked, this, [this, set](bool on) {
            RewriteProfile changed = m_inputs.profile();
            set(changed, on);
            replace(changed);
        });
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        PaneKit::tieLabel(label, toggle);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(label, 1);
        rowLayout->addWidget(toggle, 0, Qt::AlignVCenter);
        places->rows()->addWidget(row);
    };
    toggleRow(TrApp::tr("在「改写」的二级面板里显示"), QStringLiteral("listedSwitch"), m_listed,
        [](RewriteProfile& p, bool on) { p.isEnabled = on; });
    toggleRow(TrApp::tr("固定到一级，浮层上直接有一颗按钮"), QStringLiteral("pinnedSwitch"), m_pinned,
        [](RewriteProfile& p, bool on) { p.isPinnedToPrimary = on; });
    places->setFooter(TrApp::tr("两个位置各管各的。用得最多的方案可以只固定到一级"
                                "，不必再占二级面板一格。"));
    m_budget = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), true, places);
    m_budget->setObjectName(QStringLiteral("pinBudget"));
    m_budget->setContentsMargins(4, 0, 4, 0);
    places->layout()->addWidget(m_budget);
    column->addWidget(places);

    auto* prompt = new SettingsStyle::Section(TrApp::tr("提示词"), form);
    m_instruction = new QLabel(profile.instructionFor(m_inputs.rewriteLanguage));
    m_instruction->setObjectName(QStringLiteral("profileInstruction"));
    m_instruction->setTextFormat(Qt::PlainText);
    m_instruction->setWordWrap(true);
    m_instruction->setFont(calloutFont());
    m_instruction->setTextInteractionFlags(Qt::TextSelectableByMouse);
    prompt->rows()->addWidget(m_instruction);
    // Heard as itself, labelled by its section's title.
    PaneKit::labelAside(m_instruction, TrApp::tr("提示词"));
    prompt->setFooter(TrApp::tr("内置方案的提示词是调过的，不开放编辑。其中的输出"
                                "语言跟随「语言」页的设置。"));
    column->addWidget(prompt);

    auto* model = new SettingsStyle::Section(TrApp::tr("语言与模型"), form);
    QLabel* language = secondaryText(displayName(m_inputs.rewriteLanguage));
    language->setObjectName(QStringLiteral("outputLanguage"));
    language->setWordWrap(false);
    auto* goLanguage = goToButton(
        TrApp::tr("前往「语言」"), QStringLiteral("goToLanguage"), SettingsPane::language, this, m_inputs.navigate);
    auto* languageRow
        = new SettingsRow(TrApp::tr("输出语言", "a tone's row beside the model, under their section's title"),
            TrApp::tr("所有改写方案共用它"), language, nullptr);
    languageRow->layFieldOut({}, { goLanguage }, 8, true);
    model->rows()->addWidget(languageRow);
    QLabel* summary = secondaryText(ActionEditing::channelSummary(m_inputs.services, ServiceChannel::rewrite));
    summary->setObjectName(QStringLiteral("modelSummary"));
    summary->setWordWrap(false);
    auto* goRouting = goToButton(
        TrApp::tr("前往「任务分配」"), QStringLiteral("goToRouting"), SettingsPane::routing, this, m_inputs.navigate);
    // One above the other at the rows' end: one width, so that they line up.
    const int goWidth = std::max(goLanguage->sizeHint().width(), goRouting->sizeHint().width());
    goLanguage->setMinimumWidth(goWidth);
    goRouting->setMinimumWidth(goWidth);
    auto* modelRow
        = new SettingsRow(TrApp::tr("当前模型"), TrApp::tr("所有改写方案共用「改写」通道"), summary, nullptr);
    modelRow->layFieldOut({}, { goRouting }, 8, true);
    model->rows()->addWidget(modelRow);
    model->setFooter(TrApp::tr("这两项不按方案单独设置 —— 上司、同事、LinkedIn "
                               "用的是同一个模型和同一门输出语言。"));
    column->addWidget(model);
    column->addStretch(1);
    placeForm(this, outer, form, m_inputs.scrolls);
    refresh();
}

void ProfileEditor::replace(const std::optional<RewriteProfile>& profile)
{
    replaceWhenChanged(m_inputs.replace, m_inputs.profile(), profile);
    refresh();
}

void ProfileEditor::commitSymbol(const QString& draft)
{
    if (m_editing) {
        m_editing->setProfileSymbolDraft(draft);
    }
    replace(ProfileEditing::withSymbol(m_inputs.profile(), draft));
}

void ProfileEditor::refresh()
{
    const RewriteProfile profile = m_inputs.profile();
    const QString draft = m_editing ? m_editing->profileSymbolDraft() : profile.icon.symbolName();
    showDraft(m_symbol, draft);
    showSymbol(m_symbolPreview, draft);
    if (const auto note = ProfileEditing::symbolNote(draft)) {
        m_symbolRow->setNote(*note);
        m_symbolRow->note()->show();
    } else if (m_symbolRow->note()) {
        m_symbolRow->note()->hide();
    }
    m_reset->setEnabled(ProfileEditing::iconIsCustom(profile));
    {
        const QSignalBlocker listed(m_listed);
        const QSignalBlocker pinned(m_pinned);
        m_listed->setChecked(profile.isEnabled);
        m_pinned->setChecked(profile.isPinnedToPrimary);
    }
    m_budget->setText(ProfileEditing::pinBudgetNote(m_inputs.actions ? m_inputs.actions() : QList<ActionDefinition>(),
        m_inputs.profiles ? m_inputs.profiles() : QList<RewriteProfile> { profile }));
}

namespace
{

template <typename T, typename Id> std::optional<int> indexOf(const QList<T>& list, const Id& id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

ServiceSettings servicesOf(const PaneInputs& inputs)
{
    return inputs.model ? inputs.model->settings() : ServiceSettings {};
}

} // namespace

QWidget* buildActionEditor(
    ActionsPaneState& state, ActionEditorState& editing, int index, const PaneInputs& inputs, QWidget* parent)
{
    const QUuid id = state.actions()[index].id;
    QPointer<ActionsPaneState> pane(&state);
    ActionEditorInputs in;
    in.action = [pane, id] {
        const auto at = pane ? indexOf(pane->actions(), id) : std::nullopt;
        return at ? pane->actions()[*at] : ActionDefinition {};
    };
    in.replace = [pane, id](const ActionDefinition& action) {
        if (const auto at = pane ? indexOf(pane->actions(), id) : std::nullopt) {
            pane->updateAction(*at, [&action](ActionDefinition& stored) { stored = action; });
        }
    };
    in.hintNote = [pane, id] {
        const auto at = pane ? indexOf(pane->actions(), id) : std::nullopt;
        return at ? pane->hintNote(*at) : QString();
    };
    in.editing = &editing;
    in.icons = inputs.context.actionIcons;
    in.defaults = inputs.defaults;
    in.services = servicesOf(inputs);
    if (DesktopSeams* seams = inputs.seams) {
        in.chooseImage = [seams](QWidget* window) { return seams->openImage(window, TrApp::tr("挑一张图片当图标")); };
    }
    in.navigate = inputs.navigate;
    // The actions pane scrolls the editor with its list.
    in.scrolls = false;
    auto* editor = new ActionEditor(std::move(in), parent);
    QObject::connect(&state, &ActionsPaneState::actionsChanged, editor, &ActionEditor::refresh);
    return editor;
}

QWidget* buildProfileEditor(
    ActionsPaneState& state, ActionEditorState& editing, int index, const PaneInputs& inputs, QWidget* parent)
{
    const QString id = state.profiles()[index].id;
    QPointer<ActionsPaneState> pane(&state);
    ProfileEditorInputs in;
    in.profile = [pane, id] {
        const auto at = pane ? indexOf(pane->profiles(), id) : std::nullopt;
        return at ? pane->profiles()[*at] : RewriteProfile {};
    };
    in.replace = [pane, id](const RewriteProfile& profile) {
        if (const auto at = pane ? indexOf(pane->profiles(), id) : std::nullopt) {
            pane->updateProfile(*at, [&profile](RewriteProfile& stored) { stored = profile; });
        }
    };
    in.actions = [pane] { return pane ? pane->actions() : QList<ActionDefinition> {}; };
    in.profiles = [pane] { return pane ? pane->profiles() : QList<RewriteProfile> {}; };
    in.editing = &editing;
    in.services = servicesOf(inputs);
    in.rewriteLanguage = inputs.context.rewriteLanguage;
    in.navigate = inputs.navigate;
    in.scrolls = false;
    auto* editor = new ProfileEditor(std::move(in), parent);
    QObject::connect(&state, &ActionsPaneState::profilesChanged, editor, &ProfileEditor::refresh);
    QObject::connect(&state, &ActionsPaneState::actionsChanged, editor, &ProfileEditor::refresh);
    return editor;
}

} // namespace qelt
