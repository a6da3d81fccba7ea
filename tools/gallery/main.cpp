// Renders every gallery page into PNG files: <page>-<zh|en>-<light|dark>.png,
// drawn at twice the size so that text can be judged.

#include "Gallery.h"
#include "TextCheck.h"

#include "QeltApp/settings/ControlOutlineStyle.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/os/sim/SimDesktop.h"

#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace qelt::gallery
{

namespace
{

std::map<QString, Builder>& pages()
{
    static std::map<QString, Builder> all;
    return all;
}

// Setting a role's colour sets it for disabled widgets too; a desktop palette
// greys their text (without the etched shadow), which is what tells a row or
// control that cannot be used apart.
void greyDisabledText(QPalette& palette, const QColor& greyed)
{
    for (QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText }) {
        palette.setColor(QPalette::Disabled, role, greyed);
    }
    palette.setColor(QPalette::Disabled, QPalette::Light, palette.color(QPalette::Window));
}

QByteArray digest(const QImage& image)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    return hash.result();
}

QPalette lightPalette()
{
    QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    greyDisabledText(palette, QColor(160, 160, 160));
    return palette;
}

QPalette darkPalette()
{
    QPalette palette = lightPalette();
    palette.setColor(QPalette::Window, QColor(45, 45, 48));
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255));
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::AlternateBase, QColor(40, 40, 42));
    palette.setColor(QPalette::Text, QColor(255, 255, 255));
    palette.setColor(QPalette::Button, QColor(55, 55, 58));
    palette.setColor(QPalette::ButtonText, QColor(255, 255, 255));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::ToolTipBase, QColor(45, 45, 48));
    palette.setColor(QPalette::ToolTipText, QColor(255, 255, 255));
    greyDisabledText(palette, QColor(120, 120, 124));
    return palette;
}

