#pragma once

// Desktop seams with scripted answers that record every request, so a pane
// test never opens a dialog or touches the desktop.

#include "QeltApp/settings/DesktopSeams.h"

#include <QList>
#include <QStringList>

namespace qelt::test
{

class FakeDesktopSeams final : public DesktopSeams
{
public:
    // Scripted answers (none: the user cancels).
    std::optional<QString> imageChoice;
    std::optional<QStringList> desktopEntryChoices;
    std::optional<QString> saveChoice;
    bool confirmAnswer = false;
    bool processStarts = true;

    struct Request {
        QString kind; // "openImage", "confirm", "clipboard", "showFolder", …
        QStringList values;
    };
    QList<Request> requests;
    QString clipboard;

    QStringList kinds() const
    {
        QStringList list;
        for (const Request& request : requests) {
            list << request.kind;
        }
        return list;
    }

    std::optional<QString> openImage(QWidget*, const QString& title) override
    {
        requests.append({ QStringLiteral("openImage"), { title } });
        return imageChoice;
    }
    std::optional<QStringList> openDesktopEntries(
        QWidget*, const QString& title, const QString& startFolder, const QStringList& folders) override
    {
        requests.append({ QStringLiteral("openDesktopEntries"), QStringList { title, startFolder } + folders });
        return desktopEntryChoices;
    }
    std::optional<QString> saveJSON(QWidget*, const QString& title, const QString& suggestedName) override
    {
        requests.append({ QStringLiteral("saveJSON"), { title, suggestedName } });
        return saveChoice;
    }
    bool confirm(QWidget*, const QString& title, const QString& message, const QString& destructiveButton) override
    {
        requests.append({ QStringLiteral("confirm"), { title, message, destructiveButton } });
        return confirmAnswer;
    }
    void setClipboardText(const QString& text) override
    {
        requests.append({ QStringLiteral("clipboard"), { text } });
        clipboard = text;
    }
    void showFolder(const QString& path) override
    {
        requests.append({ QStringLiteral("showFolder"), { path } });
    }
    void revealFile(const QString& path) override
    {
        requests.append({ QStringLiteral("revealFile"), { path } });
    }
    bool startProcess(const QString& program, const QStringList& arguments) override
    {
        requests.append({ QStringLiteral("startProcess"), QStringList { program } + arguments });
        return processStarts;
    }
};

} // namespace qelt::test
