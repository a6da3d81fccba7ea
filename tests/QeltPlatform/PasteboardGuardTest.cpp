#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/PasteboardImage.h"

#include "SimFixture.h"

#include <QBuffer>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

class PasteboardGuardTest : public test::SimDesktopTest
{
protected:
    os::sim::SimPasteboard& pasteboard()
    {
        return desktop->pasteboard();
    }
};

TEST_F(PasteboardGuardTest, EmptyPasteboardRestoresToEmpty)
{
    const auto saved = PasteboardGuard::snapshot(pasteboard());
    EXPECT_TRUE(saved.items.isEmpty());
    PasteboardGuard::writeTransient(QStringLiteral("temporary"), pasteboard());
    PasteboardGuard::restore(saved, pasteboard());
    EXPECT_TRUE(pasteboard().items().isEmpty());
    EXPECT_EQ(pasteboard().plainText(), std::nullopt);
}

TEST_F(PasteboardGuardTest, ItemsComeBackByteIdenticalInOrder)
{
    const QList<os::PasteboardItem> original {
        item({ { QStringLiteral("text/plain"), QByteArrayLiteral("hello") },
            { QStringLiteral("text/html"), QByteArrayLiteral("<b>hello</b>") } }),
        item({ { QStringLiteral("text/uri-list"), QByteArrayLiteral("file:///tmp/a.txt\r\n") },
            { QStringLiteral("application/octet-stream"), QByteArray("\x00\xff\x01", 3) } }),
    };
    pasteboard().externalWrite(original);
    const auto saved = PasteboardGuard::snapshot(pasteboard());
    EXPECT_EQ(saved.changeCount, pasteboard().changeCount());

    PasteboardGuard::writeTransient(QStringLiteral("result"), pasteboard());
    PasteboardGuard::restore(saved, pasteboard());
    EXPECT_EQ(pasteboard().items(), original);
}

TEST_F(PasteboardGuardTest, TypeListedTwiceKeepsItsLaterData)
{
    pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), QByteArrayLiteral("first") },
        { QStringLiteral("text/html"), QByteArrayLiteral("<i>x</i>") },
        { QStringLiteral("text/plain"), QByteArrayLiteral("second") } }) });
    const auto saved = PasteboardGuard::snapshot(pasteboard());
    ASSERT_EQ(saved.items.size(), 1);
    EXPECT_EQ(saved.items[0].data.size(), 2);
    EXPECT_EQ(saved.items[0].data[0], (std::pair { QStringLiteral("text/plain"), QByteArrayLiteral("second") }));
}

TEST_F(PasteboardGuardTest, TransientTextIsOneItemThatManagersSkip)
{
    pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), QByteArrayLiteral("old") } }),
        item({ { QStringLiteral("image/png"), QByteArrayLiteral("png") } }) });
    PasteboardGuard::writeTransient(QStringLiteral("新的文字"), pasteboard());
    const auto items = pasteboard().items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0],
        item({ { QStringLiteral("text/plain"), QStringLiteral("新的文字").toUtf8() },
            { QStringLiteral("org.nspasteboard.TransientType"), QByteArray() },
            { QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret") } }));
}

TEST_F(PasteboardGuardTest, WaitForChangeAnswersAtOnceWhenTheCountAlreadyDiffers)
{
    auto task = PasteboardGuard::waitForChange(pasteboard().changeCount() - 1, 400ms, pasteboard());
    EXPECT_TRUE(task.isReady());
    EXPECT_TRUE(finish(task));
    EXPECT_TRUE(clock().requestedSleeps().empty());
}

TEST_F(PasteboardGuardTest, WaitForChangeTimesOutPollingEvery15Ms)
{
    const qint64 start = nowMs();
    auto task = PasteboardGuard::waitForChange(pasteboard().changeCount(), 400ms, pasteboard());
    EXPECT_FALSE(finish(task));
    EXPECT_GE(nowMs() - start, 400);
    EXPECT_LE(nowMs() - start, 415);
    for (auto sleep : clock().requestedSleeps()) {
        EXPECT_EQ(sleep, 15ms);
    }
    EXPECT_EQ(clock().requestedSleeps().size(), 27u);
}

TEST_F(PasteboardGuardTest, WaitForChangeSeesALaterWrite)
{
    const qint64 start = nowMs();
    clock().after(100ms, [this] { pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), "x" } }) }); });
    auto task = PasteboardGuard::waitForChange(pasteboard().changeCount(), 400ms, pasteboard());
    EXPECT_TRUE(finish(task));
    EXPECT_EQ(nowMs() - start, 105); // the first poll after the write
}

