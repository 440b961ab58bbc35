// Shows one of the morphology windows for the documentation pictures and
// keeps it on screen for a few seconds, so that a screen grab (for example
// `import -window root` on an Xvfb display) can take it. Not a test.
//
//   morphology_screenshots form [DATASET.dat] [SECONDS]
//       the morphology form on the dataset's default morphology (the built-in
//       wild type without a dataset)
//   morphology_screenshots score DATASET.dat [SECONDS]
//       the score form after simulating the experiment "Decapitation" with
//       search 1 and individual 1 of the dataset
#include "db/DB.h"
#include "gui/morphology/MorphologyForm.h"
#include "gui/morphology/ScoreForm.h"
#include "model/Model.h"
#include "records/Experiment.h"
#include "records/Individual.h"
#include "records/Morphology.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"
#include "sim/Simulator.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Vermalia;

namespace {

int experimentId(DB& db, const QString& name)
{
    std::unique_ptr<QSqlQuery> q(db.selectAll(QStringLiteral("Experiment")));
    while (q && q->next())
        if (q->value(QStringLiteral("Name")).toString() == name)
            return q->value(0).toInt();
    return 0;
}

// The phases of an experiment run, each ending early once a step changes
// the worms by less than the convergence threshold.
void runPhases(Simulator& simulator, const SimParams& params)
{
    const int phases[4] = {params.frozenNumSteps, params.preManNumSteps, params.postManNumSteps,
                           params.finalGrowthNumSteps};
    for (int phase = 0; phase < 4; ++phase) {
        for (int step = 0; step < phases[phase]; ++step)
            if (simulator.step() < Simulator::threshold)
                break;
        if (phase == 1)
            simulator.manipulate();
    }
}

int keepShown(QApplication& app, QWidget& window, int seconds)
{
    window.show();
    window.raise();
    window.activateWindow();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || (args[1] != QLatin1String("form") && args[1] != QLatin1String("score"))) {
        std::fprintf(stderr, "usage: morphology_screenshots form|score [DATASET.dat] [SECONDS]\n");
        return 2;
    }
    // Keep the user's settings out of it: the windows open at their default size.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark-screenshot"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));

    const QString mode = args[1];
    const QString datasetPath = args.size() > 2 ? args[2] : QString();
    const int seconds = args.size() > 3 ? args[3].toInt() : 8;

    DB db;
    if (!datasetPath.isEmpty()) {
        if (db.open(datasetPath) != DB::Opened) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(datasetPath));
            return 1;
        }
        TypeCatalogue::reload(&db);
    }

    if (mode == QLatin1String("form")) {
        std::unique_ptr<Morphology> morphology(datasetPath.isEmpty()
                                                   ? TypeCatalogue::instance()->buildDefaultMorphology()
                                                   : TypeCatalogue::instance()->defaultMorphology(&db));
        MorphologyForm form(morphology.get(), datasetPath.isEmpty() ? nullptr : &db);
        form.resize(1100, 700);
        form.allParametersAction->setChecked(true);
        return keepShown(app, form, seconds);
    }

    if (datasetPath.isEmpty()) {
        std::fprintf(stderr, "score needs a dataset\n");
        return 2;
    }
    const int id = experimentId(db, QStringLiteral("Decapitation"));
    if (id == 0) {
        std::fprintf(stderr, "no experiment \"Decapitation\"\n");
        return 1;
    }
    Search search(1, &db, false);
    Individual individual(1, &db);
    Experiment experiment(id, &db);
    if (!search.simParams() || !individual.model()) {
        std::fprintf(stderr, "no search 1 or individual 1\n");
        return 1;
    }
    Simulator simulator(&experiment, search);
    if (!simulator.loadModel(*individual.model()).ok) {
        std::fprintf(stderr, "the model does not compile\n");
        return 1;
    }
    runPhases(simulator, *search.simParams());
    Morphology* wet = ScoreForm::wetResultOf(&experiment);
    if (!wet || !simulator.displayedWorm()) {
        std::fprintf(stderr, "nothing to score\n");
        return 1;
    }
    ScoreForm form(*simulator.displayedWorm(), wet);
    form.resize(1100, 620);
    form.move(40, 40);
    std::printf("%s\n", qPrintable(form.distanceLabel->text()));
    std::fflush(stdout);
    return keepShown(app, form, seconds);
}
