#include "QeltApp/settings/ActionEditors.h"

#include "FakeDesktopSeams.h"
#include "FakeSettingsContext.h"
#include "QeltApp/settings/SettingsRootView.h"

#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsRow.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"
#include "QeltPlatform/support/ActionIconStore.h"
#include "SettingsWidgetFixture.h"
#include "common/WaitUntil.h"

#include <QAccessible>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace qelt;
using namespace qelt::test;

namespace
{

ActionDefinition builtinAction(BuiltinAction which)
{
    return ActionDefinition { QUuid::createUuid(), defaultTitle(which), defaultIcon(which),
        ActionDefinition::Kind::builtin(which), std::nullopt, true, std::nullopt };
}

ActionDefinition promptAction()
{
    return ActionDefinition { QUuid::createUuid(), "Shout", ActionIcon::symbol("sparkles"),
        ActionDefinition::Kind::prompt(PromptSpec { "大写 {{选中文本}}", QString("只输出结果") }), std::nullopt, true,
        QString("hint") };
}

ServiceInstance instance(const QString& name, ProviderKind kind, const QString& model)
{
    return ServiceInstance(QUuid::createUuid(), name, std::nullopt, true, kind, QUrl("http://127.0.0.1:1/v1"), model);
}

// The actions pane's part as the editors see it: a list, the element they
// edit, and every report of the list.
class ActionEditorTest : public SettingsWidgetFixture
{
protected:
    QTemporaryDir files;
    ActionIconStore icons { QDir(files.path()).filePath("icons") };
    QList<ActionDefinition> actions { builtinAction(BuiltinAction::translate), builtinAction(BuiltinAction::rewrite),
        promptAction() };
    QList<QList<ActionDefinition>> reports;
    QList<SettingsPane> navigations;
    std::optional<QString> nextImage; // what the image picker answers
    int pickerOpenings = 0;
    ServiceInstance deepseek = instance("DeepSeek", ProviderKind::openAICompatible, "deepseek-chat");
    ServiceInstance onDevice = instance("系统翻译", ProviderKind::appleTranslation, "");
    ServiceSettings services;
    std::unique_ptr<ActionEditorState> editing = std::make_unique<ActionEditorState>(nullptr);

    void SetUp() override
    {
        services.instances = { deepseek, onDevice };
        services.routing.defaultID = deepseek.id;
    }

    std::unique_ptr<ActionEditor> editor(int index)
    {
        editing->select(actions[index].id, actions[index].icon.symbolName(), "");
        ActionEditorInputs inputs;
        inputs.action = [this, index] { return actions[index]; };
        inputs.replace = [this, index](const ActionDefinition& action) {
            actions[index] = action;
            reports << actions;
        };
        inputs.hintNote = [] { return QStringLiteral("鼠标停在这个图标上时显示：名字 —— 提示"); };
        inputs.editing = editing.get();
        inputs.icons = &icons;
        inputs.defaults = defaults.get();
        inputs.services = services;
        inputs.chooseImage = [this](QWidget*) {
            ++pickerOpenings;
            return nextImage;
        };
        inputs.navigate = [this](SettingsPane pane) { navigations << pane; };
        auto built = std::make_unique<ActionEditor>(inputs);
        built->resize(560, 900);
        built->show();
        return built;
    }

    QString writeImage(const QString& name, const char* format, qint64 padTo = 0)
    {
        QImage image(QSize(40, 20), QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 30));
        const QString path = QDir(files.path()).filePath(name);
        EXPECT_TRUE(image.save(path, format));
        if (padTo > 0) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray(padTo - file.size(), '\0'));
        }
        return path;
    }

    QString writePdf(const QString& name)
    {
        const QString path = QDir(files.path()).filePath(name);
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QSizeF(60, 60), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        painter.fillRect(painter.viewport(), Qt::blue);
        return path;
    }

    QString writeText(const QString& name)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image at all");
        return path;
    }

    static void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    QStringList iconFiles() const
    {
        return QDir(icons.directory()).entryList(QDir::Files);
    }
};