TEST_F(PasteboardGuardTest, CancelledWaitReturnsPromptlyAndTruthfully)
{
    CancelSource source;
    const qint64 start = nowMs();
    clock().after(50ms, [&source] { source.cancel(); });
    auto task = PasteboardGuard::waitForChange(pasteboard().changeCount(), 400ms, pasteboard(), source.token());
    EXPECT_FALSE(finish(task));
    EXPECT_EQ(nowMs() - start, 50);

    CancelSource changed;
    clock().after(30ms, [&] {
        pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), "y" } }) });
        changed.cancel();
    });
    auto second = PasteboardGuard::waitForChange(pasteboard().changeCount(), 400ms, pasteboard(), changed.token());
    EXPECT_TRUE(finish(second));
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

TEST_F(PasteboardGuardTest, PasteboardImageKeepsPngBytesAndEncodesOthers)
{
    const auto read = [this] {
        auto task = PasteboardImage::read(pasteboard());
        return finish(task);
    };
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QByteArray png = encoded(image, "PNG");

    pasteboard().externalWrite({ item({ { QStringLiteral("image/png"), png } }) });
    auto loaded = read();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->png, png);
    EXPECT_EQ(loaded->image.size(), QSize(8, 4));

    pasteboard().externalWrite({ item({ { QStringLiteral("image/bmp"), encoded(image, "BMP") } }) });
    loaded = read();
    ASSERT_TRUE(loaded);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(loaded->png, "PNG"));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), image);

    pasteboard().externalWrite({ item({ { QStringLiteral("text/plain"), QByteArrayLiteral("no image") } }) });
    EXPECT_EQ(read(), std::nullopt);

    // Broken PNG data with nothing else: no image.
    pasteboard().externalWrite({ item({ { QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG broken") } }) });
    EXPECT_EQ(read(), std::nullopt);
}

// The image is read while the event loop goes on: an owner that hands it
// over late gives it, one that never does gives none once the time for an
// answer has passed, and so does a read stopped meanwhile.
TEST_F(PasteboardGuardTest, PasteboardImageWaitsForItsOwnerWithoutHoldingUpTheLoop)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QByteArray png = encoded(image, "PNG");
    struct Case {
        const char* name;
        Duration handsOverIn;
        std::optional<Duration> stoppedAfter;
        bool found;
        Duration takes;
    };
    const Case cases[] = {
        { "handed over after 3 s", 3s, std::nullopt, true, 3s },
        { "never handed over", 10min, std::nullopt, false, PasteboardGuard::readTimeout },
        { "stopped while it is waited for", 10min, 1s, false, 1s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard().externalWrite({ item({ { QStringLiteral("image/png"), png } }) });
        pasteboard().itemsHandOverTime = c.handsOverIn;
        CancelSource stop;
        if (c.stoppedAfter) {
            clock().after(*c.stoppedAfter, [&stop] { stop.cancel(); });
        }
        const auto start = clock().now();
        auto task = PasteboardImage::read(pasteboard(), stop.token());
        EXPECT_FALSE(task.isReady()) << "the read did not wait for the owner";
        const auto loaded = finish(task);
        EXPECT_EQ(clock().now() - start, c.takes);
        EXPECT_EQ(loaded.has_value(), c.found);
        if (loaded) {
            EXPECT_EQ(loaded->png, png);
        }
    }
    pasteboard().itemsHandOverTime.reset();
}

} // namespace
