#pragma once

// Cleans a model's answer before it is shown, copied or written back: a
// reasoning model's leading "<think>…</think>" block, a code
// block around the whole answer, a leading label such as "结果：" or
// "Here is the translation:", and quotation marks around the whole text are
// decorations the user never wants pasted into a document. Stateless; the
// rewrite engine runs it over the whole accumulated answer after every
// streamed piece, so each step is a single pass over the text.

#include <QString>
#include <QStringView>

namespace qelt::OutputSanitizer
{

enum class Mode {
    rewrite, // strip decorations
    raw, // only trim
};

// Never fails; the result may be empty.
QString clean(QStringView text, Mode mode);

} // namespace qelt::OutputSanitizer
