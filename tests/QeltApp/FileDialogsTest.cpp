// Where the settings window's file dialogs open: Qt's own dialog (no native
// one), answered from a timer while the real seams wait for it.

#include "QeltApp/settings/DesktopSeams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace qelt;

namespace
{

struct Answered {
    QString startedIn; // empty when no file dialog showed
    std::optional<QString> returned;
};

// Runs `open`, which shows a file dialog and waits for it; the dialog is
// answered as soon as it shows: `choose` is picked, or it is cancelled when
// `choose` is empty. Notes the folder the dialog started in. The choice is
// offered again until the dialog closes (a warning it shows meanwhile is
// closed); a dialog that never takes it is cancelled after a while, and the
// test fails instead of waiting.
Answered answer(const std::function<std::optional<QString>()>& open, const QString& choose)
{
    Answered result;
    bool seen = false;
    int offers = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The dialog's "not found" warning, when it looked before its folder
        // was read: closed, and the choice offered again.
        if (auto* warning = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warning->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        if (!std::exchange(seen, true)) {
            result.startedIn = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
        }
        if (choose.isEmpty() || ++offers > 3000) {
            dialog->reject();
            return;
        }
        dialog->selectFile(choose);
        // selectFile() leaves the file name field alone once it has the
        // focus, which the dialog gives it as soon as it is active: the name
        // is typed there, as a user would.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(choose);
        }
        // As the dialog's own button does (accept() is protected here).
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start();
    result.returned = open();
    return result;
}

QString canonical(const QString& folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

// The home folder of the test's own, for as long as it lives.
struct PrivateHome {
    PrivateHome()
        : previous(qgetenv("HOME"))
    {
        qputenv("HOME", folder.path().toLocal8Bit());
    }
    ~PrivateHome()
    {
        qputenv("HOME", previous);
    }
    QTemporaryDir folder;
    QByteArray previous;
};

} // namespace

// A file dialog opens in the home folder, not in the folder the program was
// started from; once a file was chosen, the next dialog for the same purpose
// opens in that file's folder while it exists, and one for another purpose
// still in the home folder.
TEST(FileDialogs, StartInTheHomeFolderOrWhereTheSamePurposeLastChose)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const PrivateHome home;
    ASSERT_TRUE(home.folder.isValid());
    const QString homeFolder = canonical(home.folder.path());
    ASSERT_NE(canonical(QDir::currentPath()), homeFolder);

    SystemDesktopSeams seams;
    struct Purpose {
        const char* name;
        std::function<std::optional<QString>()> open;
        QString fileName; // chosen in a folder of its own
        bool mustExist;
    };
    const Purpose purposes[] = {
        { "history export",
            [&] { return seams.saveJSON(nullptr, QStringLiteral("Export"), QStringLiteral("qelt-history.json")); },
            QStringLiteral("exported.json"), false },
        { "icon image", [&] { return seams.openImage(nullptr, QStringLiteral("Icon")); }, QStringLiteral("icon.png"),
            true },
    };
    for (const Purpose& purpose : purposes) {
        SCOPED_TRACE(purpose.name);
        const Answered first = answer(purpose.open, QString());
        EXPECT_EQ(first.startedIn, homeFolder);
        EXPECT_FALSE(first.returned.has_value());

        auto chosenFolder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(chosenFolder->isValid());
        const QString chosen = chosenFolder->filePath(purpose.fileName);
        if (purpose.mustExist) {
            QFile file(chosen);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const Answered picked = answer(purpose.open, chosen);
        ASSERT_TRUE(picked.returned.has_value());
        EXPECT_EQ(canonical(QFileInfo(*picked.returned).absolutePath()), canonical(chosenFolder->path()));

        EXPECT_EQ(answer(purpose.open, QString()).startedIn, canonical(chosenFolder->path()));
        for (const Purpose& other : purposes) {
            if (&other != &purpose) {
                EXPECT_EQ(answer(other.open, QString()).startedIn, homeFolder) << other.name;
            }
        }

        // The folder gone, the home folder again.
        chosenFolder.reset();
        EXPECT_EQ(answer(purpose.open, QString()).startedIn, homeFolder);
    }
}
