#pragma once

// One zip with what helps to analyse a problem: the crash reports, the state
// summary and, only when the user allowed text records
// ("qelt.diagnostics.dumpText"), the last action's texts and the last
// recognised screenshot. A contents file "包内容.txt" says what is in it and
// what was left out, and why.

#include <QString>

#include <expected>

class QWidget;

namespace qelt
{

class UserDefaults;

namespace DiagnosticsBundle
{

inline const QString dumpTextKey = QStringLiteral("qelt.diagnostics.dumpText");

// Asks where to save, packs, then shows the zip in the file manager or the
// failure in an alert.
void exportBundle(const QString& supportDirectory, UserDefaults& defaults, QWidget* parent = nullptr);

// Packs into the destination, replacing what is there only once everything was
// gathered. The crash folder is the crash reporter's, else "crashes" in the
// support folder. The error is a sentence for the user.
[[nodiscard]] std::expected<void, QString> pack(
    const QString& destination, const QString& supportDirectory, const QString& stamp, const UserDefaults& defaults);

// "yyyyMMdd-HHmmss" of now, local time.
QString stamp();

} // namespace DiagnosticsBundle

} // namespace qelt
