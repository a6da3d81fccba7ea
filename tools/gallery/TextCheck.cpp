#include "TextCheck.h"

#include "QeltCore/language/TranslationLanguage.h"

#include "QeltPlatform/overlay/HoverHintWindow.h"
#include "QeltPlatform/overlay/OverlayActionButton.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayTextViews.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <optional>

#include <algorithm>
#include <cmath>

namespace qelt::gallery
{

namespace
{

// The style options of Qt's own widgets, as they paint themselves.
struct ButtonOption : QPushButton {
    using QPushButton::initStyleOption;
};
struct LineEditOption : QLineEdit {
    using QLineEdit::initStyleOption;
};
struct ComboOption : QComboBox {
    using QComboBox::initStyleOption;
};
struct ItemViewOption : QAbstractItemView {
    using QAbstractItemView::initViewItemOption;
};
struct CheckBoxOption : QCheckBox {
    using QCheckBox::initStyleOption;
};
struct RadioOption : QRadioButton {
    using QRadioButton::initStyleOption;
};
struct SliderOption : QSlider {
    using QSlider::initStyleOption;
};

QStyleOptionButton optionOf(const QPushButton* button)
{
    QStyleOptionButton option;
    (button->*(&ButtonOption::initStyleOption))(&option);
    return option;
}

QStyleOptionFrame optionOf(const QLineEdit* field)
{
    QStyleOptionFrame option;
    (field->*(&LineEditOption::initStyleOption))(&option);
    return option;
}

QStyleOptionComboBox optionOf(const QComboBox* box)
{
    QStyleOptionComboBox option;
    (box->*(&ComboOption::initStyleOption))(&option);
    return option;
}

QStyleOptionViewItem optionOf(const QAbstractItemView* view)
{
    QStyleOptionViewItem option;
    (view->*(&ItemViewOption::initViewItemOption))(&option);
    return option;
}

// A little room for rounding: Qt measures in whole pixels, text in fractions.
constexpr double slack = 1;

QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

double textWidth(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

bool isLarge(const QFont& font)
{
    // 18 pt, or 14 pt in bold, at 96 dots per inch.
    const int pixels = QFontInfo(font).pixelSize();
    return pixels >= 24 || (font.weight() >= QFont::DemiBold && pixels >= 18.66);
}

QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    if (a >= 1) {
        return top;
    }
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)), float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

class Walker
{
public:
    Walker(QWidget* root, const QImage& image, QPoint origin, bool english)
        : m_english(english)
        , m_root(root)
        , m_image(image)
        , m_origin(origin)
        , m_ratio(image.devicePixelRatio())
    {
    }

    QList<Finding> run()
    {
        visit(m_root);
        unevenRows();
        nestedScrollAreas();
        unalignedFields();
        unevenButtonColumns();
        return m_findings;
    }

private:
    bool m_english;
    QWidget* m_root;
    const QImage& m_image;
    QPoint m_origin;
    double m_ratio;
    QList<Finding> m_findings;

    QString pathOf(const QWidget* widget) const
    {
        QStringList parts;
        for (const QWidget* at = widget; at; at = at->parentWidget()) {
            QString part = QString::fromLatin1(at->metaObject()->className());
            if (!at->objectName().isEmpty()) {
                part += QLatin1Char('#') + at->objectName();
            }
            parts.prepend(part);
            if (at == m_root) {
                break;
            }
        }
        return parts.join(QLatin1Char('/'));
    }

    void report(const QWidget* widget, const QString& text, const QString& reason)
    {
        m_findings.append({ pathOf(widget), text.simplified(), reason });
    }

    // The part of `rect` (in the widget) that its ancestors let show, in the root.
    QRect shown(const QWidget* widget, QRect rect) const
    {
        for (const QWidget* at = widget; at && at != m_root; at = at->parentWidget()) {
            rect = rect.intersected(at->rect()).translated(at->pos());
        }
        return rect.intersected(m_root->rect());
    }

