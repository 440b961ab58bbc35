// vermalia-build-datasets: writes the seven gallery datasets and their network
// pictures from the model texts kept under tools/datasets/models.

#include "tools/datasets/DatasetBuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace Vermalia;

// Exits with 0 on success, 1 when importing, writing or building fails and 2 when the number of
// positional arguments is wrong.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes <name>.dat and <name>.svg for the gallery models 3A to 8 into OUTDIR."));
    parser.addHelpOption();
    QCommandLineOption modelsOption(QStringLiteral("models"),
                                    QStringLiteral("Folder of the model texts (default: tools/datasets/models, run from the source root)."),
                                    QStringLiteral("dir"), QStringLiteral("tools/datasets/models"));
    QCommandLineOption noSvgOption(QStringLiteral("no-svg"), QStringLiteral("Skip the network pictures."));
    QCommandLineOption importOption(
        QStringLiteral("import-search"),
        QStringLiteral("Instead of building: write the search and population of the dataset FILE (e.g. the OUT file "
                       "of vermalia-search) into the model text <models>/NAME.txt, keeping its comment lines; "
                       "OUTDIR is then NAME."),
        QStringLiteral("FILE"));
    parser.addOption(modelsOption);
    parser.addOption(noSvgOption);
    parser.addOption(importOption);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Output folder, e.g. datasets."));
    // Handles --help and unknown options itself and ends the program there, so the code below sees
    // only options that parsed.
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << parser.helpText();
        return 2;
    }
    // In this mode the one positional argument is a model name: 3A with the default folder gives
    // tools/datasets/models/3A.txt.
    if (parser.isSet(importOption)) {
        const QString name = parser.positionalArguments().first();
        const QString path = QDir(parser.value(modelsOption)).filePath(name + QStringLiteral(".txt"));
        QStringList comments;
        // The old comments must be collected before writeGalleryModel replaces the file. A file
        // that does not exist yet is no error and just yields no comments.
        QFile old(path);
        if (old.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // Comment lines from anywhere in the old file are gathered and end up together at the
            // top of the new one. Both "# a" and "#a" are kept as "a" and come back as "# a".
            while (!old.atEnd()) {
                QString line = QString::fromUtf8(old.readLine());
                // The last line may lack a line break, and then nothing is cut off.
                line.chop(line.endsWith(QLatin1Char('\n')) ? 1 : 0);
                // writeGalleryModel puts "# " back in front.
                if (line.startsWith(QLatin1Char('#')))
                    comments.append(line.mid(line.startsWith(QLatin1String("# ")) ? 2 : 1));
            }
        }
        Datasets::GalleryModel model;
        QString message;
        // A failed import returns before the write, so the existing model text stays as it was.
        if (!Datasets::importSearch(parser.value(importOption), &model, &message)) {
            err << "vermalia-build-datasets: " << message << '\n';
            return 1;
        }
        if (!Datasets::writeGalleryModel(path, model, comments)) {
            err << "vermalia-build-datasets: cannot write " << path << '\n';
            return 1;
        }
        return 0;
    }
    const Datasets::BuildResult result = Datasets::buildGallery(
        parser.value(modelsOption), parser.positionalArguments().first(), !parser.isSet(noSvgOption));
    if (!result.ok) {
        err << "vermalia-build-datasets: " << result.message << '\n';
        return 1;
    }
    return 0;
}
