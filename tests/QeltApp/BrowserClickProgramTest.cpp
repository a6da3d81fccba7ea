// A triple-click on a line of a browser's field, with the real qelt program:
// the browser selects the whole line a moment after the third click, having
// selected the word under the pointer at the second. qelt reads ahead while a
// click settles; what it read then serves only where the browser's selection
// did not change since, so the capsule's translate sends the line, at a
// quick pace of clicks and at a person's. Firefox and Chromium, each with a
// text area and an editable block. Runs under scripts/with-desktop.

#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltLLM/support/ChatEvents.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using namespace qelt;

namespace
{

const QString line = QStringLiteral("Please send report number 7 by Friday.");

class BrowserClickProgram : public test::ProgramFixture
{
protected:
    BrowserClickProgram()
        : ProgramFixture({ QStringLiteral("xdotool"), QStringLiteral("chromium"), QStringLiteral("firefox-esr") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        keepSelectionText();
        useService(loopbackService());
        server.route("POST", chatPath, test::chatPair(QStringLiteral("请在"), QStringLiteral("周五前发送"), 0));
    }
};

} // namespace

// The browser's selection is checked after each triple-click: where the
// machine held the clicks apart for longer than the browser's double-click
// time, it selected no line, and the clicks are made again.
TEST_F(BrowserClickProgram, ATripleClickOnALineOfAFieldIsReadAsTheLineAtAnyPace)
{
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString content = QStringLiteral("The first line stays.\n") + line
        + QStringLiteral("\nThe third line stays.\nThe fourth line stays.\n");
    struct Field {
        const char* name;
        std::function<QProcess*()> start;
    };
    const Field fields[] = {
        { "Firefox's text area", [&] { return startFirefox(content, true); } },
        { "Firefox's editable block", [&] { return startFirefox(content, false); } },
        { "Chromium's text area", [&] { return startChromium(content, true); } },
        { "Chromium's editable block", [&] { return startChromium(content, false); } },
    };
    constexpr int paces[] = { 40, 200 };
    constexpr int rounds = 3;
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        QProcess* browser = field.start();
        ASSERT_TRUE(browser);
        const auto end = qScopeGuard([browser] {
            browser->kill();
            browser->waitForFinished(10000);
        });
        const test::atspi::Node document = frontTextHolding(*browser, line);
        ASSERT_TRUE(document);
        // Inside the line's first word, and on the first line to take the
        // selection away; asked again before every round, as the browser
        // may still be laying out its page.
        const auto places = [&]() -> std::optional<std::pair<QPoint, QPoint>> {
            const QString text = document.text().value_or(QString());
            const qsizetype at = text.indexOf(line);
            const QRect word = test::atspi::characterBox(document, int(at + 2));
            const QRect first = test::atspi::characterBox(document, 2);
            if (at < 0 || word.isEmpty() || first.isEmpty() || word.top() <= first.top()) {
                return std::nullopt;
            }
            return std::pair { word.center(), first.center() };
        };
        for (const int pace : paces) {
            for (int round = 0; round < rounds; ++round) {
                SCOPED_TRACE(testing::Message() << pace << " ms between the clicks, round " << round + 1);
                const qsizetype logBefore = log().size();
                const auto report = [&] { return log().mid(logBefore); };
                std::optional<std::pair<QPoint, QPoint>> placed;
                bool lineSelected = false;
                for (int attempt = 0; attempt < 5 && !lineSelected; ++attempt) {
                    ASSERT_TRUE(waitFor([&] { return (placed = places()).has_value(); }, 60000))
                        << "the line's place was not told";
                    // Nothing selected before the clicks.
                    test::clickAt(placed->second);
                    ASSERT_TRUE(waitFor([&] { return test::atspi::selectedText(document).isEmpty(); }, 15000));
                    ASSERT_TRUE(waitFor([] { return !test::overlayWindow().has_value(); }));
                    forgetSelectionRecord();
                    test::clickAt(placed->first, 3, pace);
                    lineSelected
                        = waitFor([&] { return test::atspi::selectedText(document).trimmed() == line; }, 10000);
                }
                ASSERT_TRUE(lineSelected) << "the browser never took the clicks as a triple-click";
                // The capsule of the line, not of the word the second click selected.
                const auto readLine = [&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + line); };
                ASSERT_TRUE(waitFor(readLine, 20000)) << selectionRecord().toStdString() << report().toStdString();
                std::printf("  %s, %d ms apart: read by %s\n", field.name, pace,
                    qPrintable(
                        selectionRecord().section(QStringLiteral("读取路径 : "), 1).section(QLatin1Char('\n'), 0, 0)));
                std::optional<QRect> capsule;
                ASSERT_TRUE(waitFor([&] {
                    capsule = test::overlayWindow();
                    return capsule && std::abs(capsule->center().y() - placed->first.y()) < 80;
                })) << report().toStdString();
                const qsizetype asked = server.requestCount("POST", chatPath);
                ASSERT_TRUE(clickOnOverlay(test::capsuleButton(*capsule, 0))) << report().toStdString();
                ASSERT_TRUE(waitFor([&] { return server.requestCount("POST", chatPath) > asked; }))
                    << report().toStdString();
                const QString sent = test::chatMessages(server.requests("POST", chatPath).constLast());
                EXPECT_TRUE(sent.contains(line)) << sent.toStdString();
                // The panel goes before the next round.
                test::xdotool({ "key", "Escape" });
                ASSERT_TRUE(waitFor([] { return !test::overlayWindow().has_value(); })) << report().toStdString();
            }
        }
    }
}

