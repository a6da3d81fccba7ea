#pragma once

// Command-line tools the desktop tests drive (xdotool, xclip, xwininfo …).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qelt::test
{

// Runs a tool to its end (or `timeoutMs`) and returns its standard output. Our
// event loop keeps running meanwhile: the tool may ask this process for the
// clipboard, or wait for the loopback server living here.
QByteArray runTool(const QString& program, const QStringList& arguments, int timeoutMs = 5000);

} // namespace qelt::test
