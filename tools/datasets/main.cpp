// vermalia-build-datasets: writes the seven gallery datasets and their network
// pictures from the model texts kept under tools/datasets/models.

#include "tools/datasets/DatasetBuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

using namespace Vermalia;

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
    parser.addOption(modelsOption);
    parser.addOption(noSvgOption);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Output folder, e.g. datasets."));
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << parser.helpText();
        return 2;
    }
    const Datasets::BuildResult result = Datasets::buildGallery(
        parser.value(modelsOption), parser.positionalArguments().first(), !parser.isSet(noSvgOption));
    if (!result.ok) {
        err << "vermalia-build-datasets: " << result.message << '\n';
        return 1;
    }
    return 0;
}