// A tone rewrite of a double-clicked word whose field selects the whole line
// while the answer is awaited (as its page's own script might): the field's
// selection at the write is not the one that was read, so nothing is written,
// the line stays whole and selected, and the note says that the selection
// changed (not that the application refused the result). The answer comes
// only once the line is selected, however late anything runs.
TEST_F(BrowserClickProgram, ARewriteOfASelectionChangedSinceItWasReadWritesNothingAndSaysSo)
{
    // The server answers on this thread, from the event loop the waits
    // below turn: the line is selected before the request is read on.
    std::function<void()> selectTheLine;
    int requests = 0;
    server.setRequestStartedHook([&] {
        if (selectTheLine && requests++ == 0) {
            selectTheLine();
        }
    });
    const auto unhook = qScopeGuard([this] { server.setRequestStartedHook({}); });
    startQelt();
    ASSERT_TRUE(test::atspi::connect());
    const QString content
        = QStringLiteral("The first line stays.\n") + line + QStringLiteral("\nThe third line stays.\n");
    QProcess* firefox = startFirefox(content);
    ASSERT_TRUE(firefox);
    const test::atspi::Node document = frontTextHolding(*firefox, line);
    ASSERT_TRUE(document);
    const qsizetype logBefore = log().size();
    const auto report = [&] { return log().mid(logBefore); };

    // The word read, its capsule shown; Firefox may take the clicks late.
    const QString word = QStringLiteral("Please");
    const auto lineAt = [&] { return int(document.text().value_or(QString()).indexOf(line)); };
    QPoint point;
    const auto readWord
        = [&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + word + QLatin1Char('\n')); };
    ASSERT_TRUE(waitFor(
        [&] {
            const QRect box = test::atspi::characterBox(document, lineAt() + 2);
            if (box.isEmpty()) {
                return false;
            }
            point = box.center();
            test::clickAt(point, 2);
            return waitFor(readWord, 10000);
        },
        90000))
        << selectionRecord().toStdString() << report().toStdString();
    std::optional<QRect> capsule;
    ASSERT_TRUE(waitFor([&] {
        capsule = test::overlayWindow();
        return capsule && std::abs(capsule->center().y() - point.y()) < 80;
    })) << report().toStdString();

    const test::atspi::Node qeltApp = test::atspi::waitForApplication(qelt.processId());
    ASSERT_TRUE(clickOnOverlay(test::capsuleButton(*capsule, 1))) << report().toStdString();
    const test::atspi::Node tone = qeltApp.waitFor({ ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("对同事") });
    ASSERT_TRUE(tone) << report().toStdString();
    bool lineSelected = false;
    selectTheLine = [&] {
        test::atspi::select(document, lineAt(), lineAt() + int(line.size()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!(lineSelected = test::atspi::selectedText(document).trimmed() == line)
            && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    ASSERT_TRUE(clickOnOverlay(tone.extents().center())) << report().toStdString();
    ASSERT_TRUE(waitFor([&] { return report().contains(QStringLiteral("划选改写 ✅")); }, 60000))
        << report().toStdString();
    ASSERT_TRUE(lineSelected) << "the line was never selected";
    // The note comes on a line of its own, after the run's.
    EXPECT_TRUE(waitFor([&] {
        return report().contains(QStringLiteral("写回提示：选中的文字已经变了，没有写回；结果已复制"));
    })) << report().toStdString();
    EXPECT_EQ(document.text().value_or(QString()).trimmed().toStdString(), content.trimmed().toStdString());
    EXPECT_EQ(test::atspi::selectedText(document).trimmed().toStdString(), line.toStdString());
}
