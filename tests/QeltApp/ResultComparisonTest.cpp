// The result panel's answers from several services: the rules that turn the
// stored answers (and one being streamed) into the panel's message, the menu
// of services with its marks, and the runs that add or replace a section,
// against the local model service on real HTTP.

#include "AppFixture.h"

#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltPlatform/os/AXNames.h"
#include "common/WaitUntil.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>

using namespace qelt;
using namespace qelt::test;

namespace
{

ComparisonSection answered(const QString& service, const QString& output, bool failed = false)
{
    ComparisonSection section;
    section.service = service;
    section.output = output;
    section.instanceID = QUuid::createUuid();
    section.failed = failed;
    return section;
}

OverlaySection shown(const ComparisonSection& section, bool streaming = false)
{
    return OverlaySection { section.service, section.output, section.failed, section.isDictionary,
        section.dictionaryEntry, streaming, section.isLoadingPlaceholder };
}

ComparisonContext context(RewriteTask task, QList<ComparisonSection> sections)
{
    ComparisonContext result;
    result.task = std::move(task);
    result.input = QStringLiteral("我明天不能来");
    result.sections = std::move(sections);
    return result;
}

TEST(ResultComparisonMessage, FollowsTheTaskAndTheSections)
{
    const RewriteTask rewrite = RewriteTask::rewrite(RewriteProfileCatalog::fallback());
    const RewriteTask custom = RewriteTask::custom(
        QStringLiteral("5C1D0F4E-2B0C-4E7A-9C53-2F1C3E4D5A6B"), PromptSpec { QStringLiteral("总结"), std::nullopt });
    const ComparisonSection a = answered(QStringLiteral("A · m"), QStringLiteral("first"));
    const ComparisonSection b = answered(QStringLiteral("B · m"), QStringLiteral("second"));
    const ComparisonSection failed = answered(QStringLiteral("C · m"), QStringLiteral("失败：超时"), true);
    ComparisonSection card = answered(QStringLiteral("词典"), QStringLiteral("int. 你好"));
    card.instanceID.reset();
    card.isDictionary = true;
    card.dictionaryEntry = OverlayDictEntry { QStringLiteral("hello"), std::nullopt, {}, {} };
    ComparisonSection placeholder = answered(QStringLiteral("D · m"), QStringLiteral("加载中…"));
    placeholder.isLoadingPlaceholder = true;
    const ComparisonSection streamed = answered(QStringLiteral("E · m"), QStringLiteral("so far"));

    ComparisonContext translation = context(RewriteTask::translate(), { a });
    translation.note = QStringLiteral("note");
    translation.sourceImagePNG = QByteArrayLiteral("png");

    struct Case {
        const char* name;
        std::optional<ComparisonContext> context;
        std::optional<StreamedSection> streaming;
        OverlayMessage expected;
    };
    const Case cases[] = {
        { "no context", std::nullopt, std::nullopt, OverlayMessage::result(QString()) },
        { "no sections", context(rewrite, {}), std::nullopt, OverlayMessage::result(QString()) },
        { "one rewrite answer", context(rewrite, { a }), std::nullopt,
            OverlayMessage::result(QStringLiteral("first")) },
        { "one custom answer", context(custom, { a }), std::nullopt,
            OverlayMessage::markdown(QStringLiteral("first")) },
        { "two answers", context(rewrite, { a, b }), std::nullopt, OverlayMessage::comparison({ shown(a), shown(b) }) },
        { "one failed answer", context(rewrite, { failed }), std::nullopt,
            OverlayMessage::comparison({ shown(failed) }) },
        { "translation with one answer", translation, std::nullopt,
            OverlayMessage::bilingual(OverlayBilingual(
                QStringLiteral("我明天不能来"), QByteArrayLiteral("png"), { shown(a) }, QStringLiteral("note"))) },
        { "translation with a dictionary card", context(RewriteTask::translate(), { card }), std::nullopt,
            OverlayMessage::bilingual(
                OverlayBilingual(QStringLiteral("我明天不能来"), std::nullopt, { shown(card) })) },
        { "streamed beyond the end is appended", context(rewrite, { a, b }), StreamedSection { streamed, 5 },
            OverlayMessage::comparison({ shown(a), shown(b), shown(streamed, true) }) },
        { "streamed at a valid index replaces", context(rewrite, { a, b }), StreamedSection { streamed, 1 },
            OverlayMessage::comparison({ shown(a), shown(streamed, true) }) },
        { "streamed at a negative index is appended", context(rewrite, { a }), StreamedSection { streamed, -1 },
            OverlayMessage::comparison({ shown(a), shown(streamed, true) }) },
        { "a lone streamed placeholder", context(rewrite, {}), StreamedSection { placeholder, std::nullopt },
            OverlayMessage::comparison({ shown(placeholder, true) }) },
        { "a streamed answer replacing the only one is still streaming", context(rewrite, { a }),
            StreamedSection { streamed, 0 }, OverlayMessage::comparison({ shown(streamed, true) }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultComparison::message(c.context, c.streaming), c.expected);
    }
}

ScriptedReply answer(const QString& text, int pauseMs = 0)
{
    ScriptedReply reply = ScriptedReply::events(QByteArray());
    reply.pieces = { { chatEvent(text), 0 }, { QByteArrayLiteral("data: [DONE]\n\n"), pauseMs } };
    return reply;
}

// Three services on three loopback servers (one path each), so that every
// answer names who gave it.
class ModelComparisonTest : public AppFixture
{
protected:
    void SetUp() override
    {
        const char* names[] = { "Alpha", "Beta", "Gamma" };
        for (int i = 0; i < 3; ++i) {
            ServiceInstance instance(QUuid::createUuid(), QString::fromLatin1(names[i]), std::nullopt, true,
                ProviderKind::openAICompatible, servers[i].url(QStringLiteral("/v1")), QStringLiteral("m%1").arg(i));
            settings.instances.append(instance);
            servers[i].route("POST", "/v1/chat/completions", answer(QStringLiteral("answer of %1").arg(names[i])));
        }
        settings.routing.defaultID = settings.instances[0].id;
        (void)ServiceStore(defaults, secrets).save(settings);
        coordinator = launch();
        coordinator->applyServices(settings);
    }

    // A key stored as the settings store one: in the keyring, then the
    // services applied again.
    void setKey(int index)
    {
        secrets.items[settings.instances[index].id.toString(QUuid::WithoutBraces).toUpper()] = QStringLiteral("k");
        coordinator->applyServices(settings);
    }

    bool pumpUntil(const std::function<bool()>& condition, int realLimitMs = 5000)
    {
        return test::waitUntil(desktop->simClock(), condition, realLimitMs);
    }

    ComparisonContext rewritePanel(QList<ComparisonSection> sections = {})
    {
        return context(RewriteTask::rewrite(RewriteProfileCatalog::fallback()), std::move(sections));
    }

    QString label(int index) const
    {
        return settings.instances[index].name + QStringLiteral(" · ") + settings.instances[index].model;
    }

    LoopbackServer servers[3];
    ServiceSettings settings;
    std::unique_ptr<Coordinator> coordinator;
};

TEST_F(ModelComparisonTest, MenuListsEveryServiceMarkedWhenUsedAndEnabledWhenChoosable)
{
    EXPECT_EQ(coordinator->comparison().buildModelMenu(), nullptr) << "no panel, no menu";
    coordinator->comparison().presentModelMenu();
    EXPECT_EQ(coordinator->comparison().modelMenu(), nullptr);

    setKey(0);
    setKey(2);
    ComparisonContext panel = rewritePanel();
    panel.usedInstanceIDs = { settings.instances[0].id };
    coordinator->comparison().setContext(panel);
    QMenu* menu = coordinator->comparison().buildModelMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    struct Row {
        bool checked;
        bool enabled;
    };
    const Row rows[] = { { true, false }, { false, false }, { false, true } };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->text(), label(i));
        EXPECT_EQ(items[i]->isChecked(), rows[i].checked);
        EXPECT_EQ(items[i]->isEnabled(), rows[i].enabled);
        EXPECT_EQ(items[i]->data().toUuid(), settings.instances[i].id);
    }

