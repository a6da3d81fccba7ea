#pragma once

// A part of Qelt built as a shared module of its own ("libqelt_<name>.so") and
// loaded on its first use: the libraries it pulls in then stay out of the
// memory of a Qelt that never uses it. The program finds a module beside
// itself; tests and benchmarks, which live elsewhere in the build, find it
// where the build wrote it. A loaded module stays loaded to the end.

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

#include <expected>
#include <initializer_list>
#include <vector>

namespace qelt
{

class LoadableModule
{
public:
    // Where to look for fileName, in order: beside the running program, then
    // buildPath (the module's full path in the build folder).
    static QStringList candidates(const QString& fileName, const QString& buildPath);

    // Loads the first candidate that exists and resolves every symbol, in the
    // order given; the error names what is missing or why loading failed.
    [[nodiscard]] static std::expected<std::vector<QFunctionPointer>, QString> load(
        const QStringList& paths, std::initializer_list<const char*> symbols);
};

} // namespace qelt
