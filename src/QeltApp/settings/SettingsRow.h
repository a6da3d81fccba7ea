#pragma once

// The one row layout of the settings forms: a label column 76 wide, the field
// over the remaining width, an accessory column 92 wide at the right end and an
// optional note under the field (indented 86, so it starts where the field
// does). Rows with an empty label or an empty accessory keep both columns, so
// the fields of every row line up.
//
// The rows shown in one window share their label column: as wide as the
// widest of their labels on one line, never narrower than 76 nor wider than
// 160. Labels of a few words (English ones, mostly) read on one line, and
// only a longer one wraps.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace qelt
{

class SettingsRow : public QWidget
{
public:
    static constexpr int labelWidth = 76;
    static constexpr int widestLabelWidth = 160;
    static constexpr int accessoryWidth = 92;
    static constexpr int spacing = 10;
    static constexpr int noteSpacing = 3;

    // Takes ownership of field and accessory; a null accessory is a clear filler.
    SettingsRow(const QString& label, const std::optional<QString>& note, QWidget* field, QWidget* accessory,
        QWidget* parent = nullptr);

    QLabel* label() const
    {
        return m_label;
    }
    QWidget* field() const
    {
        return m_field;
    }
    QWidget* accessory() const
    {
        return m_accessory;
    }
    // Null for a row without a note.
    QLabel* note() const
    {
        return m_note;
    }
    void setNote(const QString& text);
    // Lays the field out in its column with `before` and `after` beside it,
    // `gap` apart; unless it `fills` the column, the field keeps its natural
    // width at the leading edge. They all stay the row's own children, the field
    // beside the row's label: assistive technology looks for a control's label
    // among its siblings, never inside a holder widget.
    void layFieldOut(const QList<QWidget*>& before, const QList<QWidget*>& after, int gap, bool fills);

    // A row with nothing at its end whose field shows text (a wrapped value,
    // an example): the field takes the accessory column too, up to the
    // row's end, and its lines use that width.
    void extendFieldToTheEnd();

    // Gives the rows shown in `form` one label column (done for a window
    // whenever one of its rows shows).
    static void shareLabelColumn(QWidget* form);

protected:
    bool event(QEvent* event) override;

private:
    int labelOnOneLine() const;
    void setLabelColumn(int width);

    QHBoxLayout* m_line = nullptr;
    QLabel* m_label;
    QWidget* m_field;
    QWidget* m_accessory;
    QLabel* m_note = nullptr;
};

} // namespace qelt