QString pageName(const QString& name, const Context& context)
{
    return QStringLiteral("%1-%2-%3")
        .arg(name, context.english ? QStringLiteral("en") : QStringLiteral("zh"),
            context.dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

// Renders a page into a PNG file, or with `check` checks it instead and
// prints one line per finding. `picture` is given a digest of what was drawn.
bool render(const QString& name, const Builder& builder, const Context& context, const QString& path, bool check,
    QByteArray& picture)
{
    QApplication::setPalette(context.palette);
    std::unique_ptr<QWidget> widget = builder(context);
    if (!widget) {
        return false;
    }
    widget->setPalette(context.palette);
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QApplication::processEvents();
    const QSize size = widget->size();
    const int margin = 24;
    QImage image((size + QSize(2 * margin, 2 * margin)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The desktop behind the overlay: a plain backdrop a little off the window colour.
    image.fill(context.dark ? QColor(24, 26, 30) : QColor(206, 212, 220));
    {
        QPainter painter(&image);
        // The settings window paints its background; the overlay's parts show the desktop.
        const bool window = name.startsWith(QStringLiteral("settings-"));
        widget->render(&painter, QPoint(margin, margin), QRegion(),
            window ? QWidget::DrawChildren | QWidget::DrawWindowBackground
                   : QWidget::RenderFlags(QWidget::DrawChildren));
    }
    if (check) {
        // What the user wrote or stored, shown as it is in either language.
        for (const char* content : { "historyRowInput", "historyRowOutput", "historyRowRequest", "historyRowResponse",
                 "profileInstruction" }) {
            for (QWidget* shown : widget->findChildren<QWidget*>(QString::fromLatin1(content))) {
                shown->setProperty("galleryContent", true);
            }
        }
        const QList<Finding> findings = checkPage(widget.get(), image, QPoint(margin, margin), context.english);
        widget->hide();
        const QString page = pageName(name, context);
        for (const Finding& finding : findings) {
            std::printf("%s: %s: \"%s\": %s\n", qPrintable(page), qPrintable(finding.path), qPrintable(finding.text),
                qPrintable(finding.reason));
        }
        std::fflush(stdout);
        picture = digest(image);
        return findings.isEmpty();
    }
    widget->hide();
    const bool saved = image.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

} // namespace

Registrar::Registrar(const QString& name, Builder builder)
{
    pages()[name] = std::move(builder);
}

} // namespace qelt::gallery

int main(int argc, char** argv)
{
    using namespace qelt::gallery;
    QStandardPaths::setTestModeEnabled(true);
    // Pages render from the default settings, never from what a test or an
    // earlier render left in the shared test-mode config folder.
    QTemporaryDir settingsFolder(QDir::tempPath() + QStringLiteral("/qelt-gallery-settings-XXXXXX"));
    if (settingsFolder.isValid()) {
        qelt::UserDefaults::setStandardFilePath(settingsFolder.filePath(QStringLiteral("defaults.json")));
    }
    // Pages are drawn into images, never shown: without a display the
    // offscreen platform does, so no QT_QPA_PLATFORM is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // As the program draws its controls' edges.
    qelt::ControlOutlineStyle::install();
    qelt::os::ScopedPlatform desktop(std::make_shared<qelt::os::sim::SimDesktop>());
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder of the PNG files."),
        QStringLiteral("dir"), QStringLiteral("gallery"));
    QCommandLineOption onlyOption(
        QStringLiteral("only"), QStringLiteral("Render only pages whose name contains this."), QStringLiteral("name"));
    QCommandLineOption languageOption(QStringLiteral("language"),
        QStringLiteral("zh or en; without it each language is rendered by a process of its own."),
        QStringLiteral("language"));
    QCommandLineOption checkOption(QStringLiteral("check"),
        QStringLiteral("Write no files: print every text that is cut or too faint on the pages, one line each, and "
                       "exit with 1 when there is any."));
    parser.addOption(outOption);
    parser.addOption(checkOption);
    parser.addOption(onlyOption);
    parser.addOption(languageOption);
    parser.process(app);
    const QString out = parser.value(outOption);
    const bool check = parser.isSet(checkOption);
    if (!check) {
        QDir().mkpath(out);
    }

    if (!parser.isSet(languageOption)) {
        // Fixed buttons keep the titles of the language they were first built
        // in, so each language needs a fresh process.
        bool ok = true;
        for (const QString& language : { QStringLiteral("zh"), QStringLiteral("en") }) {
            QStringList arguments = QCoreApplication::arguments().mid(1);
            arguments << QStringLiteral("--language") << language;
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), arguments);
            ok = child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && ok;
        }
        return ok ? 0 : 1;
    }

    bool ok = true;
    {
        const bool english = parser.value(languageOption) == QStringLiteral("en");
        // Qt's own texts (a question's Cancel) too, as the program installs them.
        qelt::strings::installTranslations(english ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        // Dates and names of languages follow the interface language, as the
        // program sets it, whatever locale the gallery was started in.
        QLocale::setDefault(
            english ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::Chinese, QLocale::China));
        qelt::OverlayStyle::installInterfaceFont(!english);
        for (const bool dark : { false, true }) {
            // As the program does with the desktop's palette.
            const Context context { qelt::OverlayColor::withLegibleSelection(dark ? darkPalette() : lightPalette()),
                dark, english, dark ? darkPalette() : lightPalette() };
            // A page drawn the same as another shows nothing of its own (a
            // state it was meant to show did not come about).
            std::map<QByteArray, QString> drawn;
            for (const auto& [name, builder] : pages()) {
                if (parser.isSet(onlyOption) && !name.contains(parser.value(onlyOption))) {
                    continue;
                }
                const QString file = QStringLiteral("%1/%2.png").arg(out, pageName(name, context));
                QByteArray picture;
                ok = render(name, builder, context, file, check, picture) && ok;
                if (!check || picture.isEmpty()) {
                    continue;
                }
                const auto [first, isNew] = drawn.emplace(picture, name);
                if (!isNew) {
                    std::printf("%s: the same picture as %s\n", qPrintable(pageName(name, context)),
                        qPrintable(pageName(first->second, context)));
                    std::fflush(stdout);
                    ok = false;
                }
            }
        }
    }
    return ok ? 0 : 1;
}