    // This system has no on-device translator: a translator service that came
    // with the settings is not offered. Where there is one, it needs no key.
    ServiceInstance translator(QUuid::createUuid(), QStringLiteral("系统翻译"), std::nullopt, false,
        ProviderKind::appleTranslation, QUrl(QStringLiteral("system://translation")),
        QStringLiteral("apple.translation"));
    ServiceSettings withTranslator = settings;
    withTranslator.instances.append(translator);
    coordinator->applyServices(withTranslator);
    EXPECT_EQ(coordinator->comparison().buildModelMenu()->actions().size(), 3);
    const auto noKey = [](const ServiceInstance&) { return false; };
    std::unique_ptr<QMenu> elsewhere = ResultComparison::modelMenu(withTranslator.instances, {}, noKey, true);
    ASSERT_EQ(elsewhere->actions().size(), 4);
    EXPECT_TRUE(elsewhere->actions().last()->isEnabled());
}

TEST_F(ModelComparisonTest, ChoosingAServiceAddsItsAnswerAndMarksIt)
{
    setKey(1);
    ComparisonSection first = answered(label(0), QStringLiteral("answer of Alpha"));
    first.instanceID = settings.instances[0].id;
    ComparisonContext panel = rewritePanel({ first });
    panel.usedInstanceIDs = { settings.instances[0].id };
    panel.note = QStringLiteral("note");
    panel.anchor = Point2 { 400, 300 };
    coordinator->comparison().setContext(panel);
    EXPECT_EQ(coordinator->comparison().message(), OverlayMessage::result(QStringLiteral("answer of Alpha")));

    QMenu* menu = coordinator->comparison().buildModelMenu();
    menu->actions()[1]->trigger();
    // The placeholder shows first, after the stored answer, at the anchor.
    ASSERT_TRUE(pumpUntil([&] { return coordinator->overlay()->surface().currentMessage().has_value(); }));
    const auto loading = coordinator->overlay()->surface().currentMessage();
    ASSERT_EQ(loading->kind(), OverlayMessage::Kind::comparison);
    const auto& loadingSections = std::get<OverlayMessage::Comparison>(loading->value).sections;
    ASSERT_EQ(loadingSections.size(), 2);
    EXPECT_TRUE(loadingSections[1].isLoadingPlaceholder);
    EXPECT_EQ(loadingSections[1].output, QStringLiteral("加载中…"));
    EXPECT_EQ(coordinator->overlay()->lastAnchor(), (Point2 { 400, 300 }));
    ASSERT_TRUE(pumpUntil([&] { return coordinator->comparison().context()->sections.size() == 2; }));
    const ComparisonContext& after = *coordinator->comparison().context();
    EXPECT_FALSE(after.note.has_value()) << "another service's answer drops the note";
    EXPECT_EQ(after.sections[1].service, label(1));
    EXPECT_EQ(after.sections[1].output, QStringLiteral("answer of Beta"));
    EXPECT_EQ(after.sections[1].instanceID, settings.instances[1].id);
    EXPECT_TRUE(after.usedInstanceIDs.contains(settings.instances[1].id));
    EXPECT_EQ(coordinator->comparison().message().kind(), OverlayMessage::Kind::comparison);
    EXPECT_TRUE(coordinator->comparison().buildModelMenu()->actions()[1]->isChecked());
    EXPECT_EQ(coordinator->overlay()->surface().currentMessage(), coordinator->comparison().message());

    // Recorded as a comparison answer.
    RecordWriter::drainAll();
    QFile file(QDir(support).filePath(QStringLiteral("last-action.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(lines.value(1), QStringLiteral("通道   : 换模型重翻"));
    static const QRegularExpression summary(QStringLiteral("^服务 Beta · m1　LLM \\d+ms（结果比对）$"));
    EXPECT_TRUE(summary.match(lines.value(2)).hasMatch()) << lines.value(2).toStdString();
}

TEST_F(ModelComparisonTest, AFailedSectionRetriedSucceedsInPlace)
{
    setKey(0);
    setKey(2);
    servers[2].route("POST", "/v1/chat/completions", ScriptedReply::json(500, R"({"error":{"message":"boom"}})"));
    ComparisonSection first = answered(label(0), QStringLiteral("answer of Alpha"));
    first.instanceID = settings.instances[0].id;
    coordinator->comparison().setContext(rewritePanel({ first }));

    coordinator->comparison().modelMenuPicked(settings.instances[2].id);
    ASSERT_TRUE(pumpUntil([&] { return coordinator->comparison().context()->sections.size() == 2; }));
    ComparisonSection failedSection = coordinator->comparison().context()->sections[1];
    EXPECT_TRUE(failedSection.failed);
    EXPECT_EQ(failedSection.service, label(2));
    EXPECT_TRUE(failedSection.output.startsWith(QStringLiteral("失败：")));
    EXPECT_FALSE(coordinator->comparison().context()->usedInstanceIDs.contains(settings.instances[2].id));

    servers[2].route("POST", "/v1/chat/completions", answer(QStringLiteral("answer of Gamma")));
    coordinator->comparison().retrySection(1);
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->comparison().context()->sections[1].failed; }));
    EXPECT_EQ(coordinator->comparison().context()->sections.size(), 2);
    EXPECT_EQ(coordinator->comparison().context()->sections[1].output, QStringLiteral("answer of Gamma"));
    EXPECT_TRUE(coordinator->comparison().context()->usedInstanceIDs.contains(settings.instances[2].id));

    // Out of range, or a section without a service, does nothing.
    for (qsizetype index : { qsizetype(-1), qsizetype(2) }) {
        coordinator->comparison().retrySection(index);
    }
    ComparisonContext withCard = *coordinator->comparison().context();
    withCard.sections[0].instanceID.reset();
    coordinator->comparison().setContext(withCard);
    const int requests = servers[0].requestCount("POST", "/v1/chat/completions");
    coordinator->comparison().retrySection(0);
    EXPECT_EQ(*coordinator->comparison().context(), withCard);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(servers[0].requestCount("POST", "/v1/chat/completions"), requests);
}

