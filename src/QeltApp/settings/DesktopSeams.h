#pragma once

// What a settings pane asks of the desktop, behind one interface so that no
// test blocks on a modal dialog: choosing a file to open or save, asking the
// user to confirm a destructive step, the clipboard, showing a folder or a
// file in the file manager, and starting a process. SystemDesktopSeams is the
// real one; tests hand panes a scripted fake.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace qelt
{

class DesktopSeams
{
public:
    virtual ~DesktopSeams() = default;

    // The chosen image (PNG, JPEG, SVG, …), or none when cancelled.
    virtual std::optional<QString> openImage(QWidget* parent, const QString& title) = 0;
    // The chosen application entries (".desktop" files, several at once), or
    // none when cancelled. The picker starts in `startFolder` and offers the
    // other `folders` beside it.
    virtual std::optional<QStringList> openDesktopEntries(
        QWidget* parent, const QString& title, const QString& startFolder, const QStringList& folders)
        = 0;
    // Where to write a JSON file, proposing `suggestedName`; none when cancelled.
    virtual std::optional<QString> saveJSON(QWidget* parent, const QString& title, const QString& suggestedName) = 0;
    // True when the user chose the destructive button, false on cancel.
    virtual bool confirm(
        QWidget* parent, const QString& title, const QString& message, const QString& destructiveButton)
        = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // Shows a folder in the file manager.
    virtual void showFolder(const QString& path) = 0;
    // Opens the file manager on the folder of `path` with the file selected.
    virtual void revealFile(const QString& path) = 0;
    // Starts a program detached from this one; false when it could not start.
    virtual bool startProcess(const QString& program, const QStringList& arguments) = 0;
};

class SystemDesktopSeams final : public DesktopSeams
{
public:
    std::optional<QString> openImage(QWidget* parent, const QString& title) override;
    std::optional<QStringList> openDesktopEntries(
        QWidget* parent, const QString& title, const QString& startFolder, const QStringList& folders) override;
    std::optional<QString> saveJSON(QWidget* parent, const QString& title, const QString& suggestedName) override;
    bool confirm(
        QWidget* parent, const QString& title, const QString& message, const QString& destructiveButton) override;
    void setClipboardText(const QString& text) override;
    void showFolder(const QString& path) override;
    void revealFile(const QString& path) override;
    bool startProcess(const QString& program, const QStringList& arguments) override;

    // The process-wide instance, for windows built without seams of their own.
    static SystemDesktopSeams& shared();

    // The question confirm() puts, built and not shown: the destructive
    // button beside Cancel, which is the default and the Escape button; the
    // destructive one never becomes the default, and the question takes only
    // the keys pressed at it once it showed (QuestionKeys).
    static std::unique_ptr<QMessageBox> confirmation(
        QWidget* parent, const QString& title, const QString& message, const QString& destructiveButton);
};

} // namespace qelt