    // The colour most of the visible rectangle is painted in: what text there
    // is drawn on. Colours are counted in coarse bins, so that a gradient
    // (a button's face) counts as the one colour it looks like; the text's
    // own bin is passed over when another covers a good part of the rectangle.
    std::optional<QColor> behind(const QWidget* widget, const QRect& rect, const QColor& ink) const
    {
        const QRect area = shown(widget, rect);
        if (area.isEmpty()) {
            return std::nullopt;
        }
        const QRect pixels(QPoint(int(std::floor((area.left() + m_origin.x()) * m_ratio)),
                               int(std::floor((area.top() + m_origin.y()) * m_ratio))),
            QPoint(int(std::ceil((area.right() + 1 + m_origin.x()) * m_ratio)) - 1,
                int(std::ceil((area.bottom() + 1 + m_origin.y()) * m_ratio)) - 1));
        const QRect inside = pixels.intersected(m_image.rect());
        struct Bin {
            int count = 0;
            double red = 0;
            double green = 0;
            double blue = 0;
        };
        const auto binOf
            = [](QRgb pixel) { return (qRed(pixel) >> 4) << 8 | (qGreen(pixel) >> 4) << 4 | (qBlue(pixel) >> 4); };
        QHash<int, Bin> bins;
        int total = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x) {
                Bin& bin = bins[binOf(line[x])];
                ++bin.count;
                bin.red += qRed(line[x]);
                bin.green += qGreen(line[x]);
                bin.blue += qBlue(line[x]);
                ++total;
            }
        }
        if (bins.isEmpty()) {
            return std::nullopt;
        }
        const int inkBin = binOf(ink.rgb());
        const Bin* best = nullptr;
        const Bin* bestOther = nullptr;
        for (auto it = bins.cbegin(); it != bins.cend(); ++it) {
            if (!best || it->count > best->count) {
                best = &it.value();
            }
            if (it.key() != inkBin && (!bestOther || it->count > bestOther->count)) {
                bestOther = &it.value();
            }
        }
        if (best != bestOther && bestOther && bestOther->count * 4 >= total) {
            best = bestOther;
        }
        return QColor(int(std::lround(best->red / best->count)), int(std::lround(best->green / best->count)),
            int(std::lround(best->blue / best->count)));
    }

    void contrast(const QWidget* widget, const QString& text, const QColor& ink, const QRect& where, bool large,
        const QString& what = QStringLiteral("text"))
    {
        if (!widget->isEnabled() || text.trimmed().isEmpty() || !ink.isValid() || ink.alpha() == 0) {
            return;
        }
        const std::optional<QColor> ground = behind(widget, where, ink);
        if (!ground) {
            return;
        }
        const QColor drawn = over(ink, *ground);
        const double ratio = OverlayColor::contrast(drawn, *ground);
        const double needed = large ? 3.0 : 4.5;
        if (ratio + 0.005 < needed) {
            report(widget, text,
                QStringLiteral("%1 %2 on %3 reads at %4:1, below %5:1")
                    .arg(what, drawn.name(), ground->name(), QString::number(ratio, 'f', 2),
                        QString::number(needed, 'f', 1)));
        }
    }

    void symbolContrast(const QWidget* widget, const QString& name, const QColor& ink, const QRect& where)
    {
        if (!widget->isEnabled() || !ink.isValid() || ink.alpha() == 0) {
            return;
        }
        const std::optional<QColor> ground = behind(widget, where, ink);
        if (!ground) {
            return;
        }
        const QColor drawn = over(ink, *ground);
        const double ratio = OverlayColor::contrast(drawn, *ground);
        if (ratio + 0.005 < 3.0) {
            report(widget, name,
                QStringLiteral("symbol %1 on %2 reads at %3:1, below 3.0:1")
                    .arg(drawn.name(), ground->name(), QString::number(ratio, 'f', 2)));
        }
    }

    // Sample content a page shows as the user's own (a history row's input, a
    // prompt) is marked by the page with the property "galleryContent".
    bool isContent(const QWidget* widget) const
    {
        for (const QWidget* at = widget; at; at = at->parentWidget()) {
            if (at->property("galleryContent").toBool()) {
                return true;
            }
            if (at == m_root) {
                break;
            }
        }
        return false;
    }

    void untranslated(const QWidget* widget, QString text)
    {
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        // The prompt's placeholders ("{{选中文本}}") are written as they are in every language.
        static const QRegularExpression placeholder(QStringLiteral("\\{\\{[^}]*\\}\\}"));
        text.remove(placeholder);
        if (m_english && text.contains(han) && !isContent(widget)) {
            report(widget, text, QStringLiteral("Chinese on an English page"));
        } else if (m_english && chinesePunctuation(text) && !isContent(widget)) {
            report(widget, text, QStringLiteral("Chinese punctuation on an English page"));
        } else if (m_english && twoColons(text) && !isContent(widget)) {
            report(widget, text, QStringLiteral("two colons in a row"));
        } else if (!m_english && englishDate(text) && !isContent(widget)) {
            report(widget, text, QStringLiteral("an English date on a Chinese page"));
        } else if (!m_english && asciiColonAfterChinese(text) && !isContent(widget)) {
            report(widget, text, QStringLiteral("an ASCII colon in Chinese text"));
        } else if (!m_english && text.contains(han) && curlyQuotes(text) && !isContent(widget)) {
            report(widget, text, QStringLiteral("curly quotes in Chinese text, which quotes with 「」"));
        }
        symbolName(widget, text);
    }

    // Quoted words and notation in brackets, where any mark may stand as it is.
    static QString outsideQuotes(QString text)
    {
        static const QRegularExpression quoted(QStringLiteral("「[^」]*」|“[^”]*”|\"[^\"]*\"|（[^）]*）|\\([^)]*\\)"));
        return text.remove(quoted);
    }

    // "[邮件回复.yaml]: 值…": Chinese text leads into what follows with "：".
    static bool asciiColonAfterChinese(const QString& text)
    {
        static const QRegularExpression colon(QStringLiteral("[\\p{Han}\\]]:(\\s|$)"));
        return outsideQuotes(text).contains(colon);
    }

    // Quotes of the English kind in Chinese text. (The dictionary card's note
    // "划选 “…”" is a document, which the check does not read for this.)
    static bool curlyQuotes(const QString& text)
    {
        return text.contains(QChar(0x201C)) || text.contains(QChar(0x201D));
    }

    // "holds “: ”: YAML…": one colon after another with only quote marks between.
    static bool twoColons(const QString& text)
    {
        static const QRegularExpression colons(QStringLiteral(":[\\s\\x{201C}\\x{201D}\\x{2018}\\x{2019}\"']*:"));
        return text.contains(colons);
    }

    // The full-width marks of Chinese text, which English text never uses.
    static bool chinesePunctuation(const QString& text)
    {
        static const QRegularExpression marks(QStringLiteral("[\\x{2014}]{2}|[\\x{3001}\\x{3002}\\x{300C}-\\x{300F}"
                                                             "\\x{FF01}\\x{FF08}\\x{FF09}\\x{FF0C}\\x{FF1A}\\x{FF1B}"
                                                             "\\x{FF1F}]"));
        return text.contains(marks);
    }

    static bool englishDate(const QString& text)
    {
        static const QRegularExpression date(
            QStringLiteral("\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\\.? \\d{1,2}\\b"));
        return text.contains(date);
    }

    // A symbol's name ("character.book.closed") is how the program refers to
    // a symbol, never what the user reads: the symbol is shown, and a name in
    // the interface language.
    void symbolName(const QWidget* widget, const QString& text)
    {
        static const QSet<QString> dotted = [] {
            QSet<QString> names;
            for (const QString& name : SymbolCatalog::symbolNames()) {
                if (name.contains(QLatin1Char('.'))) {
                    names.insert(name);
                }
            }
            return names;
        }();
        if (dotted.contains(text.trimmed())) {
            report(widget, text, QStringLiteral("a symbol's name shown as text"));
        }
    }

    void tooNarrow(const QWidget* widget, const QString& text, double needed, double has)
    {
        if (needed > has + slack) {
            report(widget, text,
                QStringLiteral("cut: needs %1 px of width, has %2").arg(std::ceil(needed)).arg(std::floor(has)));
        }
    }

    void tooShort(const QWidget* widget, const QString& text, double needed, double has)
    {
        if (needed > has + slack) {
            report(widget, text,
                QStringLiteral("cut: needs %1 px of height, has %2").arg(std::ceil(needed)).arg(std::floor(has)));
        }
    }

    QColor ink(const QWidget* widget, QPalette::ColorRole role) const
    {
        return widget->palette().color(QPalette::Active, role);
    }

    // Buttons, fields and pickers side by side in one row share one height.
    void unevenRows()
    {
        QList<const QWidget*> controls;
        for (QWidget* widget : m_root->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget)
                || qobject_cast<QLineEdit*>(widget);
            if (control && widget->isVisibleTo(m_root) && !shown(widget, widget->rect()).isEmpty()
                && !qobject_cast<QComboBox*>(widget->parentWidget())) {
                controls.append(widget);
            }
        }
        QSet<const QWidget*> told;
        for (const QWidget* one : controls) {
            for (const QWidget* other : controls) {
                if (one == other || told.contains(one) || one->parentWidget() == nullptr) {
                    continue;
                }
                const QRect a(one->mapTo(m_root, QPoint(0, 0)), one->size());
                const QRect b(other->mapTo(m_root, QPoint(0, 0)), other->size());
                const bool sideBySide = std::abs(a.center().y() - b.center().y()) <= 3
                    && (a.right() < b.left() || b.right() < a.left())
                    && std::min(std::abs(b.left() - a.right()), std::abs(a.left() - b.right())) < 40;
                if (sideBySide && std::abs(a.height() - b.height()) > 1) {
                    told.insert(one);
                    told.insert(other);
                    report(one, QString::fromLatin1(other->metaObject()->className()),
                        QStringLiteral("%1 px high beside a control %2 px high").arg(a.height()).arg(b.height()));
                }
            }
        }
    }

    bool showsOnPage(const QWidget* widget) const
    {
        return widget->isVisibleTo(m_root) && !shown(widget, widget->rect()).isEmpty();
    }

    // A form that scrolls inside another that scrolls the same way: the inner
    // one's end can only be reached by scrolling both, and its last rows show
    // cut in the outer one's view.
    void nestedScrollAreas()
    {
        for (QScrollArea* inner : m_root->findChildren<QScrollArea*>()) {
            if (!showsOnPage(inner) || inner->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
                continue;
            }
            for (QWidget* at = inner->parentWidget(); at && at != m_root; at = at->parentWidget()) {
                auto* outer = qobject_cast<QScrollArea*>(at);
                if (outer && outer->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                    report(inner, QString::fromLatin1(outer->metaObject()->className()),
                        QStringLiteral("a scroll area inside another scroll area"));
                    break;
                }
            }
        }
        // Two lists or forms one above the other that both scroll: each shows
        // its end cut, and the page has two places to scroll.
        QList<const QAbstractScrollArea*> scrolling;
        for (QAbstractScrollArea* area : m_root->findChildren<QAbstractScrollArea*>()) {
            const bool form = qobject_cast<QScrollArea*>(area) || qobject_cast<QAbstractItemView*>(area);
            if (form && showsOnPage(area) && area->verticalScrollBar()->maximum() > 0
                && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                scrolling.append(area);
            }
        }
        for (const QAbstractScrollArea* upper : scrolling) {
            const QRect a(upper->mapTo(m_root, QPoint(0, 0)), upper->size());
            for (const QAbstractScrollArea* lower : scrolling) {
                const QRect b(lower->mapTo(m_root, QPoint(0, 0)), lower->size());
                if (b.top() > a.bottom() && b.left() <= a.right() && a.left() <= b.right()) {
                    report(lower, QString::fromLatin1(upper->metaObject()->className()),
                        QStringLiteral("a scroll area under another that scrolls too"));
                }
            }
        }
    }

    // Rows of one form whose labels stand one above the other start their
    // fields at one place: labels of one container, each with the field it
    // names beside it, left-aligned, are followed by fields that are too.
    void unalignedFields()
    {
        struct Row {
            const QLabel* label;
            QRect labelRect;
            QRect fieldRect;
        };
        QHash<const QWidget*, QList<Row>> byContainer;
        for (QLabel* label : m_root->findChildren<QLabel*>()) {
            QWidget* field = label->buddy();
            if (!field || !showsOnPage(label) || !showsOnPage(field) || label->text().isEmpty()) {
                continue;
            }
            // A field in a holder beside its label (a slider between the
            // captions of its ends) starts where the holder does.
            const QWidget* holder = field;
            while (holder->parentWidget() && holder->parentWidget() != label->parentWidget()) {
                holder = holder->parentWidget();
            }
            if (!holder->parentWidget()) {
                holder = field;
            }
            const QRect labelRect(label->mapTo(m_root, QPoint(0, 0)), label->size());
            const QRect fieldRect(holder->mapTo(m_root, QPoint(0, 0)), holder->size());
            const bool beside = fieldRect.left() > labelRect.right() && fieldRect.top() <= labelRect.bottom()
                && labelRect.top() <= fieldRect.bottom();
            if (beside) {
                byContainer[label->parentWidget()].append({ label, labelRect, fieldRect });
            }
        }
        for (const QList<Row>& rows : std::as_const(byContainer)) {
            for (qsizetype i = 1; i < rows.size(); ++i) {
                const Row& first = rows.front();
                const Row& row = rows[i];
                if (std::abs(row.labelRect.left() - first.labelRect.left()) <= 1
                    && std::abs(row.fieldRect.left() - first.fieldRect.left()) > 1) {
                    report(row.label, row.label->text(),
                        QStringLiteral("its field starts at %1 px, the field of \"%2\" at %3 px")
                            .arg(row.fieldRect.left())
                            .arg(first.label->text())
                            .arg(first.fieldRect.left()));
                }
            }
        }
    }

    // Buttons one right above the other, lined up at one side, line up at
    // the other too: a column of buttons of one kind reads as one.
    void unevenButtonColumns()
    {
        QList<const QPushButton*> buttons;
        for (QPushButton* button : m_root->findChildren<QPushButton*>()) {
            if (showsOnPage(button) && !button->text().isEmpty()) {
                buttons.append(button);
            }
        }
        for (const QPushButton* upper : buttons) {
            const QRect a(upper->mapTo(m_root, QPoint(0, 0)), upper->size());
            for (const QPushButton* lower : buttons) {
                const QRect b(lower->mapTo(m_root, QPoint(0, 0)), lower->size());
                const int gap = b.top() - a.bottom();
                const bool below = gap > 0 && gap < 80 && b.left() <= a.right() && a.left() <= b.right();
                const bool oneSide = std::abs(a.left() - b.left()) <= 1 || std::abs(a.right() - b.right()) <= 1;
                if (below && oneSide && std::abs(a.width() - b.width()) > 1) {
                    report(lower, lower->text(),
                        QStringLiteral("%1 px wide under a button %2 px wide, lined up at one side only")
                            .arg(b.width())
                            .arg(a.width()));
                }
            }
        }
    }

    void visit(QWidget* widget)
    {
        if (widget != m_root && (!widget->isVisibleTo(m_root) || widget->isWindow())) {
            return;
        }
        if (shown(widget, widget->rect()).isEmpty()) {
            return;
        }
        check(widget);
        for (QObject* child : widget->children()) {
            if (auto* childWidget = qobject_cast<QWidget*>(child)) {
                visit(childWidget);
            }
        }
    }

    // A text widget that its containers cut at a side: a form wider than the
    // scroll area it sits in (which scrolls up and down only) hides the end
    // of its rows. Cut at the top or bottom is scrolling, not a fault.
    void cutAtTheSide(const QWidget* widget, const QString& text)
    {
        if (text.trimmed().isEmpty()) {
            return;
        }
        const QRect whole(widget->mapTo(m_root, QPoint(0, 0)), widget->size());
        const QRect visible = shown(widget, widget->rect());
        if (visible.width() + slack < whole.width()) {
            report(widget, text,
                QStringLiteral("cut at the side by its container: %1 of %2 px show")
                    .arg(visible.width())
                    .arg(whole.width()));
        }
    }

    // The edges of a control that show where it is (a check box's box, a radio
    // button's ring, a field, a picker, a number field, a slider's groove and
    // handle, a button with a frame), in the widget. None for a control of
    // another kind or one drawn without a frame.
    static QList<QRect> edgesOf(QWidget* widget)
    {
        QStyle* style = widget->style();
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            static_cast<CheckBoxOption*>(box)->initStyleOption(&option);
            return { style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box) };
        }
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            static_cast<RadioOption*>(radio)->initStyleOption(&option);
            return { style->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio) };
        }
        if (auto* slider = qobject_cast<QSlider*>(widget)) {
            QStyleOptionSlider option;
            static_cast<SliderOption*>(slider)->initStyleOption(&option);
            return { style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider),
                style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider) };
        }
        const QWidget* holder = widget->parentWidget();
        const bool part = qobject_cast<const QComboBox*>(holder) || qobject_cast<const QAbstractSpinBox*>(holder);
        const auto* field = qobject_cast<QLineEdit*>(widget);
        const auto* box = qobject_cast<QComboBox*>(widget);
        const auto* spin = qobject_cast<QAbstractSpinBox*>(widget);
        const auto* push = qobject_cast<QPushButton*>(widget);
        const auto* tool = qobject_cast<QToolButton*>(widget);
        const auto* text = qobject_cast<QAbstractScrollArea*>(widget);
        // A chosen segment or a pushed-in button shows in the selection
        // colour it is filled with: its state, not an edge, marks it.
        const bool chosen = (push || tool) && static_cast<QAbstractButton*>(widget)->isChecked();
        const bool framed = (field && field->hasFrame() && !part) || (box && box->hasFrame())
            || (spin && spin->hasFrame()) || (push && !push->isFlat() && !chosen)
            || (tool && !tool->autoRaise() && !chosen)
            || ((qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget)) && text->frameWidth() > 0);
        if (framed) {
            return { widget->rect() };
        }
        return {};
    }

    // Each control's edge stands at 3:1 against the page beside it, as it is
    // drawn: across the middle of each side of the edge, the pixel that
    // differs most from the page just outside that side. A control that
    // shows on one side at least shows where it is; one that shows on none
    // (an unchecked box of the field colour in a frame of nearly the window
    // colour) is found.
    void controlEdges(QWidget* widget)
    {
        if (!widget->isEnabled()) {
            return;
        }
        const QPoint at = widget->mapTo(m_root, QPoint(0, 0));
        for (const QRect& edge : edgesOf(widget)) {
            const QRect inRoot = edge.translated(at);
            if (edge.isEmpty() || shown(widget, edge) != inRoot) {
                continue;
            }
            const int left = int(std::floor((inRoot.left() + m_origin.x()) * m_ratio));
            const int top = int(std::floor((inRoot.top() + m_origin.y()) * m_ratio));
            const int right = int(std::ceil((inRoot.right() + 1 + m_origin.x()) * m_ratio)) - 1;
            const int bottom = int(std::ceil((inRoot.bottom() + 1 + m_origin.y()) * m_ratio)) - 1;
            const int middleX = (left + right) / 2;
            const int middleY = (top + bottom) / 2;
            // Per side: the pixel just outside, the step inwards.
            const struct {
                QPoint outside;
                QPoint inwards;
            } sides[] = { { QPoint(left - 3, middleY), QPoint(1, 0) }, { QPoint(right + 3, middleY), QPoint(-1, 0) },
                { QPoint(middleX, top - 3), QPoint(0, 1) }, { QPoint(middleX, bottom + 3), QPoint(0, -1) } };
            double best = 0;
            QColor line;
            QColor ground;
            bool measured = false;
            for (const auto& side : sides) {
                if (!m_image.rect().contains(side.outside)) {
                    continue;
                }
                const QColor beside = m_image.pixelColor(side.outside);
                // From a pixel outside the edge to six inside it: Fusion's
                // line stands a pixel in from a slider's groove.
                for (int step = 2; step <= 9; ++step) {
                    const QPoint pixel = side.outside + side.inwards * step;
                    if (!m_image.rect().contains(pixel)) {
                        continue;
                    }
                    measured = true;
                    const QColor drawn = m_image.pixelColor(pixel);
                    const double ratio = OverlayColor::contrast(drawn, beside);
                    if (ratio > best) {
                        best = ratio;
                        line = drawn;
                        ground = beside;
                    }
                }
            }
            if (measured && best + 0.005 < 3.0) {
                QString name = widget->accessibleName();
                if (auto* button = qobject_cast<QAbstractButton*>(widget); button && name.isEmpty()) {
                    name = withoutMnemonic(button->text());
                }
                report(widget, name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name,
                    QStringLiteral("control edge %1 on %2 reads at %3:1, below 3.0:1")
                        .arg(line.name(), ground.name(), QString::number(best, 'f', 2)));
            }
        }
    }

    void check(QWidget* widget)
    {
        controlEdges(widget);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            cutAtTheSide(widget, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            cutAtTheSide(widget, button->text());
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            cutAtTheSide(widget, field->text().isEmpty() ? field->placeholderText() : field->text());
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            cutAtTheSide(widget, box->currentText());
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            checkLabel(label);
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            checkPushButton(push);
        } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            checkToolButton(tool);
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            checkIndicatorButton(static_cast<QAbstractButton*>(widget));
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            checkLineEdit(field);
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            checkCombo(box);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            checkItemView(view);
        } else if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            checkDocument(edit, edit->document(), edit->viewport(), edit->lineWrapMode() == QTextEdit::NoWrap,
                QPoint(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value()));
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            checkPlainText(plain);
        } else if (auto* button = qobject_cast<OverlayActionButton*>(widget)) {
            checkOverlayButton(button);
        } else if (auto* hint = dynamic_cast<HoverHintWindow*>(widget)) {
            checkHoverHint(hint);
        }
    }

    void checkLabel(QLabel* label)
    {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull()) {
            return;
        }
        const QString shownText = Qt::mightBeRichText(text) ? QTextDocumentFragmentText(text) : text;
        if (label->wordWrap()) {
            tooShort(label, shownText, label->heightForWidth(label->width()), label->height());
            tooNarrow(label, shownText, label->minimumSizeHint().width(), label->width());
            squeezed(label, shownText);
            wrappedInItsColumn(label, shownText);
            brokenName(label, shownText);
        } else {
            const QSize hint = label->sizeHint();
            tooNarrow(label, shownText, hint.width(), label->width());
            tooShort(label, shownText, hint.height(), label->height());
        }
        contrast(label, shownText, ink(label, label->foregroundRole()), label->contentsRect(), isLarge(label->font()));
        untranslated(label, shownText);
    }

    // Where the lines of a wrapped label start, but for its first.
    static QList<qsizetype> lineStarts(const QLabel* label, QString text)
    {
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const int margin = label->margin();
        const int width = label->contentsRect().width() - 2 * margin;
        if (width <= 0) {
            return {};
        }
        QTextLayout layout(text, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<qsizetype> starts;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (line.textStart() > 0) {
                starts << line.textStart();
            }
        }
        layout.endLayout();
        return starts;
    }

    // A wrapped text breaks between its items, never inside a name: a
    // language's name ("Simplified Chinese") or, in English, a run of
    // capitalised words split over two lines reads as two things.
    void brokenName(const QLabel* label, const QString& text)
    {
        const QList<qsizetype> starts = lineStarts(label, text);
        if (starts.isEmpty()) {
            return;
        }
        // A name held together by no-break spaces is the same name.
        QString plain = text;
        plain.replace(QChar::Nbsp, QLatin1Char(' '));
        for (const qsizetype start : starts) {
            for (const TranslationLanguage language : allTranslationLanguages()) {
                const QString name = displayName(language);
                for (qsizetype at = plain.indexOf(name); at >= 0; at = plain.indexOf(name, at + 1)) {
                    if (start > at && start < at + name.size()) {
                        report(label, text, QStringLiteral("a line breaks inside the name \"%1\"").arg(name));
                        return;
                    }
                }
            }
            if (!m_english) {
                continue;
            }
            static const QRegularExpression before(QStringLiteral("(\\p{Lu}\\p{L}*)\\s+$"));
            static const QRegularExpression after(QStringLiteral("^\\s*(\\p{Lu}\\p{L}*)"));
            const QRegularExpressionMatch last = before.match(plain.left(start));
            const QRegularExpressionMatch next = after.match(plain.mid(start));
            if (last.hasMatch() && next.hasMatch()) {
                report(label, text,
                    QStringLiteral("a line breaks inside the name \"%1 %2\"").arg(last.captured(1), next.captured(1)));
                return;
            }
        }
    }

    // A short text that wraps only because the widgets beside it leave it a
    // narrow column: on a line of its own it would read as one line. A label
    // held to a fixed width (a form's label column) wraps by design.
    // The layout, inside `layout`, that lays out `widget` itself.
    static const QLayout* layoutHolding(const QLayout* layout, const QWidget* widget)
    {
        if (!layout) {
            return nullptr;
        }
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget() == widget) {
                return layout;
            }
            if (const QLayout* inner = layoutHolding(item->layout(), widget)) {
                return inner;
            }
        }
        return nullptr;
    }

    void squeezed(const QLabel* label, const QString& text)
    {
        const QWidget* container = label->parentWidget();
        if (!container || label->minimumWidth() == label->maximumWidth() || text.contains(QLatin1Char('\n'))) {
            return;
        }
        const QMargins margins = label->contentsMargins();
        const double oneLine = textWidth(label->font(), text) + margins.left() + margins.right() + 2 * label->margin();
        const double lineHeight = QFontMetricsF(label->font()).height();
        const bool wraps = label->heightForWidth(label->width()) > 1.5 * lineHeight + margins.top() + margins.bottom();
        // The room of the line the label is laid out in: the width of its
        // layout but for the widgets of fixed width on it (a form's label
        // column, a button).
        const QLayout* line = layoutHolding(container->layout(), label);
        if (!line) {
            return;
        }
        const QMargins lineMargins = line->contentsMargins();
        int room = line->geometry().width() - lineMargins.left() - lineMargins.right();
        for (int i = 0; i < line->count(); ++i) {
            const QWidget* other = line->itemAt(i)->widget();
            if (other && other != label && other->isVisibleTo(container)
                && other->minimumWidth() == other->maximumWidth()) {
                room -= other->width() + std::max(0, line->spacing());
            }
        }
        // Squeezed to a narrow column, not just a word short of one line: it
        // takes more lines than the line's room would need.
        const double fits = std::min(oneLine, double(room));
        const bool moreLines = label->heightForWidth(label->width())
            > label->heightForWidth(int(std::ceil(fits + slack))) + lineHeight / 2;
        if (wraps && moreLines && label->width() < 0.8 * fits) {
            report(label, text,
                QStringLiteral("wrapped in %1 px beside other widgets; its line has %2 px for it")
                    .arg(label->width())
                    .arg(room));
        }
    }

    // A label held to a column's width (a form's labels) that wraps a few
    // words although its line has room for them on one line beside what else
    // stands there at its natural width.
    void wrappedInItsColumn(const QLabel* label, const QString& text)
    {
        const QWidget* container = label->parentWidget();
        if (!container || label->minimumWidth() != label->maximumWidth() || text.contains(QLatin1Char('\n'))) {
            return;
        }
        const QMargins margins = label->contentsMargins();
        const double oneLine = textWidth(label->font(), text) + margins.left() + margins.right() + 2 * label->margin();
        const double lineHeight = QFontMetricsF(label->font()).height();
        if (label->heightForWidth(label->width()) <= 1.5 * lineHeight + margins.top() + margins.bottom()) {
            return;
        }
        const QLayout* line = layoutHolding(container->layout(), label);
        if (!line) {
            return;
        }
        const QMargins lineMargins = line->contentsMargins();
        int others = 0;
        int items = 0;
        for (int i = 0; i < line->count(); ++i) {
            QLayoutItem* item = line->itemAt(i);
            if (item->widget() == label || item->isEmpty()) {
                continue;
            }
            ++items;
            others += std::max(item->sizeHint().width(), item->minimumSize().width());
        }
        // A line not laid out yet spans its widget.
        const int width = line->geometry().width() > 0 ? line->geometry().width() : container->width();
        const int room
            = width - lineMargins.left() - lineMargins.right() - others - items * std::max(0, line->spacing());
        if (oneLine <= room) {
            report(label, text,
                QStringLiteral("wraps in its column of %1 px; its line has %2 px for it")
                    .arg(label->width())
                    .arg(room));
        }
    }

    void checkHoverHint(HoverHintWindow* hint)
    {
        const QString text = hint->text();
        if (text.isEmpty()) {
            return;
        }
        // The lines the hint draws, one below the other, inside its padding.
        const QRectF label = HoverHintWindow::textRect(QRectF(hint->rect()));
        const QSizeF needed = HoverHintWindow::textSize(text);
        tooNarrow(hint, text, needed.width(), label.width());
        tooShort(hint, text, needed.height(), label.height());
        showsThrough(hint, text, label.toAlignedRect());
        contrast(hint, text, HoverHintWindow::textColor(), label.toAlignedRect(), false);
        untranslated(hint, text);
    }

    // A window over other applications' documents reads only when nothing of
    // them shows through where its text is: drawn over white and over black,
    // it looks the same there.
    void showsThrough(QWidget* window, const QString& text, const QRect& where)
    {
        const auto drawnOver = [&](Qt::GlobalColor ground) {
            QImage image(window->size() * m_ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(m_ratio);
            image.fill(ground);
            window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage overWhite = drawnOver(Qt::white);
        const QImage overBlack = drawnOver(Qt::black);
        const QRect pixels
            = QRect(QPoint(int(std::ceil(where.left() * m_ratio)), int(std::ceil(where.top() * m_ratio))),
                QPoint(int(std::floor((where.right() + 1) * m_ratio)) - 1,
                    int(std::floor((where.bottom() + 1) * m_ratio)) - 1))
                  .intersected(overWhite.rect());
        int most = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QRgb a = overWhite.pixel(x, y);
                const QRgb b = overBlack.pixel(x, y);
                most = std::max({ most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)) });
            }
        }
        // A shade or two of rounding; a document's text shows as much more.
        if (most > 8) {
            report(window, text,
                QStringLiteral("what lies below shows through behind the text: %1 of 255 between white and black")
                    .arg(most));
        }
    }

    static QString QTextDocumentFragmentText(const QString& html)
    {
        QTextDocument document;
        document.setHtml(html);
        return document.toPlainText();
    }

    void checkPushButton(QPushButton* button)
    {
        const QString text = withoutMnemonic(button->text());
        if (text.isEmpty()) {
            return;
        }
        const QStyleOptionButton option = optionOf(button);
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        double needed = textWidth(button->font(), text);
        if (!button->icon().isNull()) {
            needed += button->iconSize().width() + 4;
        }
        if (button->menu()) {
            needed += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
        }
        tooNarrow(button, text, needed, contents.width());
        tooShort(button, text, QFontMetricsF(button->font()).height(), contents.height());
        contrast(button, text, ink(button, button->foregroundRole()), contents, isLarge(button->font()));
        untranslated(button, text);
    }

    void checkToolButton(QToolButton* button)
    {
        const QString text = withoutMnemonic(button->text());
        const Qt::ToolButtonStyle style = button->toolButtonStyle();
        // A button of symbols only shows its text when it has no symbol.
        if (text.isEmpty() || (style == Qt::ToolButtonIconOnly && !button->icon().isNull())) {
            return;
        }
        const bool icon = !button->icon().isNull() && style != Qt::ToolButtonTextOnly;
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        double has = button->width() - 2 * frame;
        if (button->popupMode() == QToolButton::MenuButtonPopup) {
            has -= button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        }
        const double words = textWidth(button->font(), text);
        double needed = words;
        if (icon && style == Qt::ToolButtonTextBesideIcon) {
            needed += button->iconSize().width() + 4;
        } else if (icon && style == Qt::ToolButtonTextUnderIcon) {
            needed = std::max(words, double(button->iconSize().width()));
        }
        tooNarrow(button, text, needed, has);
        double tall = QFontMetricsF(button->font()).height();
        if (icon && style == Qt::ToolButtonTextUnderIcon) {
            tall += button->iconSize().height();
        }
        tooShort(button, text, tall, button->height() - 2 * frame);
        contrast(button, text, ink(button, button->foregroundRole()), button->rect(), isLarge(button->font()));
        untranslated(button, text);
    }

    void checkIndicatorButton(QAbstractButton* button)
    {
        const QString text = withoutMnemonic(button->text());
        if (text.isEmpty()) {
            return;
        }
        const QSize hint = button->sizeHint();
        tooNarrow(button, text, hint.width(), button->width());
        tooShort(button, text, QFontMetricsF(button->font()).height(), button->height());
        contrast(button, text, ink(button, button->foregroundRole()), button->rect(), isLarge(button->font()));
        untranslated(button, text);
    }

    void checkLineEdit(QLineEdit* field)
    {
        const QStyleOptionFrame option = optionOf(field);
        QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        contents = contents.marginsRemoved(field->textMargins());
        // The field keeps two pixels free on each side of its text.
        const double has = contents.width() - 4;
        const bool placeholder = field->text().isEmpty();
        const QString text = placeholder ? field->placeholderText() : field->displayText();
        if (text.isEmpty()) {
            return;
        }
        // Typed text scrolls in an editable field; a read-only one and a
        // placeholder must show whole.
        if (placeholder || field->isReadOnly()) {
            tooNarrow(field, text, textWidth(field->font(), text), has);
        }
        tooShort(field, text, QFontMetricsF(field->font()).height(), contents.height());
        const QPalette::ColorRole role = placeholder ? QPalette::PlaceholderText : QPalette::Text;
        contrast(field, text, ink(field, role), contents, isLarge(field->font()),
            placeholder ? QStringLiteral("placeholder") : QStringLiteral("text"));
        if (placeholder) {
            untranslated(field, text);
        } else {
            symbolName(field, text);
        }
    }

    void checkCombo(QComboBox* box)
    {
        const QString text = box->currentText();
        if (text.isEmpty()) {
            return;
        }
        const QStyleOptionComboBox option = optionOf(box);
        const QRect field
            = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        double needed = textWidth(box->font(), text);
        if (!box->itemIcon(box->currentIndex()).isNull()) {
            needed += box->iconSize().width() + 4;
        }
        tooNarrow(box, text, needed, field.width());
        tooShort(box, text, QFontMetricsF(box->font()).height(), field.height());
        if (!box->isEditable()) {
            contrast(box, text, ink(box, QPalette::ButtonText), field, isLarge(box->font()));
            untranslated(box, text);
        }
    }

    void checkItemView(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        if (!model) {
            return;
        }
        QStyleOptionViewItem option = optionOf(view);
        const QRect visible = view->viewport()->rect();
        int looked = 0;
        std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent) && looked < 400; ++row) {
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    ++looked;
                    const QRect rect = view->visualRect(index);
                    if (rect.isEmpty() || !visible.intersects(rect) || view->indexWidget(index)) {
                        continue;
                    }
                    const QString text = index.data(Qt::DisplayRole).toString();
                    if (text.isEmpty()) {
                        continue;
                    }
                    QStyleOptionViewItem itemOption = option;
                    itemOption.rect = rect;
                    const QSize hint = view->itemDelegateForIndex(index)->sizeHint(itemOption, index);
                    if (!option.features.testFlag(QStyleOptionViewItem::WrapText)) {
                        tooNarrow(view->viewport(), text, hint.width(), rect.width());
                    }
                    QFont font = view->font();
                    const QVariant fontData = index.data(Qt::FontRole);
                    if (fontData.canConvert<QFont>()) {
                        font = fontData.value<QFont>();
                    }
                    tooShort(view->viewport(), text, QFontMetricsF(font).height(), rect.height());
                    untranslated(view->viewport(), text);
                    const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
                    QColor color = selected ? ink(view, QPalette::HighlightedText) : ink(view, QPalette::Text);
                    const QVariant foreground = index.data(Qt::ForegroundRole);
                    if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush) {
                        color = foreground.value<QBrush>().color();
                    }
                    if (!(model->flags(index) & Qt::ItemIsEnabled)) {
                        continue;
                    }
                    contrast(view->viewport(), text, color, rect.intersected(visible), isLarge(font));
                }
                const QModelIndex first = model->index(row, 0, parent);
                auto* tree = qobject_cast<QTreeView*>(view);
                if (tree && model->hasChildren(first) && tree->isExpanded(first)) {
                    rows(first);
                }
            }
        };
        rows(view->rootIndex());
    }

    void checkDocument(
        QAbstractScrollArea* area, QTextDocument* document, QWidget* viewport, bool noWrap, QPoint scrolled)
    {
        const QSizeF size = document->documentLayout()->documentSize();
        const QString text = document->toPlainText();
        if (text.trimmed().isEmpty()) {
            return;
        }
        if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
            tooShort(area, text.left(60), size.height(), viewport->height());
        }
        if (noWrap && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
            tooNarrow(area, text.left(60), size.width(), viewport->width());
        }
        clearOfItsBar(area, document, text);
        double opacity = 1;
        if (auto* field = qobject_cast<OverlaySelectableTextField*>(area)) {
            opacity = field->textOpacity();
        }
        const QColor plain = ink(area, QPalette::Text);
        QSet<QString> seen;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QRectF bounds = document->documentLayout()->blockBoundingRect(block).translated(-QPointF(scrolled));
            const QRect where = bounds.toAlignedRect().intersected(viewport->rect());
            if (where.isEmpty()) {
                continue;
            }
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid() || fragment.text().trimmed().isEmpty()) {
                    continue;
                }
                const QTextCharFormat format = fragment.charFormat();
                QColor color = format.foreground().style() == Qt::NoBrush ? plain : format.foreground().color();
                color.setAlphaF(float(color.alphaF() * opacity));
                const QString key = color.name(QColor::HexArgb) + QString::number(block.blockNumber());
                if (seen.contains(key)) {
                    continue;
                }
                seen.insert(key);
                contrast(viewport, fragment.text().left(60), color, where, isLarge(format.font()));
            }
        }
    }

    void checkPlainText(QPlainTextEdit* edit)
    {
        const QString text = edit->toPlainText();
        if (text.isEmpty()) {
            if (!edit->placeholderText().isEmpty()) {
                contrast(edit->viewport(), edit->placeholderText(), ink(edit, QPalette::PlaceholderText),
                    edit->viewport()->rect(), isLarge(edit->font()), QStringLiteral("placeholder"));
            }
            return;
        }
        if (edit->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
            const double lines = edit->document()->documentLayout()->documentSize().height();
            tooShort(
                edit, text.left(60), lines * QFontMetricsF(edit->font()).lineSpacing(), edit->viewport()->height());
        }
        contrast(edit->viewport(), text.left(60), ink(edit, QPalette::Text), edit->viewport()->rect(),
            isLarge(edit->font()));
        clearOfItsBar(edit, edit->document(), text);
    }

    // Text that scrolls keeps a little room before its scroll bar: lines
    // that run up to the bar read as cut by it.
    void clearOfItsBar(const QAbstractScrollArea* area, const QTextDocument* document, const QString& text)
    {
        const QScrollBar* bar = area->verticalScrollBar();
        if (!bar->isVisibleTo(m_root) || shown(bar, bar->rect()).isEmpty()) {
            return;
        }
        const int barLeft = bar->mapTo(area, QPoint(0, 0)).x();
        const QRect viewport = area->viewport()->geometry();
        const double gap = barLeft - (viewport.right() + 1) + document->documentMargin();
        if (gap < 4) {
            report(area, text.left(60), QStringLiteral("runs into its scroll bar: %1 px between them").arg(gap));
        }
    }

    void checkOverlayButton(OverlayActionButton* button)
    {
        if (!button->showsImageFile() || button->action().iconIsTemplate) {
            symbolContrast(button, button->shownSymbol(), button->iconTint(), button->iconRect().toAlignedRect());
        }
        if (!button->action().showsLabel) {
            return;
        }
        const QString title = button->action().title;
        const QRectF area = button->labelRect();
        const double needed = QFontMetricsF(OverlayActionButton::labelFont()).horizontalAdvance(title);
        if (needed > area.width() + 0.5) {
            report(button, title,
                QStringLiteral("drawn shortened: needs %1 px of width, has %2")
                    .arg(std::ceil(needed))
                    .arg(std::floor(area.width())));
        }
        contrast(button, title, button->labelColor(), area.toAlignedRect(), isLarge(OverlayActionButton::labelFont()));
        untranslated(button, title);
    }
};

} // namespace

QList<Finding> checkPage(QWidget* root, const QImage& image, QPoint origin, bool english)
{
    return Walker(root, image, origin, english).run();
}

QList<Finding> checkPage(QWidget* root, const QColor& backdrop, bool english)
{
    QImage image(root->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(backdrop);
    {
        QPainter painter(&image);
        root->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return checkPage(root, image, QPoint(), english);
}

} // namespace qelt::gallery
