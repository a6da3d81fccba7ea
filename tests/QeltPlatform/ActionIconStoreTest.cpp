#include "QeltPlatform/support/ActionIconStore.h"

#include "QeltCore/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace qelt;

namespace
{

QString writeImage(const QTemporaryDir& dir, const QString& name, QSize size, const char* format, qint64 padTo = 0)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    if (padTo > 0) {
        // Readers stop at the image's end marker; trailing bytes only add size.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::Append));
        const qint64 missing = padTo - file.size();
        EXPECT_GE(missing, 0);
        file.write(QByteArray(missing, '\0'));
    }
    return path;
}

// Rows of the stored icon that hold any opaque pixel.
std::pair<int, int> opaqueRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (first < 0) {
                    first = y;
                }
                last = y;
                break;
            }
        }
    }
    return { first, last };
}

} // namespace

TEST(ActionIconStoreTest, SizeLimitAndReadableFormats)
{
    QTemporaryDir dir;
    ActionIconStore store(dir.filePath(QStringLiteral("icons")));

    const auto tooLarge = store.importIcon(writeImage(dir, QStringLiteral("big.jpg"), { 40, 40 }, "JPG", 614400));
    ASSERT_FALSE(tooLarge.has_value());
    EXPECT_EQ(tooLarge.error().kind, ActionIconStore::ImportError::Kind::tooLarge);
    EXPECT_EQ(tooLarge.error().bytes, 614400);
    EXPECT_TRUE(tooLarge.error().description().contains(QStringLiteral("0.6 MB），上限 512 KB。")));

    EXPECT_TRUE(store.importIcon(writeImage(dir, QStringLiteral("limit.png"), { 40, 40 }, "PNG", 524288)).has_value());

    QFile text(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text");
    text.close();
    const auto unreadable = store.importIcon(text.fileName());
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error().description(), QStringLiteral("这个文件读不出图像 —— 支持 PNG / JPEG / PDF。"));

    const QString pdfPath = dir.filePath(QStringLiteral("mark.pdf"));
    {
        QPdfWriter pdf(pdfPath);
        pdf.setPageSize(QPageSize(QSizeF(100, 50), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        painter.fillRect(painter.viewport(), Qt::blue);
    }
    const auto fromPdf = store.importIcon(pdfPath);
    ASSERT_TRUE(fromPdf.has_value());
    const auto image = store.image(*fromPdf);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 64));
    EXPECT_EQ(opaqueRows(*image), std::make_pair(16, 47));
}

// The file picker offers the pictures the import takes, and no others: a file
// the picker shows imports, one it hides is refused, whatever readers Qt has.
TEST(ActionIconStoreTest, ThePickerOffersExactlyWhatImports)
{
    QTemporaryDir dir;
    ActionIconStore store(dir.filePath(QStringLiteral("icons")));
    const QString pdfPath = dir.filePath(QStringLiteral("mark.pdf"));
    {
        QPdfWriter pdf(pdfPath);
        pdf.setPageSize(QPageSize(QSizeF(40, 40), QPageSize::Point));
        QPainter painter(&pdf);
        painter.fillRect(painter.viewport(), Qt::blue);
    }
    const QString svgPath = dir.filePath(QStringLiteral("mark.svg"));
    {
        QFile svg(svgPath);
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                  R"(<rect width="40" height="40" fill="red"/></svg>)");
    }
    struct Case {
        QString path;
        bool imports;
    };
    const Case cases[] = {
        { writeImage(dir, QStringLiteral("mark.png"), { 40, 40 }, "PNG"), true },
        { writeImage(dir, QStringLiteral("mark.jpg"), { 40, 40 }, "JPG"), true },
        { writeImage(dir, QStringLiteral("mark.jpeg"), { 40, 40 }, "JPG"), true },
        { pdfPath, true },
        { svgPath, false },
        { writeImage(dir, QStringLiteral("mark.bmp"), { 40, 40 }, "BMP"), false },
        // No reader for it here: a picker that offered it would offer a file that fails.
        { dir.filePath(QStringLiteral("mark.webp")), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(store.importIcon(c.path).has_value(), c.imports);
        EXPECT_EQ(QDir::match(ActionIconStore::fileNamePatterns(), QFileInfo(c.path).fileName()), c.imports);
    }
}

TEST(ActionIconStoreTest, RedrawFitsAndCentres)
{
    struct Case {
        QSize source;
        std::pair<int, int> rows;
    };
    const Case cases[] = {
        { { 200, 100 }, { 16, 47 } },
        { { 16, 16 }, { 0, 63 } },
        { { 100, 400 }, { 0, 63 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width() << "x" << c.source.height());
        QImage source(c.source, QImage::Format_ARGB32);
        source.fill(Qt::black);
        const auto png = ActionIconStore::normalized(source);
        ASSERT_TRUE(png.has_value());
        const QImage stored = QImage::fromData(*png, "PNG");
        EXPECT_EQ(stored.size(), QSize(64, 64));
        EXPECT_TRUE(stored.hasAlphaChannel());
        EXPECT_EQ(opaqueRows(stored), c.rows);
    }
}

TEST(ActionIconStoreTest, NamesAndOrphans)
{
    QTemporaryDir dir;
    ActionIconStore store(dir.filePath(QStringLiteral("icons")));
    const QString source = writeImage(dir, QStringLiteral("a.png"), { 32, 32 }, "PNG");
    const auto first = store.importIcon(source);
    const auto second = store.importIcon(source);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(json::isUuidPngFileName(*first));

    // Names that are not of the stored form never become paths.
    for (const QString& name : { QStringLiteral("../a.png"), QStringLiteral("/etc/passwd"), first->toLower() }) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(store.path(name).has_value());
        EXPECT_FALSE(store.image(name).has_value());
    }

    // Something of the user's in the folder is not an orphan icon.
    QFile other(QDir(store.directory()).filePath(QStringLiteral("readme.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    EXPECT_EQ(store.removeOrphans({ *second }), 1);
    EXPECT_FALSE(store.image(*first).has_value());
    EXPECT_TRUE(store.image(*second).has_value());
    EXPECT_EQ(store.removeOrphans({}), 1);
    EXPECT_TRUE(other.exists());
    store.remove(*second);
    EXPECT_EQ(ActionIconStore(dir.filePath(QStringLiteral("missing"))).removeOrphans({}), 0);
}