TEST_F(ModelComparisonTest, ASecondChoiceCancelsTheFirst)
{
    setKey(1);
    setKey(2);
    servers[1].route("POST", "/v1/chat/completions", answer(QStringLiteral("answer of Beta"), 400));
    coordinator->comparison().setContext(rewritePanel());
    coordinator->comparison().modelMenuPicked(settings.instances[1].id);
    ASSERT_TRUE(pumpUntil([&] { return servers[1].requestCount("POST", "/v1/chat/completions") == 1; }));
    coordinator->comparison().modelMenuPicked(settings.instances[2].id);
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->comparison().context()->sections.isEmpty(); }));
    serveEventsFor(700);
    ASSERT_EQ(coordinator->comparison().context()->sections.size(), 1);
    EXPECT_EQ(coordinator->comparison().context()->sections[0].service, label(2));
    EXPECT_EQ(coordinator->comparison().context()->usedInstanceIDs, QSet<QUuid> { settings.instances[2].id });

    // A choice of a service that was removed meanwhile does nothing.
    const ComparisonContext before = *coordinator->comparison().context();
    coordinator->comparison().modelMenuPicked(QUuid::createUuid());
    EXPECT_EQ(*coordinator->comparison().context(), before);
}

// From a selection to a comparison: a translation answered by the routed
// service, then another service chosen from the panel's menu; and a failed
// rewrite whose empty panel still takes the answer of another service.
TEST_F(ModelComparisonTest, ASelectionsPanelTakesTheAnswersOfFurtherServices)
{
    setKey(0);
    setKey(1);
    coordinator->applyServices(settings);
    const QString sentence = QStringLiteral("Please send the report by Friday.");
    auto app = desktop->addApp(QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 700);
    auto field = desktop->focusTextField(app, sentence, AXRole::textArea);
    field->select(0, sentence.size());
    desktop->activate(app);
    coordinator->selection().enqueueGesture({ QRectF(94, 94, 212, 112), QPointF(300, 110) });
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->selection().isHandling(); }));
    auto actionID = [&](BuiltinAction builtin) {
        for (const ActionDefinition& action : coordinator->actions()) {
            if (action.builtin() == builtin) {
                return action.id.toString(QUuid::WithoutBraces).toUpper();
            }
        }
        return QString();
    };

    coordinator->selection().performOverlayAction(actionID(BuiltinAction::translate), std::nullopt, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        return coordinator->comparison().context() && !coordinator->comparison().context()->sections.isEmpty();
    }));
    coordinator->selection().performOverlayAction(QStringLiteral("tool.model"), std::nullopt, nullptr);
    QMenu* menu = coordinator->comparison().modelMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions()[0]->isChecked()) << "the routed service answered";
    ASSERT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    ASSERT_TRUE(pumpUntil([&] { return coordinator->comparison().context()->sections.size() == 2; }));
    const auto shown = coordinator->overlay()->surface().currentMessage();
    ASSERT_TRUE(shown.has_value());
    const auto* bilingual = std::get_if<OverlayMessage::Bilingual>(&shown->value);
    ASSERT_NE(bilingual, nullptr);
    EXPECT_EQ(bilingual->bilingual.original, sentence);
    ASSERT_EQ(bilingual->bilingual.translations.size(), 2);
    EXPECT_EQ(bilingual->bilingual.translations[0].output, QStringLiteral("answer of Alpha"));
    EXPECT_EQ(bilingual->bilingual.translations[1].output, QStringLiteral("answer of Beta"));

    // A rewrite that fails leaves an empty panel for the menu.
    servers[0].route("POST", "/v1/chat/completions", ScriptedReply::json(500, R"({"error":{"message":"boom"}})"));
    field->editable = false;
    coordinator->selection().enqueueGesture({ QRectF(94, 94, 212, 112), QPointF(300, 110) });
    ASSERT_TRUE(pumpUntil([&] { return !coordinator->selection().isHandling(); }));
    coordinator->selection().performOverlayAction(QStringLiteral("rewrite.profile.peer"), std::nullopt, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        return coordinator->comparison().context() && coordinator->comparison().context()->sections.isEmpty();
    }));
    coordinator->comparison().modelMenuPicked(settings.instances[1].id);
    ASSERT_TRUE(pumpUntil([&] { return coordinator->comparison().context()->sections.size() == 1; }));
    EXPECT_EQ(coordinator->comparison().context()->sections[0].output, QStringLiteral("answer of Beta"));
    EXPECT_EQ(
        coordinator->overlay()->surface().currentMessage(), OverlayMessage::result(QStringLiteral("answer of Beta")));
}

