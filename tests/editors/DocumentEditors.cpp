// Small editors the desktop tests start in place of applications that are
// heavy to install, each with the accessibility of the one it stands for
// where it matters. Each shows a file, writes its text back to it on every
// change, and prints where its first line is drawn, inside its window:
// "lines X Y PITCH" (the left end of the first line, half way down, and the
// distance between lines).
//
//   qelt_test_editors --like-kde FILE [--read-only] [--late-select-all MS]
//                     [--stop-at-select-all-after-copy] [--stop-at-paste]
//     KDE's editor: the text is one element that takes typing but offers no
//     editable-text interface; the frame around it takes its focus through a
//     focus proxy (and so claims the focus before it); beside it a list of
//     open documents announces its current entry as focused each time the
//     editor takes the focus, as Qt 5's item views do. Whoever asks
//     accessibility for the focus finds the frame or the list, never the text.
//     With --late-select-all, KDE's editor on a loaded desktop: a select-all
//     takes effect MS milliseconds after its key, and a copy with nothing
//     selected copies the caret's line with its line break, as KTextEditor
//     does ("\n" on an empty last line). With --stop-at-select-all-after-copy,
//     the first select-all typed after a copy stops the editor's process
//     (SIGSTOP) before the editor takes it: a check that selects and copies
//     the field again finds the editor silent until it is sent SIGCONT.
//     With --stop-at-paste, the first paste key stops the editor's process
//     (SIGSTOP) the moment it arrives, before the editor asks for the
//     clipboard's content: the paste is taken only once it is sent SIGCONT,
//     however soon after the key that is.
//   qelt_test_editors --like-office FILE
//     A word processor's document: the element that announces the focus is
//     the document's frame, without text; each paragraph is an element of its
//     own that takes typing through its own editable-text interface, and the
//     paragraph with the caret claims the focus.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{

// The editor both stand-ins draw their text with; what accessibility sees of
// it is theirs.
class DocumentEdit final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Where a paragraph is drawn, on the screen.
    QRect paragraphRect(const QTextBlock& block) const
    {
        const QRect box = blockBoundingGeometry(block).translated(contentOffset()).toAlignedRect();
        return QRect(viewport()->mapToGlobal(box.topLeft()), box.size());
    }
};

// A stretch of an editor's document as accessibility text, in the document's
// UTF-16 units as Qt counts them.
class DocumentStretch : public QAccessibleTextInterface
{
public:
    explicit DocumentStretch(DocumentEdit* edit)
        : m_edit(edit)
    {
    }

    // The stretch, in the document's positions.
    virtual int from() const = 0;
    virtual int to() const = 0;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const auto [start, end] = selected();
        const bool some = selectionIndex == 0 && start < end;
        *startOffset = some ? start : 0;
        *endOffset = some ? end : 0;
    }
    int selectionCount() const override
    {
        const auto [start, end] = selected();
        return start < end ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override
    {
        QTextCursor cursor = m_edit->textCursor();
        cursor.clearSelection();
        m_edit->setTextCursor(cursor);
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        QTextCursor cursor(m_edit->document());
        cursor.setPosition(position(startOffset));
        cursor.setPosition(position(endOffset), QTextCursor::KeepAnchor);
        m_edit->setTextCursor(cursor);
    }
    int cursorPosition() const override
    {
        const int at = m_edit->textCursor().position();
        return at >= from() && at <= to() ? at - from() : -1;
    }
    void setCursorPosition(int offset) override
    {
        QTextCursor cursor(m_edit->document());
        cursor.setPosition(position(offset));
        m_edit->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const int start = position(startOffset);
        return m_edit->document()->toPlainText().mid(start, std::max(position(endOffset) - start, 0));
    }
    int characterCount() const override
    {
        return to() - from();
    }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(m_edit->document());
        cursor.setPosition(position(offset));
        QRect box = m_edit->cursorRect(cursor);
        box.setWidth(m_edit->fontMetrics().averageCharWidth());
        return QRect(m_edit->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const int at = m_edit->cursorForPosition(m_edit->viewport()->mapFromGlobal(point)).position();
        return at >= from() && at <= to() ? at - from() : -1;
    }
    void scrollToSubstring(int, int) override
    {
    }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

protected:
    int position(int offset) const
    {
        return std::clamp(from() + offset, from(), to());
    }

    QPointer<DocumentEdit> m_edit;

private:
    std::pair<int, int> selected() const
    {
        const QTextCursor cursor = m_edit->textCursor();
        return { std::max(cursor.selectionStart(), from()) - from(), std::min(cursor.selectionEnd(), to()) - from() };
    }
};

