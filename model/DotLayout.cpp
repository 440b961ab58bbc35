#include "model/DotLayout.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace Vermalia {

QStringList dotSvgArguments()
{
    return {QStringLiteral("-Tsvg"), QStringLiteral("graph.gv"), QStringLiteral("-ograph.svg")};
}

QByteArray layoutDotAsSvg(const QString& dotText, QProcess& process, const QStringList& arguments, int timeoutMs)
{
    // A fresh private directory per layout: no file outside it can be
    // overwritten or followed, and two layouts never share scratch files.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return {};

    QFile gvFile(scratch.filePath(QStringLiteral("graph.gv")));
    if (!gvFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return {};
    {
        QTextStream out(&gvFile);
        out.setCodec("UTF-8");
        out << dotText;
        out.flush();
    }
    gvFile.close();

    const QString program = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (program.isEmpty())
        return {};
    process.setWorkingDirectory(scratch.path());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }

    // Whatever dot managed to write; the directory goes away with scratch.
    QFile svgFile(scratch.filePath(QStringLiteral("graph.svg")));
    return svgFile.open(QIODevice::ReadOnly) ? svgFile.readAll() : QByteArray();
}

} // namespace Vermalia