TEST_F(ModelComparisonTest, StreamedTextIsRedrawnAtMostTenTimesASecond)
{
    setKey(1);
    ScriptedReply stream = ScriptedReply::events(QByteArray());
    stream.pieces = { { chatEvent(QStringLiteral("one")), 0 }, { chatEvent(QStringLiteral(" two")), 60 },
        { chatEvent(QStringLiteral(" three")), 60 }, { QByteArrayLiteral("data: [DONE]\n\n"), 60 } };
    servers[1].route("POST", "/v1/chat/completions", stream);
    int written = 0;
    servers[1].setPieceWrittenHook([&](int index) { written = index + 1; });
    ComparisonContext panel = rewritePanel();
    panel.anchor = Point2 { 400, 300 };
    coordinator->comparison().setContext(panel);
    auto streamed = [&] {
        const auto message = coordinator->overlay()->surface().currentMessage();
        const auto* comparison = message ? std::get_if<OverlayMessage::Comparison>(&message->value) : nullptr;
        return comparison && !comparison->sections.isEmpty() && comparison->sections[0].isStreaming
            ? comparison->sections[0].output
            : QString();
    };
    // Virtual time stands still: every piece after the first falls within
    // the same tenth of a second.
    auto serve = [&](const std::function<bool()>& condition) { return waitUntil(condition, 5000); };
    coordinator->comparison().modelMenuPicked(settings.instances[1].id);
    ASSERT_TRUE(serve([&] { return streamed() == QStringLiteral("one"); }));
    ASSERT_TRUE(serve([&] { return written >= 3; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(streamed(), QStringLiteral("one")) << "later pieces within 0.1 s are not drawn";
    // The finished answer is shown whole, whatever the throttle dropped.
    ASSERT_TRUE(serve([&] { return !coordinator->comparison().context()->sections.isEmpty(); }));
    EXPECT_EQ(
        coordinator->overlay()->surface().currentMessage(), OverlayMessage::result(QStringLiteral("one two three")));
}

TEST_F(ModelComparisonTest, ThePanelStaysWhileItsMenuIsOpen)
{
    setKey(1);
    ComparisonSection first = answered(label(0), QStringLiteral("answer of Alpha"));
    ComparisonContext panel = rewritePanel({ first });
    panel.anchor = Point2 { 400, 300 };
    coordinator->comparison().setContext(panel);
    coordinator->comparison().show(coordinator->comparison().message(), false);
    ASSERT_EQ(coordinator->overlay()->state(), OverlayState::visible);

    coordinator->comparison().presentModelMenu();
    ASSERT_NE(coordinator->comparison().modelMenu(), nullptr);
    EXPECT_TRUE(coordinator->comparison().modelMenu()->isVisible());
    desktop->simInput().typeKey(os::KeyCodes::d);
    desktop->simInput().leftMouseDown(QPointF(10, 10));
    EXPECT_EQ(coordinator->overlay()->state(), OverlayState::visible);
    EXPECT_TRUE(coordinator->comparison().context().has_value());

    // Closed without a choice, the panel goes with the next outside click again.
    coordinator->comparison().modelMenu()->hide();
    desktop->simInput().leftMouseDown(QPointF(10, 10));
    EXPECT_NE(coordinator->overlay()->state(), OverlayState::visible);
    EXPECT_FALSE(coordinator->comparison().context().has_value());
}

} // namespace
