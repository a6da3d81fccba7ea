#include "QeltPlatform/support/DiagnosticsBundle.h"

#include "QeltCore/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>

using namespace qelt;

namespace
{

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The zip is read here with libzip's reading side, not with an outside tool:
// the bundle is checked wherever the suite runs.
struct ZipCloser {
    void operator()(zip_t* archive) const
    {
        zip_discard(archive);
    }
};
using ZipHolder = std::unique_ptr<zip_t, ZipCloser>;

ZipHolder openZip(const QString& zip)
{
    int error = 0;
    ZipHolder archive(zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    EXPECT_NE(archive, nullptr) << zip.toStdString() << ": libzip error " << error;
    return archive;
}

QStringList entries(const QString& zip)
{
    QStringList names;
    const ZipHolder archive = openZip(zip);
    if (!archive) {
        return names;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        names.append(QString::fromUtf8(zip_get_name(archive.get(), zip_uint64_t(index), ZIP_FL_ENC_GUESS)));
    }
    names.sort();
    return names;
}

QString contentsFile(const QString& zip, const QString& stamp)
{
    const ZipHolder archive = openZip(zip);
    if (!archive) {
        return {};
    }
    const QByteArray name = (QStringLiteral("Qelt-diagnostics-") + stamp + QStringLiteral("/包内容.txt")).toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive.get(), name.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        ADD_FAILURE() << name.toStdString() << " is not in " << zip.toStdString();
        return {};
    }
    zip_file_t* file = zip_fopen(archive.get(), name.constData(), 0);
    if (!file) {
        ADD_FAILURE() << name.toStdString() << " cannot be opened";
        return {};
    }
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    EXPECT_EQ(read, zip_int64_t(stat.size));
    return QString::fromUtf8(bytes);
}

} // namespace

TEST(DiagnosticsBundleTest, WhatGoesInFollowsTheDumpSetting)
{
    const QString stamp = QStringLiteral("20260101-120000");
    const QString top = QStringLiteral("Qelt-diagnostics-") + stamp + u'/';
    struct Case {
        const char* name;
        bool crashes;
        bool dumps;
        bool screenshot;
        QStringList zipped;
        QString contents;
    };
    const Case cases[] = {
        { "dumps off", true, false, true,
            { top, top + QStringLiteral("crashes/"), top + QStringLiteral("crashes/crash-1.log"),
                top + QStringLiteral("state.txt"), top + QStringLiteral("包内容.txt") },
            QStringLiteral("Qelt 诊断包　20260101-120000\n\n含：\n  · crashes/（1 份崩溃报告）\n"
                           "  · state.txt　—— 运行状态：版本、权限、规则数\n\n不含：\n"
                           "  · last-action.txt —— 已略去：设置 → 通用 → 诊断 的内容记录开关是关的\n"
                           "  · last-ocr.png —— 已略去：设置 → 通用 → 诊断 的内容记录开关是关的") },
        { "dumps on, no screenshot yet, no crashes", false, true, false,
            { top, top + QStringLiteral("last-action.txt"), top + QStringLiteral("state.txt"),
                top + QStringLiteral("包内容.txt") },
            QStringLiteral("Qelt 诊断包　20260101-120000\n\n含：\n"
                           "  · state.txt　—— 运行状态：版本、权限、规则数\n"
                           "  · last-action.txt　—— 最近一次改写/翻译的原文与译文\n\n不含：\n"
                           "  · crashes/ —— 没有崩溃报告，这是好事\n"
                           "  · last-ocr.png —— 本机上还没生成过") },
        { "everything", true, true, true,
            { top, top + QStringLiteral("crashes/"), top + QStringLiteral("crashes/crash-1.log"),
                top + QStringLiteral("last-action.txt"), top + QStringLiteral("last-ocr.png"),
                top + QStringLiteral("state.txt"), top + QStringLiteral("包内容.txt") },
            QStringLiteral("Qelt 诊断包　20260101-120000\n\n含：\n  · crashes/（1 份崩溃报告）\n"
                           "  · state.txt　—— 运行状态：版本、权限、规则数\n"
                           "  · last-action.txt　—— 最近一次改写/翻译的原文与译文\n"
                           "  · last-ocr.png　—— 最近一次截图翻译实际识别的那张图（**是一张屏幕截图**）\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDir support(dir.filePath(QStringLiteral("Qelt")));
        writeFile(support.filePath(QStringLiteral("state.txt")));
        writeFile(support.filePath(QStringLiteral("last-action.txt")));
        if (c.screenshot) {
            writeFile(support.filePath(QStringLiteral("last-ocr.png")));
        }
        if (c.crashes) {
            writeFile(support.filePath(QStringLiteral("crashes/crash-1.log")));
        }
        UserDefaults defaults;
        if (c.dumps) {
            defaults.setBool(DiagnosticsBundle::dumpTextKey, true);
        }
        const QString zip = dir.filePath(QStringLiteral("out.zip"));
        ASSERT_TRUE(DiagnosticsBundle::pack(zip, support.path(), stamp, defaults).has_value());
        EXPECT_EQ(entries(zip).join(u'|').toStdString(), c.zipped.join(u'|').toStdString());
        EXPECT_EQ(contentsFile(zip, stamp).toStdString(), c.contents.toStdString());
        // Nothing is left in the temporary folder, and nothing beside the zip.
        EXPECT_TRUE(QDir(QDir::tempPath()).entryList({ QStringLiteral("qelt-diagnostics-*") }, QDir::Dirs).isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("out.zip") });
    }
}

TEST(DiagnosticsBundleTest, ReplacesAnExistingZipOnlyWhenPackingSucceeds)
{
    QTemporaryDir dir;
    const QString support = dir.filePath(QStringLiteral("Qelt"));
    writeFile(QDir(support).filePath(QStringLiteral("state.txt")));
    const QString zip = dir.filePath(QStringLiteral("out.zip"));
    writeFile(zip, "an older file");
    UserDefaults defaults;
    ASSERT_TRUE(DiagnosticsBundle::pack(zip, support, QStringLiteral("1"), defaults).has_value());
    EXPECT_TRUE(entries(zip).contains(QStringLiteral("Qelt-diagnostics-1/state.txt")));

    // A destination folder that does not exist: the error says so and nothing is written.
    const auto failed = DiagnosticsBundle::pack(
        dir.filePath(QStringLiteral("missing/out.zip")), support, QStringLiteral("2"), defaults);
    EXPECT_FALSE(failed.has_value());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}
