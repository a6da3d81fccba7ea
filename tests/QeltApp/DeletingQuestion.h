#pragma once

// A question put before something the user kept is deleted, as the desktop
// seams build it (guarded by QuestionKeys), not yet shown, with its two
// buttons.

#include "QeltApp/settings/DesktopSeams.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace qelt::test
{

struct DeletingQuestion {
    std::unique_ptr<QMessageBox> box;
    QPushButton* deleting = nullptr;
    QPushButton* cancel = nullptr;

    DeletingQuestion(const QString& title, const QString& text, const QString& deleteTitle)
        : box(SystemDesktopSeams::confirmation(nullptr, title, text, deleteTitle))
    {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
                deleting = qobject_cast<QPushButton*>(button);
            }
        }
        cancel = qobject_cast<QPushButton*>(box->button(QMessageBox::Cancel));
    }
};

} // namespace qelt::test