// KDE's editor: one element of text that takes typing, with no
// editable-text interface and no children.
class KdeEditorText final : public QAccessibleWidget, public DocumentStretch
{
public:
    explicit KdeEditorText(DocumentEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
        , DocumentStretch(edit)
    {
    }
    int from() const override
    {
        return 0;
    }
    int to() const override
    {
        return int(m_edit->document()->toPlainText().size());
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? m_edit->documentTitle() : QString();
    }
    using DocumentStretch::text;
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !m_edit->isReadOnly();
        state.readOnly = m_edit->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    int childCount() const override
    {
        return 0;
    }
    QAccessibleInterface* child(int) const override
    {
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface*) const override
    {
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override
    {
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
};

// One paragraph of a word processor's document.
class OfficeParagraph final : public QAccessibleInterface,
                              public DocumentStretch,
                              public QAccessibleEditableTextInterface
{
public:
    OfficeParagraph(DocumentEdit* edit, int number)
        : DocumentStretch(edit)
        , m_number(number)
    {
    }
    QTextBlock block() const
    {
        return m_edit ? m_edit->document()->findBlockByNumber(m_number) : QTextBlock();
    }
    int from() const override
    {
        return block().position();
    }
    int to() const override
    {
        const QTextBlock paragraph = block();
        return paragraph.position() + std::max(paragraph.length() - 1, 0);
    }
    bool isValid() const override
    {
        return block().isValid();
    }
    QObject* object() const override
    {
        return nullptr;
    }
    QWindow* window() const override
    {
        return m_edit ? m_edit->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_edit.data());
    }
    QAccessibleInterface* child(int) const override
    {
        return nullptr;
    }
    int childCount() const override
    {
        return 0;
    }
    int indexOfChild(const QAccessibleInterface*) const override
    {
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override
    {
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return nullptr;
    }
    QString text(QAccessible::Text) const override
    {
        return {};
    }
    using DocumentStretch::text;
    void setText(QAccessible::Text, const QString&) override
    {
    }
    QRect rect() const override
    {
        return isValid() ? m_edit->paragraphRect(block()) : QRect();
    }
    QAccessible::Role role() const override
    {
        return QAccessible::Paragraph;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.editable = true;
        state.focusable = true;
        state.multiLine = true;
        state.selectableText = true;
        state.focused = m_edit && m_edit->hasFocus() && m_edit->textCursor().blockNumber() == m_number;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return nullptr;
    }
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override
    {
        replaceText(offset, offset, text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        QTextCursor cursor(m_edit->document());
        cursor.setPosition(position(startOffset));
        cursor.setPosition(position(endOffset), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

private:
    int m_number;
};

// A word processor's document frame: no text of its own, a paragraph element
// for each paragraph.
class OfficeDocument final : public QAccessibleWidget
{
public:
    explicit OfficeDocument(DocumentEdit* edit)
        : QAccessibleWidget(edit, QAccessible::Document)
        , m_edit(edit)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? m_edit->documentTitle() : QString();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        return state;
    }
    int childCount() const override
    {
        return m_edit->document()->blockCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        while (int(m_paragraphs.size()) <= index) {
            auto* paragraph = new OfficeParagraph(m_edit, int(m_paragraphs.size()));
            m_paragraphs.push_back(QAccessible::registerAccessibleInterface(paragraph));
        }
        return QAccessible::accessibleInterface(m_paragraphs[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (std::size_t i = 0; i < m_paragraphs.size(); ++i) {
            if (QAccessible::accessibleInterface(m_paragraphs[i]) == child) {
                return int(i);
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override
    {
        return nullptr;
    }

private:
    DocumentEdit* m_edit;
    mutable std::vector<QAccessible::Id> m_paragraphs;
};

QAccessibleInterface* standInAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String("QPlainTextEdit")) {
        return nullptr;
    }
    auto* edit = static_cast<DocumentEdit*>(static_cast<QPlainTextEdit*>(object));
    if (object->objectName() == QLatin1String("kdeEditor")) {
        return new KdeEditorText(edit);
    }
    if (object->objectName() == QLatin1String("officeDocument")) {
        return new OfficeDocument(edit);
    }
    return nullptr;
}

// KDE's editor on a loaded desktop: a select-all is taken later than a copy
// typed right after it, and a copy with nothing selected copies the caret's
// line.
class LateSelectAll final : public QObject
{
public:
    LateSelectAll(DocumentEdit* edit, int delayMs)
        : QObject(edit)
        , m_edit(edit)
        , m_delayMs(delayMs)
    {
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll)) {
            QTimer::singleShot(m_delayMs, m_edit, [edit = m_edit] { edit->selectAll(); });
            return true;
        }
        if (key->matches(QKeySequence::Copy) && !m_edit->textCursor().hasSelection()) {
            QApplication::clipboard()->setText(m_edit->textCursor().block().text() + QLatin1Char('\n'));
            return true;
        }
        return false;
    }

private:
    DocumentEdit* m_edit;
    int m_delayMs;
};

// An editor that stops answering (its process stopped) at the first
// select-all typed after a copy, and takes that select-all once it goes on.
class StopAtSelectAllAfterCopy final : public QObject
{
public:
    explicit StopAtSelectAllAfterCopy(DocumentEdit* edit)
        : QObject(edit)
        , m_edit(edit)
    {
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            m_copied = true;
        } else if (key->matches(QKeySequence::SelectAll) && m_copied && !m_stopped) {
            m_stopped = true;
            ::raise(SIGSTOP);
        }
        return false;
    }

private:
    DocumentEdit* m_edit;
    bool m_copied = false;
    bool m_stopped = false;
};

// An editor that stops answering (its process stopped) at the first paste
// key, and takes that paste once it goes on.
class StopAtPaste final : public QObject
{
public:
    explicit StopAtPaste(DocumentEdit* edit)
        : QObject(edit)
        , m_edit(edit)
    {
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && !m_stopped) {
            m_stopped = true;
            ::raise(SIGSTOP);
        }
        return false;
    }

private:
    DocumentEdit* m_edit;
    bool m_stopped = false;
};

// Tells accessibility that the list's current entry took the focus, as Qt 5's
// item views do whenever their current entry is set, focused or not.
void announceCurrentEntry(QListWidget* list)
{
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    const QListWidgetItem* current = list->currentItem();
    if (!view || !current) {
        return;
    }
    for (int i = 0; i < view->childCount(); ++i) {
        const QAccessibleInterface* entry = view->child(i);
        if (entry && entry->text(QAccessible::Name) == current->text()) {
            QAccessibleEvent event(list, QAccessible::Focus);
            event.setChild(i);
            QAccessible::updateAccessibility(&event);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // After the application's own: the last installed is asked first.
    QAccessible::installFactory(standInAccessible);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr,
            "usage: qelt_test_editors --like-kde|--like-office FILE [--read-only] [--late-select-all MS]"
            " [--stop-at-select-all-after-copy] [--stop-at-paste]\n");
        return 2;
    }
    const bool likeKde = arguments.at(1) == QLatin1String("--like-kde");
    const QString path = arguments.at(2);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" — Editor"));
    auto* layout = new QHBoxLayout(&window);
    auto* edit = new DocumentEdit;
    edit->setObjectName(likeKde ? QStringLiteral("kdeEditor") : QStringLiteral("officeDocument"));
    edit->setPlainText(QString::fromUtf8(file.readAll()));
    file.close();
    edit->document()->setMetaInformation(QTextDocument::DocumentTitle, QFileInfo(path).fileName());
    if (arguments.contains(QStringLiteral("--read-only"))) {
        // A viewer's text is still selected with the keyboard.
        edit->setReadOnly(true);
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    if (const qsizetype late = arguments.indexOf(QStringLiteral("--late-select-all")); late > 0) {
        new LateSelectAll(edit, arguments.value(late + 1).toInt());
    }
    if (arguments.contains(QStringLiteral("--stop-at-select-all-after-copy"))) {
        new StopAtSelectAllAfterCopy(edit);
    }
    if (arguments.contains(QStringLiteral("--stop-at-paste"))) {
        new StopAtPaste(edit);
    }
    // Text to the left of everything else, so that the first line is found
    // where the test expects it.
    if (likeKde) {
        auto* frame = new QWidget;
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(edit);
        frame->setFocusProxy(edit);
        layout->addWidget(frame, 3);
        auto* documents = new QListWidget;
        documents->addItem(QFileInfo(path).fileName());
        documents->setCurrentRow(0);
        documents->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(documents, 1);
        QObject::connect(&app, &QApplication::focusChanged, documents, [documents, edit](QWidget*, QWidget* now) {
            if (now == edit) {
                QTimer::singleShot(50, documents, [documents] { announceCurrentEntry(documents); });
            }
        });
    } else {
        layout->addWidget(edit);
    }
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, path] {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(edit->toPlainText().toUtf8());
            out.commit();
        }
    });

    window.resize(900, 500);
    window.show();
    window.activateWindow();
    edit->setFocus();
    QTimer::singleShot(300, edit, [edit, &window] {
        QTextCursor first(edit->document());
        const QRect line = edit->cursorRect(first);
        first.movePosition(QTextCursor::NextBlock);
        const int pitch = edit->cursorRect(first).top() - line.top();
        const QPoint at = edit->viewport()->mapTo(&window, QPoint(line.left(), line.center().y()));
        std::printf("lines %d %d %d\n", at.x(), at.y(), pitch);
        std::fflush(stdout);
    });
    return app.exec();
}
