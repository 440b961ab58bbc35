// Runs Graphviz synchronously in the calling thread (at most timeoutMs).
// Scratch files live in a private temporary directory made for each call
// and removed before it returns.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

namespace Vermalia {

// The arguments `dot` is run with, relative to its scratch working directory:
// "-Tsvg", "graph.gv", "-ograph.svg".
QStringList dotSvgArguments();

// Writes dotText (UTF-8) to "graph.gv" in a fresh private directory, runs
// `dot` from the program search path there with arguments, waits at most
// timeoutMs (then kills it) and returns what "graph.svg" holds afterwards.
// Empty when `dot` is missing or wrote nothing; no message is shown.
QByteArray layoutDotAsSvg(const QString& dotText, QProcess& process, const QStringList& arguments,
                          int timeoutMs = 30000);

} // namespace Vermalia
