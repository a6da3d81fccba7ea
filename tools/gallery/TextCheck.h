#pragma once

// The gallery's check of how a page reads: it walks a shown widget tree and
// reports text that does not fit where it is drawn (a label, button, field,
// picker or list row that needs more room than it has, a view with no scroll
// bar whose document is taller or wider, text drawn shortened) and text or a
// symbol whose colour is too faint against what is behind it (4.5:1 for body
// text, 3:1 for large text and for symbols), a control whose edge (a check
// box's box, a field's frame, a picker, a slider) shows at less than 3:1
// against the page beside it as it is drawn, and a wrapped text whose line
// breaks inside a name (a language's name, or in English a run of
// capitalised words).
//
// Colours are read from the widgets (their palette, a document's formats, an
// overlay button's tint); what is behind them is read from the rendered page,
// so a translucent surface is judged over the backdrop it was drawn on.
// Disabled widgets are left out of the contrast check: a greyed control is
// meant to read as one.
//
// On a page in English it also reports interface text (labels, buttons,
// placeholders, pickers, list rows) still in Chinese: a message the English
// table lacks. Documents (answers, samples typed by the user) are left alone.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

class QWidget;

namespace qelt::gallery
{

struct Finding {
    QString path; // the widget's place in the tree: class and object name of each level
    QString text; // the text concerned (a symbol's name)
    QString reason;
};

// `image` is `root` rendered with its top-left corner at `origin` (in the
// image's device-independent pixels; any device pixel ratio).
QList<Finding> checkPage(QWidget* root, const QImage& image, QPoint origin, bool english);

// Renders `root` over a plain backdrop and checks it.
QList<Finding> checkPage(QWidget* root, const QColor& backdrop, bool english);

} // namespace qelt::gallery