TEST_F(ActionEditorTest, SectionsPerKindOfAction)
{
    struct Case {
        const char* name;
        int index;
        bool trial;
        bool promptEditor;
        QString modelRow;
    };
    const Case cases[] = {
        { "built-in translate", 0, false, false, "currentModelRow" },
        { "built-in rewrite", 1, false, false, "currentModelRow" },
        { "prompt action", 2, true, true, "serviceRow" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = editor(c.index);
        EXPECT_TRUE(shown->findChild<QWidget*>("section.appearance"));
        EXPECT_TRUE(shown->findChild<QWidget*>("section.prompt"));
        EXPECT_TRUE(shown->findChild<QWidget*>("section.model"));
        EXPECT_EQ(shown->findChild<QWidget*>("section.trial") != nullptr, c.trial);
        EXPECT_EQ(shown->findChild<QPlainTextEdit*>("promptEditor") != nullptr, c.promptEditor);
        EXPECT_EQ(shown->findChild<QLabel*>("builtinPromptNote") != nullptr, !c.promptEditor);
        EXPECT_TRUE(shown->findChild<QWidget*>(c.modelRow));
        EXPECT_EQ(find<QLineEdit>(shown.get(), "titleField")->text(), actions[c.index].title);
    }
    EXPECT_TRUE(reports.isEmpty()) << "showing an editor reports nothing";
}

TEST_F(ActionEditorTest, EachEditOfAPromptActionIsReportedAsTyped)
{
    const auto shown = editor(2);
    struct Step {
        const char* name;
        std::function<void()> edit;
        QString expected; // the edited action after the step
    };
    const auto show = [this] {
        const ActionDefinition& a = actions[2];
        const auto spec = a.promptSpec();
        return QString("%1|%2|%3|%4|%5")
            .arg(a.title, a.hint ? "[" + *a.hint + "]" : "none", spec->instruction, spec->outputHint.value_or("none"),
                a.serviceID ? (*a.serviceID == deepseek.id ? "DeepSeek" : "?") : "default");
    };
    auto* title = find<QLineEdit>(shown.get(), "titleField");
    auto* hint = find<QLineEdit>(shown.get(), "hintField");
    auto* prompt = find<QPlainTextEdit>(shown.get(), "promptEditor");
    auto* service = find<QComboBox>(shown.get(), "servicePicker");
    const Step steps[] = {
        { "name emptied", [&] { retype(title, ""); }, "|[hint]|大写 {{选中文本}}|只输出结果|default" },
        { "name typed", [&] { QTest::keyClicks(title, "Up"); }, "Up|[hint]|大写 {{选中文本}}|只输出结果|default" },
        { "hint of blanks", [&] { retype(hint, "  "); }, "Up|[  ]|大写 {{选中文本}}|只输出结果|default" },
        { "hint emptied", [&] { retype(hint, ""); }, "Up|none|大写 {{选中文本}}|只输出结果|default" },
        { "prompt typed",
            [&] {
                prompt->moveCursor(QTextCursor::End);
                QTest::keyClicks(prompt, "!");
            },
            "Up|none|大写 {{选中文本}}!|none|default" },
        { "own service",
            [&] {
                service->setCurrentIndex(1);
                Q_EMIT service->activated(1);
            },
            "Up|none|大写 {{选中文本}}!|none|DeepSeek" },
        { "default service",
            [&] {
                service->setCurrentIndex(0);
                Q_EMIT service->activated(0);
            },
            "Up|none|大写 {{选中文本}}!|none|default" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = reports.size();
        step.edit();
        EXPECT_EQ(show(), step.expected);
        EXPECT_GT(reports.size(), before) << "each edit is reported at once";
        EXPECT_EQ(reports.last(), actions);
    }
    // The picker lists the default and every service but the on-device
    // translator.
    QStringList choices;
    for (int i = 0; i < service->count(); ++i) {
        choices << service->itemText(i);
    }
    EXPECT_EQ(choices, (QStringList { "用默认服务", "DeepSeek" }));
    EXPECT_EQ(actions[2].id, reports.first()[2].id);
    EXPECT_TRUE(actions[2].isEnabled);
}

TEST_F(ActionEditorTest, BuiltInActionsShowTheirChannelAndLeadToRouting)
{
    struct Case {
        const char* name;
        int index;
        bool overridden;
        QString note;
    };
    const Case cases[] = {
        { "translate", 0, false, "跟随默认服务。改「翻译」通道要去「任务分配」" },
        { "rewrite", 1, false, "跟随默认服务。改「改写」通道要去「任务分配」" },
        { "translate overridden", 0, true, "「任务分配」里给「翻译」单独指定了服务" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.routing.overrides.clear();
        if (c.overridden) {
            services.routing.overrides[ServiceChannel::translate] = QUuid::createUuid();
        }
        const auto shown = editor(c.index);
        auto* row = find<SettingsRow>(shown.get(), "currentModelRow");
        EXPECT_EQ(row->note()->text(), c.note);
        EXPECT_EQ(find<QLabel>(shown.get(), "modelSummary")->text(), "DeepSeek · deepseek-chat");
        navigations.clear();
        find<QPushButton>(shown.get(), "goToRouting")->click();
        EXPECT_EQ(navigations, QList<SettingsPane> { SettingsPane::routing });
        const QString title = actions[c.index].title;
        QTest::keyClicks(find<QLineEdit>(shown.get(), "titleField"), "!");
        EXPECT_EQ(actions[c.index].title, title + "!");
        EXPECT_TRUE(actions[c.index].isBuiltin());
    }
    services.instances.clear();
    const auto unconfigured = editor(0);
    EXPECT_EQ(find<QLabel>(unconfigured.get(), "modelSummary")->text(), "未配置");
}

TEST_F(ActionEditorTest, TypedSymbolsCommitOnlyWhenTheyExist)
{
    const auto shown = editor(2);
    auto* field = find<QLineEdit>(shown.get(), "symbolField");
    auto* row = dynamic_cast<SettingsRow*>(field->parentWidget());
    ASSERT_NE(row, nullptr) << "the field is its row's own child";
    EXPECT_EQ(field->text(), "星光") << "the stored \"sparkles\" by its shown name";
    struct Step {
        const char* typed;
        QString stored;
        QString note;
    };
    const Step steps[] = {
        { "brief", "sparkles", "没有这个符号 —— 先按兜底图标显示" },
        { "briefcase", "briefcase", "Qelt 自带符号的名字。输入时会列出对得上的名字，选一个即可" },
        { "", "briefcase", "没有这个符号 —— 先按兜底图标显示" },
        { "envelope", "envelope", "Qelt 自带符号的名字。输入时会列出对得上的名字，选一个即可" },
        { "envelope.nope", "envelope", "没有这个符号 —— 先按兜底图标显示" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        retype(field, step.typed);
        EXPECT_EQ(actions[2].icon, ActionIcon::symbol(step.stored));
        EXPECT_EQ(row->note()->text(), step.note);
        EXPECT_EQ(editing->symbolDraft(), step.typed);
    }
    // Each intermediate name that exists was saved on the way, and nothing else.
    QStringList reported;
    for (const auto& list : reports) {
        if (reported.isEmpty() || reported.last() != list[2].icon.symbolName()) {
            reported << list[2].icon.symbolName();
        }
    }
    EXPECT_EQ(reported, (QStringList { "briefcase", "envelope" }));
    // The completer offers the catalog's names.
    EXPECT_TRUE(field->completer());
    EXPECT_GT(field->completer()->model()->rowCount(), 10);
}

TEST_F(ActionEditorTest, ImportingImagesThroughThePicker)
{
    const auto shown = editor(2);
    auto* source = find<SegmentedControl>(shown.get(), "iconSource");
    auto* error = find<WarningLine>(shown.get(), "iconError");
    auto* light = find<IconTile>(shown.get(), "lightTile");
    auto* dark = find<IconTile>(shown.get(), "darkTile");
    auto* templateSwitch = find<ToggleSwitch>(shown.get(), "templateSwitch");
    const auto pick = [&](int segment) { Q_EMIT source->picked(segment); };

    struct Step {
        const char* name;
        std::function<void()> act;
        QString icon; // "symbol:<name>", "file", "file template"
        std::optional<QString> error;
        int files;
    };
    QString firstFile;
    const Step steps[] = {
        { "picker cancelled",
            [&] {
                nextImage.reset();
                pick(1);
            },
            "symbol:sparkles", std::nullopt, 0 },
        { "too large",
            [&] {
                nextImage = writeImage("big.png", "PNG", 1572864);
                pick(1);
            },
            "symbol:sparkles",
            QString("图片太大（1.5 MB），上限 512 KB。图标只有 20pt "
                    "见方，用不着这么大的图。"),
            0 },
        { "a text file named .png",
            [&] {
                nextImage = writeText("notes.png");
                pick(1);
            },
            "symbol:sparkles", QString("这个文件读不出图像 —— 支持 PNG / JPEG / PDF。"), 0 },
        { "cancelling keeps the last error",
            [&] {
                nextImage.reset();
                pick(1);
            },
            "symbol:sparkles", QString("这个文件读不出图像 —— 支持 PNG / JPEG / PDF。"), 0 },
        { "a PNG of exactly the limit",
            [&] {
                nextImage = writeImage("limit.png", "PNG", ActionIconStore::maxSourceBytes);
                pick(1);
            },
            "file", std::nullopt, 1 },
        { "template on", [&] { templateSwitch->click(); }, "file template", std::nullopt, 1 },
        { "a JPEG replaces the image and keeps the flag",
            [&] {
                nextImage = writeImage("photo.jpg", "JPG");
                find<QPushButton>(shown.get(), "chooseImage")->click();
            },
            "file template", std::nullopt, 2 },
        { "a PDF",
            [&] {
                nextImage = writePdf("mark.pdf");
                find<QPushButton>(shown.get(), "chooseImage")->click();
            },
            "file template", std::nullopt, 3 },
        { "back to a symbol", [&] { pick(0); }, "symbol:sparkles", std::nullopt, 3 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const ActionIcon& icon = actions[2].icon;
        const QString shownIcon
            = icon.isFile() ? (icon.isTemplate() ? "file template" : "file") : "symbol:" + icon.symbolName();
        EXPECT_EQ(shownIcon, step.icon);
        EXPECT_EQ(source->currentIndex(), icon.isFile() ? 1 : 0);
        EXPECT_EQ(error->message().isEmpty() ? std::nullopt : std::optional(error->message()), step.error);
        EXPECT_EQ(error->isVisibleTo(shown.get()), step.error.has_value());
        EXPECT_EQ(iconFiles().size(), step.files) << "the editor deletes no file";
        EXPECT_EQ(templateSwitch->isVisibleTo(shown.get()), icon.isFile());
        if (icon.isFile()) {
            EXPECT_FALSE(light->isEmpty());
            EXPECT_FALSE(dark->isEmpty());
            EXPECT_TRUE(icons.image(*icon.fileName()).has_value());
        }
    }
    EXPECT_EQ(pickerOpenings, 7);
}

TEST_F(ActionEditorTest, TemplateTilesAreTintedInTheStoredAccent)
{
    OverlayStyle style;
    style.accent = OverlayStyle::Accent::pink;
    OverlayStyleSetting::save(style, *defaults);
    const QString name = *icons.importIcon(writeImage("logo.png", "PNG"));
    actions[2].icon = ActionIcon::file(name, true);
    const auto shown = editor(2);
    const QColor accent = OverlayStyle::accentColor(OverlayStyle::Accent::pink, shown->palette());
    for (const char* tile : { "lightTile", "darkTile" }) {
        SCOPED_TRACE(tile);
        const QImage& drawn = find<IconTile>(shown.get(), tile)->drawn();
        ASSERT_FALSE(drawn.isNull());
        const QColor centre = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        EXPECT_EQ(centre.rgb(), accent.rgb());
    }
    // Off: the image's own colours.
    find<ToggleSwitch>(shown.get(), "templateSwitch")->click();
    const QImage& own = find<IconTile>(shown.get(), "lightTile")->drawn();
    EXPECT_EQ(own.pixelColor(own.width() / 2, own.height() / 2).rgb(), QColor(200, 30, 30).rgb());
}

TEST_F(ActionEditorTest, WithoutAnIconStoreImagesCanNeitherBeChosenNorShown)
{
    actions[2].icon = ActionIcon::file("0F0F0F0F-0000-0000-0000-000000000000.png", false);
    editing->select(actions[2].id, "sparkles", "");
    ActionEditorInputs inputs;
    inputs.action = [this] { return actions[2]; };
    inputs.replace = [this](const ActionDefinition& action) { actions[2] = action; };
    inputs.editing = editing.get();
    inputs.chooseImage = [this](QWidget*) {
        ++pickerOpenings;
        return std::optional<QString>(writeImage("a.png", "PNG"));
    };
    ActionEditor shown(inputs);
    find<QPushButton>(&shown, "chooseImage")->click();
    EXPECT_EQ(pickerOpenings, 0);
    EXPECT_TRUE(find<IconTile>(&shown, "lightTile")->isEmpty());
}

TEST_F(ActionEditorTest, TrialSectionFollowsTheRun)
{
    SettingsContext::TryActionDone pending;
    editing
        = std::make_unique<ActionEditorState>([&](const ActionDefinition&, const QString&,
                                                  SettingsContext::TryActionDone done) { pending = std::move(done); });
    const auto shown = editor(2);
    auto* sample = find<QPlainTextEdit>(shown.get(), "sampleField");
    auto* button = find<QPushButton>(shown.get(), "tryButton");
    auto* progress = find<QProgressBar>(shown.get(), "trialProgress");
    auto* output = find<QPlainTextEdit>(shown.get(), "trialOutput");
    auto* error = find<WarningLine>(shown.get(), "trialError");
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClicks(sample, "  ");
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClicks(sample, "hi");
    EXPECT_TRUE(button->isEnabled());

    button->click();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(progress->isVisibleTo(shown.get()));
    pending(std::unexpected(RewriteEngine::Failure(RewriteEngine::EngineError::emptyOutput())));
    EXPECT_EQ(error->message(), "模型没有返回内容");
    EXPECT_FALSE(output->isVisibleTo(shown.get()));
    EXPECT_FALSE(progress->isVisibleTo(shown.get()));

    button->click();
    EXPECT_TRUE(error->message().isEmpty()) << "a new run removes the last error at once";
    pending(QString("HI"));
    EXPECT_TRUE(output->isVisibleTo(shown.get()));
    EXPECT_EQ(output->toPlainText(), "HI");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(editing->sample(), "  hi");
    EXPECT_TRUE(reports.isEmpty()) << "a trial changes no action";
}

// Every control a keyboard reaches has a name, and every field its label.
TEST_F(ActionEditorTest, EveryControlIsNamedAndEveryFieldLabelled)
{
    for (int index : { 0, 2 }) {
        SCOPED_TRACE(index);
        const auto shown = editor(index);
        for (QWidget* widget : shown->findChildren<QWidget*>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(shown.get()) || widget->focusProxy()) {
                continue;
            }
            SCOPED_TRACE(QStringLiteral("%1 %2")
                             .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                             .toStdString());
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty());
        }
    }
}

// ---- rewrite-profile editor
// --------------------------------------------------

class ProfileEditorTest : public ActionEditorTest
{
protected:
    QList<RewriteProfile> profiles = RewriteProfileCatalog::builtins();
    QList<QList<RewriteProfile>> profileReports;
    TranslationLanguage rewriteLanguage = TranslationLanguage::english;

    std::unique_ptr<ProfileEditor> profileEditor(int index)
    {
        editing->select(std::nullopt, "", profiles[index].icon.symbolName());
        ProfileEditorInputs inputs;
        inputs.profile = [this, index] { return profiles[index]; };
        inputs.replace = [this, index](const RewriteProfile& profile) {
            profiles[index] = profile;
            profileReports << profiles;
        };
        inputs.actions = [this] { return actions; };
        inputs.profiles = [this] { return profiles; };
        inputs.editing = editing.get();
        inputs.services = services;
        inputs.rewriteLanguage = rewriteLanguage;
        inputs.navigate = [this](SettingsPane pane) { navigations << pane; };
        auto built = std::make_unique<ProfileEditor>(inputs);
        built->resize(560, 900);
        built->show();
        return built;
    }
};

TEST_F(ProfileEditorTest, ShowsTheProfileInTheCurrentRewriteLanguage)
{
    rewriteLanguage = TranslationLanguage::japanese;
    const auto shown = profileEditor(0);
    EXPECT_EQ(find<QLabel>(shown.get(), "profileTitle")->text(), profiles[0].title());
    EXPECT_EQ(find<QLabel>(shown.get(), "profileInstruction")->text(),
        profiles[0].instructionFor(TranslationLanguage::japanese));
    EXPECT_TRUE(find<QLabel>(shown.get(), "profileInstruction")->text().contains("日语"));
    EXPECT_EQ(find<QLabel>(shown.get(), "outputLanguage")->text(), "日语");
    EXPECT_EQ(find<QLabel>(shown.get(), "modelSummary")->text(), "DeepSeek · deepseek-chat");
    EXPECT_EQ(find<QLabel>(shown.get(), "pinBudget")->text(), "胶囊最多 5 格，还剩 2 格（已固定 0 个）");
    find<QPushButton>(shown.get(), "goToLanguage")->click();
    find<QPushButton>(shown.get(), "goToRouting")->click();
    EXPECT_EQ(navigations, (QList<SettingsPane> { SettingsPane::language, SettingsPane::routing }));
    EXPECT_TRUE(profileReports.isEmpty());
}

// The note under the rows every tone shares names the tones as the list
// beside it shows them: "To a manager", not the manager profile's id.
TEST_F(ProfileEditorTest, TheSharedRowsNoteNamesTheTonesAsTheListDoes)
{
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    const auto shown = profileEditor(0);
    QString note;
    for (const QLabel* label : shown->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("LinkedIn"))) {
            note = label->text();
        }
    }
    const QString manager = RewriteProfileCatalog::defaultTitle(QStringLiteral("manager"));
    const QString peer = RewriteProfileCatalog::defaultTitle(QStringLiteral("peer"));
    strings::removeTranslations();
    EXPECT_TRUE(note.contains(manager)) << note.toStdString();
    EXPECT_TRUE(note.contains(peer)) << note.toStdString();
}

TEST_F(ProfileEditorTest, SymbolSwitchesAndResetAreReported)
{
    const auto shown = profileEditor(1);
    auto* field = find<QLineEdit>(shown.get(), "profileSymbolField");
    auto* reset = find<QPushButton>(shown.get(), "resetSymbol");
    auto* listed = find<ToggleSwitch>(shown.get(), "listedSwitch");
    auto* pinned = find<ToggleSwitch>(shown.get(), "pinnedSwitch");
    auto* budget = find<QLabel>(shown.get(), "pinBudget");
    const RewriteProfile original = profiles[1];
    const auto note = [&] {
        auto* row = dynamic_cast<SettingsRow*>(field->parentWidget());
        EXPECT_NE(row, nullptr) << "the field is its row's own child";
        return row && row->note() && row->note()->isVisibleTo(shown.get()) ? row->note()->text() : QString();
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        QString symbol;
        bool resetEnabled;
        QString note;
        bool listed, pinned;
        QString budget;
    };
    const Step steps[] = {
        { "a name that is no symbol", [&] { retype(field, "nope"); }, original.icon.symbolName(), false,
            "这个符号名字不存在，暂时用兜底图标", true, false, "胶囊最多 5 格，还剩 2 格（已固定 0 个）" },
        { "a symbol", [&] { retype(field, "briefcase"); }, "briefcase", true, "", true, false,
            "胶囊最多 5 格，还剩 2 格（已固定 0 个）" },
        { "emptied", [&] { retype(field, ""); }, "briefcase", true, "这个符号名字不存在，暂时用兜底图标", true, false,
            "胶囊最多 5 格，还剩 2 格（已固定 0 个）" },
        { "reset", [&] { reset->click(); }, original.icon.symbolName(), false, "", true, false,
            "胶囊最多 5 格，还剩 2 格（已固定 0 个）" },
        { "pinned", [&] { pinned->click(); }, original.icon.symbolName(), false, "", true, true,
            "胶囊最多 5 格，还剩 1 格（已固定 1 个）" },
        { "no longer listed, still pinned", [&] { listed->click(); }, original.icon.symbolName(), false, "", false,
            true, "胶囊最多 5 格，还剩 1 格（已固定 1 个）" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(profiles[1].icon.symbolName(), step.symbol);
        EXPECT_EQ(reset->isEnabled(), step.resetEnabled);
        EXPECT_EQ(note(), step.note);
        EXPECT_EQ(profiles[1].isEnabled, step.listed);
        EXPECT_EQ(profiles[1].isPinnedToPrimary, step.pinned);
        EXPECT_EQ(listed->isChecked(), step.listed);
        EXPECT_EQ(pinned->isChecked(), step.pinned);
        EXPECT_EQ(budget->text(), step.budget);
        EXPECT_EQ(profiles[1].id, original.id);
        EXPECT_EQ(profiles[1].instruction, original.instruction);
    }
    EXPECT_EQ(original.icon.symbolName(), "person.2");
    EXPECT_EQ(field->text(), "两个人") << "reset puts the built-in symbol in the field by its shown name";
    EXPECT_EQ(profileReports.size(), 4) << "symbol, reset and the two switches";
}

// Both symbol fields show a symbol by its name in the interface language and
// list every symbol drawn under such a name, never by the symbol's own name
// ("character.book.closed"), while the stored icon stays the symbol's name.
TEST_F(ProfileEditorTest, SymbolFieldsShowSymbolsByTheirNamesInTheInterfaceLanguage)
{
    struct Language {
        const char* code;
        QString briefcase, dictionary, envelope;
        const char* typed; // part of the dictionary's name
    };
    const Language languages[] = {
        { "zh-Hans", "公文包", "字典", "信封", "字典" },
        { "en", "Briefcase", "Dictionary", "Envelope", "dict" },
    };
    struct Form {
        const char* field;
        std::function<std::shared_ptr<QWidget>()> build;
        std::function<ActionIcon()> stored;
    };
    const Form forms[] = {
        { "symbolField",
            [&]() -> std::shared_ptr<QWidget> {
                actions[2].icon = ActionIcon::symbol("briefcase");
                return editor(2);
            },
            [&] { return actions[2].icon; } },
        { "profileSymbolField",
            [&]() -> std::shared_ptr<QWidget> {
                profiles[1].icon = ActionIcon::symbol("briefcase");
                return profileEditor(1);
            },
            [&] { return profiles[1].icon; } },
    };
    // Chinese reaches a field through the input method, as committed text.
    const auto commit = [](QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(field, &event);
    };
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    const QStringList symbolNames = SymbolCatalog::symbolNames();
    for (const Language& language : languages) {
        SCOPED_TRACE(language.code);
        ASSERT_EQ(strings::installTranslations(language.code), QString(language.code) == "en");
        const std::shared_ptr<void> restore(nullptr, [](void*) { strings::removeTranslations(); });
        for (const Form& form : forms) {
            SCOPED_TRACE(form.field);
            const auto shown = form.build();
            auto* field = find<QLineEdit>(shown.get(), form.field);
            EXPECT_EQ(field->text(), language.briefcase);

            // Every symbol is listed once, drawn, under a name of its own in the interface language.
            const QAbstractItemModel* choices = field->completer()->model();
            ASSERT_EQ(choices->rowCount(), symbolNames.size());
            QSet<QString> titles;
            for (int row = 0; row < choices->rowCount(); ++row) {
                const QModelIndex index = choices->index(row, 0);
                const QString title = index.data(Qt::DisplayRole).toString();
                SCOPED_TRACE(title.toStdString());
                EXPECT_FALSE(symbolNames.contains(title)) << "a symbol's own name is listed";
                EXPECT_EQ(title.contains(han), QString(language.code) != "en");
                EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull());
                titles.insert(title.toLower());
            }
            EXPECT_EQ(titles.size(), choices->rowCount()) << "two symbols share one name";

            // Picking a listed row stores the symbol's name, as a typed name did.
            field->setFocus();
            commit(field, language.typed);
            QAbstractItemView* popup = field->completer()->popup();
            ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
            const QModelIndexList rows = popup->model()->match(
                popup->model()->index(0, 0), Qt::DisplayRole, language.dictionary, 1, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            popup->setCurrentIndex(rows.first());
            QTest::keyClick(popup, Qt::Key_Return);
            EXPECT_EQ(form.stored(), ActionIcon::symbol("character.book.closed"));
            EXPECT_EQ(field->text(), language.dictionary);

            // A symbol typed by its own name is stored, and reads as its shown name once typing ends.
            retype(field, "envelope");
            EXPECT_EQ(form.stored(), ActionIcon::symbol("envelope"));
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(field->text(), language.envelope);
            // And typed by its shown name.
            commit(field, language.dictionary);
            EXPECT_EQ(form.stored(), ActionIcon::symbol("character.book.closed"));
        }
    }
}

} // namespace

namespace
{

// Within one presentation the language pane changes the rewrite language; a
// profile editor built afterwards from the window's context shows the new
// language in its instruction and its output-language row, not the one the
// window was presented with.
TEST_F(ProfileEditorTest, ShowsARewriteLanguageChangedEarlierInTheSamePresentation)
{
    FakeSettingsContext fake;
    fake.values.rewriteLanguage = TranslationLanguage::english;
    FakeDesktopSeams seams;
    SettingsRootView root(model.get(), fake.context(), SettingsPane::language,
        SettingsEnvironment { defaults.get(), &seams, ProviderPreset::makeAll(true) });
    root.show();
    auto* picker = find<QComboBox>(root.detail(), "rewriteLanguagePicker");
    const int german = picker->findText("德语");
    picker->setCurrentIndex(german);
    Q_EMIT picker->activated(german);
    EXPECT_EQ(fake.names(), QStringList { "onRewriteLanguageChanged" });
    root.setPane(SettingsPane::actions);

    rewriteLanguage = root.context().rewriteLanguage;
    const auto shown = profileEditor(0);
    EXPECT_EQ(find<QLabel>(shown.get(), "outputLanguage")->text(), "德语");
    EXPECT_EQ(find<QLabel>(shown.get(), "profileInstruction")->text(),
        profiles[0].instructionFor(TranslationLanguage::german));
    EXPECT_TRUE(find<QLabel>(shown.get(), "profileInstruction")->text().contains("德语"));
}

} // namespace
