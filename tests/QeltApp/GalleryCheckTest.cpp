// The gallery's check of cut and faint text: what it finds on small widgets
// made to show each fault, and that no page of the gallery has any, in either
// language and palette.

#include "TextCheck.h"

#include "ProgramStyle.h"
#include "QeltApp/settings/ControlOutlineStyle.h"
#include "QeltApp/settings/SettingsStyle.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"
#include "QeltPlatform/overlay/HoverHintWindow.h"
#include "QeltPlatform/overlay/OverlayActionButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qelt;
using qelt::test::DrawnIn;

namespace
{

const QString longText = QStringLiteral("A label far too long for the little room it was given");

struct CheckCase {
    const char* name;
    std::function<void(QWidget* page)> fill;
    const char* found; // a part of the one finding's reason; empty for none
    bool english = true; // the page's language
};

// A label with the field it names beside it, as a form's row lays them out.
void labelledRow(QWidget* page, QGridLayout* grid, int row, const QString& text, int indent)
{
    auto* shown = new QLabel(text, page);
    auto* field = new QLineEdit(page);
    shown->setBuddy(field);
    grid->addWidget(shown, row, 0);
    auto* line = new QHBoxLayout;
    line->addSpacing(indent);
    line->addWidget(field, 1);
    grid->addLayout(line, row, 1);
}

// A hover hint laid out for its text, as a child of the page.
HoverHintWindow* hintOn(QWidget* page, const QString& text)
{
    const os::ScopedPlatform desktop(std::make_shared<os::sim::SimDesktop>());
    auto* hint = new HoverHintWindow;
    hint->show(text, QRectF(0, 1000, 200, 80), std::nullopt);
    hint->hide();
    const QSize size = hint->size();
    hint->setParent(page, Qt::Widget);
    hint->setFixedSize(size);
    hint->QWidget::show();
    page->layout()->addWidget(hint);
    return hint;
}

QLabel* label(QWidget* page, const QString& text)
{
    auto* shown = new QLabel(text, page);
    page->layout()->addWidget(shown);
    return shown;
}

// A form's row: its label held to a column `column` wide, a picker at its
// natural width and a fixed column at the end, on a line 520 wide.
void columnRow(QWidget* page, const QString& text, int column)
{
    auto* row = new QWidget(page);
    auto* line = new QHBoxLayout(row);
    auto* title = new QLabel(text);
    title->setWordWrap(true);
    title->setFixedWidth(column);
    line->addWidget(title);
    auto* picker = new QComboBox;
    picker->addItem(QStringLiteral("English"));
    line->addWidget(picker);
    line->addStretch(1);
    auto* end = new QWidget;
    end->setFixedWidth(92);
    line->addWidget(end);
    row->setFixedWidth(520);
    page->layout()->addWidget(row);
}

// A wrapped label just wide enough for its text up to `upTo` and a space:
// the next word goes to the next line.
void brokenAfter(QWidget* page, const QString& text, const QString& upTo)
{
    QLabel* shown = label(page, text);
    shown->setWordWrap(true);
    shown->setFixedWidth(shown->fontMetrics().horizontalAdvance(upTo + QLatin1Char(' ')) + 4);
}

// Numbered lines enough to scroll a view 160 px high.
QString manyLines()
{
    QStringList lines;
    for (int i = 1; i <= 30; ++i) {
        lines << QStringLiteral("Line %1: please send me the report before Friday, thank you.").arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

// A text view that scrolls, its text as close to its scroll bar as `gap` and
// its own margin let it.
void scrollingText(QWidget* page, int gap)
{
    struct View : QPlainTextEdit {
        using QPlainTextEdit::setViewportMargins;
    };
    auto* view = new View;
    view->setFrameShape(QFrame::NoFrame);
    view->document()->setDocumentMargin(0);
    view->setViewportMargins(0, 0, gap, 0);
    view->setPlainText(manyLines());
    view->setFixedSize(260, 160);
    page->layout()->addWidget(view);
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
    // As the program draws its controls.
    const test::ProgramStyle program;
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
        { "Chinese punctuation left in English text",
            [](QWidget* page) { label(page, QStringLiteral("Client \u2014\u2014 keeps the figures")); },
            "Chinese punctuation" },
        { "an English dash in English text",
            [](QWidget* page) { label(page, QStringLiteral("Client \u2014 figures")); }, "" },
        { "a label held to its column that wraps two words though its line has room",
            [](QWidget* page) { columnRow(page, QStringLiteral("Output language"), 60); }, "wraps in its column" },
        { "a label in a column that holds it on one line",
            [](QWidget* page) { columnRow(page, QStringLiteral("Output language"), 140); }, "" },
        { "a language's name broken over two lines",
            [](QWidget* page) {
                brokenAfter(page, QStringLiteral("Japanese \u2192 Simplified Chinese"),
                    QStringLiteral("Japanese \u2192 Simplified"));
            },
            "inside the name \"Simplified Chinese\"" },
        { "a language's name held together by a no-break space",
            [](QWidget* page) {
                brokenAfter(page, QStringLiteral("Japanese \u2192 Simplified\u00A0Chinese"),
                    QStringLiteral("Japanese \u2192 Simplified"));
            },
            "" },
        { "a name of capitalised words broken over two lines",
            [](QWidget* page) {
                brokenAfter(page, QStringLiteral("Opens in Font Book"), QStringLiteral("Opens in Font"));
            },
            "inside the name \"Font Book\"" },
        { "a sentence broken between its words",
            [](QWidget* page) {
                brokenAfter(page, QStringLiteral("Opens in the font viewer"), QStringLiteral("Opens in the font"));
            },
            "" },
        { "a text that runs into its scroll bar", [](QWidget* page) { scrollingText(page, 0); },
            "runs into its scroll bar" },
        { "a text kept clear of its scroll bar", [](QWidget* page) { scrollingText(page, 6); }, "" },
        { "two colons in a row in English text",
            [](QWidget* page) { label(page, QStringLiteral("The value holds \u201C: \u201D: YAML reads a key")); },
            "two colons" },
        { "an ASCII colon after Chinese text",
            [](QWidget* page) {
                label(page, QStringLiteral("规则解析失败 [邮件回复.yaml]: 值里有「: 」，YAML 把它前面的部分当作键"));
            },
            "ASCII colon", false },
        { "a colon quoted in Chinese text, and notation in brackets",
            [](QWidget* page) { label(page, QStringLiteral("规则解析失败 [邮件回复.yaml]：值里有「: 」（键: 值）")); },
            "", false },
        { "curly quotes in Chinese text",
            [](QWidget* page) { label(page, QStringLiteral("值里有\u201C: \u201D，YAML 把它前面的部分当作键")); },
            "curly quotes", false },
        { "an English date on a Chinese page", [](QWidget* page) { label(page, QStringLiteral("Dec 13 21:05")); },
            "English date", false },
        { "a Chinese date on a Chinese page", [](QWidget* page) { label(page, QStringLiteral("12月13日 21:05")); }, "",
            false },
        { "a symbol's name shown as text", [](QWidget* page) { label(page, QStringLiteral("character.book.closed")); },
            "symbol's name" },
        { "a symbol's name as a field's text",
            [](QWidget* page) {
                auto* field = new QLineEdit(QStringLiteral("character.book.closed"), page);
                field->setMinimumWidth(260);
                page->layout()->addWidget(field);
            },
            "symbol's name" },
        { "a scroll area inside another",
            [](QWidget* page) {
                auto* outer = new QScrollArea(page);
                outer->setWidgetResizable(true);
                auto* form = new QWidget;
                auto* column = new QVBoxLayout(form);
                auto* inner = new QScrollArea;
                inner->setWidget(new QLabel(QStringLiteral("rows")));
                column->addWidget(inner);
                outer->setWidget(form);
                outer->setFixedSize(200, 160);
                page->layout()->addWidget(outer);
            },
            "inside another scroll area" },
        { "a list that scrolls above a form that scrolls",
            [](QWidget* page) {
                auto* list = new QListWidget(page);
                for (int row = 0; row < 12; ++row) {
                    list->addItem(QStringLiteral("Row %1").arg(row));
                }
                list->setFixedHeight(80);
                page->layout()->addWidget(list);
                auto* form = new QScrollArea(page);
                auto* rows = new QLabel(QStringLiteral("Name\nHint\nIcon\nPrompt\nModel\nService"));
                form->setWidget(rows);
                form->setFixedHeight(60);
                page->layout()->addWidget(form);
            },
            "under another that scrolls too" },
        { "rows of one form whose fields start at different places",
            [](QWidget* page) {
                auto* form = new QWidget(page);
                auto* grid = new QGridLayout(form);
                labelledRow(form, grid, 0, QStringLiteral("Material"), 0);
                labelledRow(form, grid, 1, QStringLiteral("Popup size"), 16);
                page->layout()->addWidget(form);
            },
            "its field starts at" },
        { "rows of one form whose fields line up",
            [](QWidget* page) {
                auto* form = new QWidget(page);
                auto* grid = new QGridLayout(form);
                labelledRow(form, grid, 0, QStringLiteral("Material"), 0);
                labelledRow(form, grid, 1, QStringLiteral("Popup size"), 0);
                page->layout()->addWidget(form);
            },
            "" },
        { "a short note squeezed into a narrow column beside other widgets",
            [](QWidget* page) {
                auto* bar = new QWidget(page);
                auto* line = new QHBoxLayout(bar);
                auto* note = new QLabel(QStringLiteral("7 shown: the capsule gets wide"));
                note->setWordWrap(true);
                line->addWidget(note, 1);
                auto* hint = new QLabel(QStringLiteral("Drag to reorder: the order is the capsule's order"));
                line->addWidget(hint, 3);
                bar->setFixedWidth(440);
                page->layout()->addWidget(bar);
            },
            "wrapped in" },
        { "two buttons one above the other, lined up at one side only",
            [](QWidget* page) {
                auto* column = new QWidget(page);
                auto* buttons = new QVBoxLayout(column);
                buttons->addWidget(new QPushButton(QStringLiteral("Go to Languages")), 0, Qt::AlignRight);
                buttons->addWidget(new QPushButton(QStringLiteral("Go to Routing and more")), 0, Qt::AlignRight);
                page->layout()->addWidget(column);
            },
            "lined up at one side only" },
        { "a hover hint of one line as wide as a hint may be",
            [](QWidget* page) { hintOn(page, QStringLiteral("Headline \u2014 A short headline for this text")); }, "" },
        { "a hover hint held shorter than its lines",
            [](QWidget* page) {
                HoverHintWindow* hint
                    = hintOn(page, longText + QLatin1Char(' ') + longText + QLatin1Char(' ') + longText);
                hint->setFixedHeight(24);
            },
            "of height" },
        { "a hover hint that lets the document below show through",
            [](QWidget* page) {
                HoverHintWindow* hint = hintOn(page, QStringLiteral("Copy"));
                auto* faded = new QGraphicsOpacityEffect(hint);
                faded->setOpacity(0.85);
                hint->setGraphicsEffect(faded);
            },
            "shows through" },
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
        const QList<gallery::Finding> findings = gallery::checkPage(&page, QColor(239, 239, 239), each.english);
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

namespace
{

// Each kind of control, unchecked and empty, on a section's panel and on the
// window beside it.
void controls(QWidget* page, QLayout* into)
{
    const auto add = [into](QWidget* control) {
        control->setAccessibleName(QString::fromLatin1(control->metaObject()->className()));
        into->addWidget(control);
    };
    add(new QCheckBox(QStringLiteral("Show a text hint on hover"), page));
    add(new QRadioButton(QStringLiteral("Paper"), page));
    add(new QLineEdit(page));
    auto* picker = new QComboBox(page);
    picker->addItem(QStringLiteral("No limit"));
    add(picker);
    add(new QSpinBox(page));
    add(new QSlider(Qt::Horizontal, page));
    add(new QPushButton(QStringLiteral("Export"), page));
    // A question's safe button, its default: Fusion edges it in the
    // selection colour.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), page);
    cancel->setDefault(true);
    add(cancel);
}

// A desktop's palette of these colours, as the session hands it over.
QPalette desktop(const QColor& window, const QColor& text, const QColor& base, const QColor& button)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

// The controls whose edge the check finds below 3:1, by their names.
QStringList faintEdges(const QPalette& palette)
{
    QWidget page;
    page.setPalette(palette);
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    auto* section = new SettingsStyle::Section(QStringLiteral("Hover"), &page);
    controls(section, section->rows());
    column->addWidget(section);
    auto* bare = new QWidget(&page);
    auto* beside = new QHBoxLayout(bare);
    controls(bare, beside);
    column->addWidget(bare);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    page.adjustSize();
    QApplication::processEvents();
    QStringList found;
    for (const gallery::Finding& finding : gallery::checkPage(&page, palette.color(QPalette::Window), true)) {
        if (finding.reason.contains(QStringLiteral("control edge"))) {
            found << finding.text + QStringLiteral(": ") + finding.reason;
        }
    }
    return found;
}

} // namespace

// Fusion shades a control's edge from the window colour: on a dark palette an
// unchecked box of the field colour in a frame of nearly the window colour
// (1.2:1), on a light one a frame below 2:1 on a section's white panel. The
// check finds each such edge; drawn through the program's style, every
// control's edge stands at 3:1 on the window and on a section's panel, in a
// light palette and in dark ones.
TEST(GalleryCheck, EveryControlsEdgeStandsAtThreeToOneInLightAndDark)
{
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {
        { "light", desktop(QColor(239, 239, 239), Qt::black, Qt::white, QColor(239, 239, 239)) },
        { "the gallery's dark", desktop(QColor(45, 45, 48), Qt::white, QColor(30, 30, 32), QColor(55, 55, 58)) },
        { "a desktop's dark",
            desktop(QColor(0x2A, 0x2E, 0x32), QColor(0xFC, 0xFC, 0xFC), QColor(0x1B, 0x1E, 0x20),
                QColor(0x31, 0x36, 0x3B)) },
    };
    for (const auto& each : palettes) {
        SCOPED_TRACE(each.name);
        {
            const DrawnIn fusion(QStyleFactory::create(QStringLiteral("Fusion")));
            const QStringList found = faintEdges(each.palette);
            EXPECT_TRUE(found.join('\n').contains(QStringLiteral("QCheckBox"))) << found.join('\n').toStdString();
            EXPECT_TRUE(found.join('\n').contains(QStringLiteral("QLineEdit"))) << found.join('\n').toStdString();
        }
        {
            const DrawnIn mended(new ControlOutlineStyle(QStringLiteral("Fusion")));
            const QStringList found = faintEdges(each.palette);
            EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
        }
    }
}
