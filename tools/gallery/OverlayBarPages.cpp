// Gallery pages of the action bar on its surface: the capsule, the grid, the
// message panel (streaming markdown, a write-back's note, a failed section, a
// comparison), the bilingual screenshot translation, long answers that scroll
// and the dictionary card.

#include "Gallery.h"

#include "QeltPlatform/desktop/Replacer.h"
#include "QeltPlatform/overlay/BlurSurface.h"
#include "QeltPlatform/overlay/OverlayActionBar.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltDict/DictionaryGate.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace qelt::gallery
{

namespace
{

constexpr int margin = 28; // room for the shadow

void useStyle(OverlayStyle::Surface surface)
{
    OverlayStyle style = OverlayStyle::defaultStyle();
    style.surface = surface;
    OverlayGeometry::setStyle(style);
}

std::unique_ptr<QWidget> present(const Context& context, OverlayShape shape,
    const std::function<void(BlurSurface&)>& fill, const std::function<void(BlurSurface&)>& after = {})
{
    auto surface = std::make_unique<BlurSurface>(QRect(0, 0, 800, 700));
    surface->setPalette(context.palette);
    fill(*surface);
    surface->morph(shape, false);
    const QSizeF size = surface->preferredSize(shape);
    surface->resize(qRound(size.width()) + 2 * margin, qRound(size.height()) + 2 * margin);
    surface->bar()->layoutNow();
    if (after) {
        after(*surface);
    }
    return surface;
}

OverlayAction custom(const Context& context, const char* id, const char* symbol, const char* zh, const char* en)
{
    return OverlayAction { QString::fromLatin1(id), QString::fromLatin1(symbol), context.pick(zh, en), std::nullopt,
        false, false, false, std::nullopt };
}

QList<OverlayAction> capsuleActions(const Context& context)
{
    return { OverlayAction::translate(), OverlayAction::rewrite(),
        custom(context, "A1", "sparkles", "起标题", "Headline"),
        custom(context, "A2", "arrow.down.right.and.arrow.up.left", "缩写", "Shorten"),
        custom(context, "A3", "envelope", "回邮件", "Reply"), OverlayAction::more() };
}

std::unique_ptr<QWidget> capsulePage(const Context& context, OverlayStyle::Surface surface)
{
    useStyle(surface);
    return present(
        context, OverlayShape::capsule, [&](BlurSurface& s) { s.setActions(capsuleActions(context)); },
        [](BlurSurface& s) { s.setHighlight(QStringLiteral("rewrite")); });
}

Registrar capsulePaper(
    QStringLiteral("bar-capsule-paper"), [](const Context& c) { return capsulePage(c, OverlayStyle::Surface::paper); });
Registrar capsuleCard(
    QStringLiteral("bar-capsule-card"), [](const Context& c) { return capsulePage(c, OverlayStyle::Surface::card); });

Registrar grid(QStringLiteral("bar-grid"), [](const Context& context) {
    useStyle(OverlayStyle::Surface::paper);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        QList<OverlayAction> more;
        for (int i = 0; i < 7; ++i) {
            more.append(custom(context, "G", i % 2 ? "text.bubble" : "sparkles", "动作", "Action"));
            more.last().id = QStringLiteral("G%1").arg(i);
        }
        s.setGrid(more);
    });
});

Registrar profiles(QStringLiteral("bar-grid-profiles"), [](const Context& context) {
    useStyle(OverlayStyle::Surface::card);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        s.setGrid(RewriteProfileAction::panelActions(RewriteProfileCatalog::builtins()));
        s.setHighlight(QStringLiteral("rewrite.auto"));
    });
});

const char* answerZh = R"(## 结论

新方案在**延迟**和*成本*上都更好，建议下周灰度。

- 平均延迟从 820 ms 降到 310 ms
- 每千次调用成本下降 38%
- 需要关注 `timeout` 配置

> 注意：旧客户端仍依赖 v1 接口。

1. 周一：5% 灰度
2. 周三：50%
3. 周五：全量

```
retry: 3
timeout: 20s
```
)";

const char* answerEn = R"(## Verdict

The new design is better on **latency** and *cost*; roll it out next week.

- Mean latency fell from 820 ms to 310 ms
- Cost per thousand calls is down 38%
- Keep an eye on the `timeout` setting

> Note: old clients still call the v1 API.

1. Monday: 5% canary
2. Wednesday: 50%
3. Friday: everyone

```
retry: 3
timeout: 20s
```
)";

std::unique_ptr<QWidget> markdownPanel(const Context& context, OverlayStyle::Surface surface)
{
    useStyle(surface);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        s.setMessageTools(OverlayMessageTools::standard(true, false));
        s.setPinned(true);
        s.setMessage(OverlayMessage::markdown(QString::fromUtf8(context.english ? answerEn : answerZh)));
    });
}

