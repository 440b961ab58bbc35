// Not a test: shows the experiment form, or the simulator window with its
// editors' menu opened, for the documentation's pictures
// (docs/experiment-form.png, docs/simulator-menu.png). Run from the
// repository root under a display, e.g. Xvfb, and grab the screen meanwhile.
// The dataset is copied first, so nothing can change it.
#include "db/DB.h"
#include "gui/experiment/ExperimentForm.h"
#include "gui/simulator/SimulatorWindow.h"
#include "records/Experiment.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/TypeCatalogue.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Vermalia;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] != QLatin1String("form") && args[1] != QLatin1String("menu"))) {
        std::fprintf(stderr, "usage: experiment_screenshots form|menu DATASET.dat [EXPERIMENT_ID] [SECONDS]\n");
        return 2;
    }
    // Keep the user's settings out of it: the windows open at their default size.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark-screenshot"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    const int experimentId = args.size() > 3 ? args[3].toInt() : 1;
    const int seconds = args.size() > 4 ? args[4].toInt() : 8;

    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copy.dat"));
    if (!scratch.isValid() || !QFile::copy(args[2], copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(args[2]));
        return 1;
    }
    auto* db = new DB;
    if (db->open(copy) != DB::Opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args[2]));
        delete db;
        return 1;
    }
    TypeCatalogue::reload(db);
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);

    if (args[1] == QLatin1String("form")) {
        int result = 0;
        {
            Experiment experiment(experimentId, db);
            ExperimentForm form(&experiment, db);
            // "first" as the fifth argument keeps the form's first size.
            if (args.size() <= 5 || args[5] != QLatin1String("first"))
                form.resize(1200, 800);
            form.show();
            result = app.exec();
        }
        delete db;
        return result;
    }

    // The window of model "8" (its picture is datasets/8.svg), the menu opened.
    auto* individual = new Individual(1, db);
    auto* search = new Search(1, db, false);
    int result = 0;
    {
        SimulatorWindow window(QStringLiteral("8"), individual, search, db);
        window.resize(1100, 800);
        window.show();
        QTimer::singleShot(1500, &window, [&window] {
            window.menuBar->setActiveAction(window.menuBar->actions().first());
        });
        result = app.exec();
    }
    delete individual;
    delete search;
    delete db;
    return result;
}
