// The gallery's check of cut and faint text: what it finds on small widgets
// made to show each fault, and that no page of the gallery has any, in either
// language and palette.

#include "TextCheck.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltPlatform/overlay/OverlayActionButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace
{

const QString longText = QStringLiteral("A label far too long for the little room it was given");

struct CheckCase {
    const char* name;
    std::function<void(QWidget* page)> fill;
    const char* found; // a part of the one finding's reason; empty for none
};

QLabel* label(QWidget* page, const QString& text)
{
    auto* shown = new QLabel(text, page);
    page->layout()->addWidget(shown);
    return shown;
}

QString text(const QList<gallery::Finding>& findings)
{
    QStringList lines;
    for (const gallery::Finding& finding : findings) {
        lines << finding.path + QStringLiteral(": ") + finding.text + QStringLiteral(": ") + finding.reason;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(GalleryCheck, FindsCutAndFaintTextOnItsOwnWidgets)
{
    const CheckCase cases[] = {
        { "a label that fits, in the palette's text colour", [](QWidget* page) { label(page, longText); }, "" },
        { "a label held narrower than its text", [](QWidget* page) { label(page, longText)->setFixedWidth(80); },
            "needs" },
        { "a wrapped label held lower than its lines",
            [](QWidget* page) {
                QLabel* shown = label(page, longText + QLatin1Char(' ') + longText);
                shown->setWordWrap(true);
                shown->setFixedSize(120, 20);
            },
            "of height" },
        { "a button narrower than its title",
            [](QWidget* page) {
                auto* button = new QPushButton(longText, page);
                button->setFixedWidth(90);
                page->layout()->addWidget(button);
            },
            "of width" },
        { "a placeholder longer than its field",
            [](QWidget* page) {
                auto* field = new QLineEdit(page);
                field->setPlaceholderText(longText);
                QPalette palette = field->palette();
                palette.setColor(QPalette::PlaceholderText, QColor(90, 90, 90));
                field->setPalette(palette);
                field->setFixedWidth(90);
                page->layout()->addWidget(field);
            },
            "of width" },
        { "pale text on the window colour",
            [](QWidget* page) {
                QLabel* shown = label(page, QStringLiteral("faint"));
                QPalette palette = shown->palette();
                palette.setColor(QPalette::WindowText, QColor(170, 170, 170));
                shown->setPalette(palette);
            },
            "below 4.5:1" },
        { "pale text that is large needs 3:1 only",
            [](QWidget* page) {
                QLabel* shown = label(page, QStringLiteral("Large"));
                QFont font = shown->font();
                font.setPixelSize(28);
                shown->setFont(font);
                QPalette palette = shown->palette();
                palette.setColor(QPalette::WindowText, QColor(130, 130, 130));
                palette.setColor(QPalette::Window, Qt::white);
                shown->setPalette(palette);
                shown->setAutoFillBackground(true);
            },
            "" },
        { "a disabled label is meant to read greyed",
            [](QWidget* page) {
                QLabel* shown = label(page, QStringLiteral("greyed"));
                QPalette palette = shown->palette();
                palette.setColor(QPalette::WindowText, QColor(200, 200, 200));
                shown->setPalette(palette);
                shown->setEnabled(false);
            },
            "" },
        { "a row wider than the scroll area that shows it",
            [](QWidget* page) {
                auto* scroll = new QScrollArea(page);
                scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                scroll->setFixedSize(120, 60);
                auto* form = new QWidget;
                auto* row = new QLabel(QStringLiteral("A row that runs on past the side"), form);
                row->adjustSize();
                form->resize(row->width(), 40);
                scroll->setWidget(form);
                page->layout()->addWidget(scroll);
            },
            "cut at the side" },
        { "a button higher than the field beside it",
            [](QWidget* page) {
                auto* row = new QHBoxLayout;
                auto* field = new QLineEdit(QStringLiteral("text"));
                field->setFixedHeight(22);
                auto* button = new QPushButton(QStringLiteral("Go"));
                button->setFixedHeight(34);
                row->addWidget(field);
                row->addWidget(button);
                static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
            },
            "px high beside" },
        { "Chinese left on an English page", [](QWidget* page) { label(page, QStringLiteral("内置")); }, "Chinese" },
        { "an overlay button that draws its label shortened",
            [](QWidget* page) {
                const OverlayAction action { QStringLiteral("p"), QStringLiteral("sparkles"), longText, std::nullopt,
                    false, true, false, std::nullopt };
                auto* button = new OverlayActionButton(action, 13, OverlayActionButton::Role::action, page);
                button->setFixedSize(90, 28);
                page->layout()->addWidget(button);
            },
            "drawn shortened" },
    };
    for (const CheckCase& each : cases) {
        SCOPED_TRACE(each.name);
        QWidget page;
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, QColor(239, 239, 239));
        palette.setColor(QPalette::WindowText, Qt::black);
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        new QVBoxLayout(&page);
        each.fill(&page);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        page.adjustSize();
        const QList<gallery::Finding> findings = gallery::checkPage(&page, QColor(239, 239, 239), true);
        if (QString::fromLatin1(each.found).isEmpty()) {
            EXPECT_TRUE(findings.isEmpty()) << text(findings).toStdString();
        } else {
            ASSERT_EQ(findings.size(), 1) << text(findings).toStdString();
            EXPECT_TRUE(findings.front().reason.contains(QString::fromLatin1(each.found)))
                << text(findings).toStdString();
        }
    }
}

// Every page of the gallery, in Chinese and English, light and dark: no text
// is cut and none reads below its contrast.
TEST(GalleryCheck, EveryPageReadsWholeAndClearly)
{
    QProcess gallery;
    gallery.setProgram(QStringLiteral(QELT_BINARY_DIR "/tools/gallery/qelt_gallery"));
    gallery.setArguments({ QStringLiteral("--check") });
    gallery.setProcessChannelMode(QProcess::SeparateChannels);
    gallery.start();
    ASSERT_TRUE(gallery.waitForFinished(600'000));
    const QString findings = QString::fromUtf8(gallery.readAllStandardOutput()).trimmed();
    EXPECT_EQ(findings, QString()) << findings.toStdString();
    EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
}