Registrar markdownPaper(QStringLiteral("bar-markdown-paper"),
    [](const Context& c) { return markdownPanel(c, OverlayStyle::Surface::paper); });
Registrar markdownCard(QStringLiteral("bar-markdown-card"),
    [](const Context& c) { return markdownPanel(c, OverlayStyle::Surface::card); });

Registrar working(QStringLiteral("bar-working"), [](const Context& context) {
    useStyle(OverlayStyle::Surface::paper);
    return present(context, OverlayShape::panel,
        [&](BlurSurface& s) { s.setMessage(OverlayMessage::working(context.pick("改写中…", "Rewriting…"))); });
});

// The notes a rewrite leaves when what became of the write is not known, or
// nothing was written.
Builder writeNote(QString (*message)())
{
    return [message](const Context& context) {
        useStyle(OverlayStyle::Surface::paper);
        return present(
            context, OverlayShape::panel, [&](BlurSurface& s) { s.setMessage(OverlayMessage::result(message())); });
    };
}

// The user stopped waiting for an application that had not answered the
// write: the longest of those notes.
Registrar stoppedNote(QStringLiteral("bar-write-note"), writeNote(&Replacer::stoppedMessage));
// The user stopped waiting while the field was being checked, before
// anything was written.
Registrar unwrittenNote(QStringLiteral("bar-write-note-unwritten"), writeNote(&Replacer::stoppedUnwrittenMessage));
// The same, where the field's selection cannot be put back once the
// application takes the check's select-all.
Registrar unwrittenSelectedNote(
    QStringLiteral("bar-write-note-unwritten-selected"), writeNote(&Replacer::stoppedUnwrittenSelectedMessage));
// A write into a selection the application never answered, where the field
// was not seen holding the selection before the write.
Registrar unansweredUnseenNote(
    QStringLiteral("bar-write-note-unanswered-unseen"), writeNote(&Replacer::unansweredUnseenMessage));
// The field's text could not be read in time to check the write.
Registrar unreadNote(QStringLiteral("bar-write-note-unread"), writeNote(&Replacer::unreadMessage));
// A paste into a selection the application did not take in time.
Registrar notPastedNote(QStringLiteral("bar-write-note-not-pasted"), writeNote(&Replacer::notPastedMessage));
Registrar notPastedUnseenNote(
    QStringLiteral("bar-write-note-not-pasted-unseen"), writeNote(&Replacer::notPastedUnseenMessage));
// A paste the application took, not seen in the field, or seen otherwise.
Registrar pastedUncheckedNote(
    QStringLiteral("bar-write-note-pasted-unchecked"), writeNote(&Replacer::pastedUncheckedMessage));
Registrar pastedOtherwiseNote(
    QStringLiteral("bar-write-note-pasted-otherwise"), writeNote(&Replacer::pastedOtherwiseMessage));
// A whole field written through accessibility holds something else then.
Registrar writtenOtherwiseNote(
    QStringLiteral("bar-write-note-written-otherwise"), writeNote(&Replacer::writtenOtherwiseMessage));
// A write into a selection the application did not take as given, taken out
// again: the field holds the user's text, without its selection.
Registrar notTakenAsGivenNote(
    QStringLiteral("bar-write-note-not-taken-as-given"), writeNote(&Replacer::notTakenAsGivenMessage));
// The field's selection changed after it was read: nothing was written.
Registrar selectionChangedNote(
    QStringLiteral("bar-write-note-selection-changed"), writeNote(&Replacer::selectionChangedMessage));
// The selection runs on beyond the field it was written into, where it
// cannot be replaced whole: nothing was written.
Registrar beyondFieldNote(QStringLiteral("bar-write-note-beyond-field"), writeNote(&Replacer::beyondFieldMessage));
// The application that holds the clipboard did not hand it over: nothing
// was written; the second after a write through accessibility not seen.
Registrar clipboardUnansweredNote(
    QStringLiteral("bar-write-note-clipboard-unanswered"), writeNote(&Replacer::clipboardUnansweredMessage));
Registrar clipboardUnansweredUncheckedNote(QStringLiteral("bar-write-note-clipboard-unanswered-unchecked"),
    writeNote(&Replacer::clipboardUnansweredUncheckedMessage));

OverlaySection section(const QString& service, const QString& output)
{
    OverlaySection s;
    s.service = service;
    s.output = output;
    return s;
}

std::unique_ptr<QWidget> comparisonPage(const Context& context, OverlayStyle::Surface surface)
{
    useStyle(surface);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        OverlaySection first = section(QStringLiteral("GPT-4o"),
            context.pick(
                "我们下周一开始灰度发布，先覆盖 5% 的用户。", "We start the canary on Monday with 5% of users."));
        OverlaySection failed
            = section(QStringLiteral("Claude"), context.pick("请求超时（20 秒）", "The request timed out (20 s)"));
        failed.isFailure = true;
        OverlaySection streaming = section(QStringLiteral("DeepSeek"),
            context.pick("下周一起灰度，首批覆盖百分之五", "Canary from next Monday, first 5%"));
        streaming.isStreaming = true;
        s.setMessage(OverlayMessage::comparison({ first, failed, streaming }));
    });
}

Registrar comparisonPaper(QStringLiteral("bar-comparison-paper"),
    [](const Context& c) { return comparisonPage(c, OverlayStyle::Surface::paper); });
Registrar comparisonCard(QStringLiteral("bar-comparison-card"),
    [](const Context& c) { return comparisonPage(c, OverlayStyle::Surface::card); });

QByteArray screenshot()
{
    QImage image(520, 150, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 252));
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 30));
    QFont font = OverlayStyle::systemFont(22);
    painter.setFont(font);
    painter.drawText(QRect(16, 16, 490, 120), Qt::TextWordWrap,
        QStringLiteral("Deployment paused: the canary error rate exceeded 2% in eu-west."));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Registrar bilingual(QStringLiteral("bar-bilingual-screenshot"), [](const Context& context) {
    useStyle(OverlayStyle::Surface::paper);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        s.setMessageTools(OverlayMessageTools::standard(true, true));
        OverlaySection gpt
            = section(QStringLiteral("GPT-4o"), QStringLiteral("部署已暂停：eu-west 区域的灰度错误率超过了 2%。"));
        OverlaySection other
            = section(QStringLiteral("Gemini"), QStringLiteral("部署暂停：eu-west 的金丝雀错误率超过 2%。"));
        other.isStreaming = true;
        s.setMessage(OverlayMessage::bilingual(
            OverlayBilingual(QStringLiteral("Deployment paused: the canary error rate exceeded 2% in eu-west."),
                screenshot(), { gpt, other },
                context.pick("识别置信度较低，请核对原文。", "Low recognition confidence: check the source."))));
    });
});

// A finished answer longer than its panel: `lines` numbered lines.
QString longAnswer(const Context& context, int lines)
{
    QStringList shown;
    for (int i = 1; i <= lines; ++i) {
        shown << context
                     .pick(QStringLiteral("第%1行：请在周五之前把这份报告发给我，谢谢。"),
                         QStringLiteral("Line %1: please send me the report before Friday, thank you."))
                     .arg(i);
    }
    return shown.join(QLatin1Char('\n'));
}

// A translation of many pages: its view scrolls, opening at its top.
Registrar longTranslation(QStringLiteral("bar-long-translation"), [](const Context& context) {
    useStyle(OverlayStyle::Surface::paper);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        s.setMessageTools(OverlayMessageTools::standard(true, true));
        s.setMessage(OverlayMessage::bilingual(
            OverlayBilingual(QStringLiteral("Please send me the report before Friday, thank you."), std::nullopt,
                { section(QStringLiteral("GPT-4o"), longAnswer(context, 80)) })));
    });
});

// A rewritten text too long to lay out whole: shown by the view laid out on demand.
Registrar longResult(QStringLiteral("bar-long-result"), [](const Context& context) {
    useStyle(OverlayStyle::Surface::card);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        s.setMessageTools(OverlayMessageTools::standard(true, false));
        s.setMessage(OverlayMessage::result(longAnswer(context, 600)));
    });
});

Registrar dictionary(QStringLiteral("bar-dictionary"), [](const Context& context) {
    useStyle(OverlayStyle::Surface::paper);
    return present(context, OverlayShape::panel, [&](BlurSurface& s) {
        OverlayDictEntry entry;
        entry.word = QStringLiteral("resilient");
        entry.selection = QStringLiteral("resiliently");
        entry.phonetics = { { QStringLiteral("uk"), QStringLiteral("/rɪˈzɪliənt/") },
            { QStringLiteral("us"), QStringLiteral("/rɪˈzɪljənt/") } };
        entry.senses = { { QStringLiteral("adj."), QStringLiteral("有弹性的；能复原的；适应力强的") },
            { QStringLiteral("n."), QStringLiteral("坚韧的人") } };
        OverlaySection card = section(DictionaryGate::Hit::service(), QStringLiteral("resilient"));
        card.isDictionary = true;
        card.dictionaryEntry = entry;
        OverlaySection model = section(
            QStringLiteral("GPT-4o"), context.pick("有韧性的；能迅速恢复的", "resilient: able to recover quickly"));
        s.setMessage(
            OverlayMessage::bilingual(OverlayBilingual(QStringLiteral("resiliently"), std::nullopt, { card, model })));
    });
});

} // namespace

} // namespace qelt::gallery
