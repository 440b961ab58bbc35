// A small stored dataset for the command-line tests, made from the schema
// through the record classes: three morphologies, search 1 with four
// experiments (intact, cropped, joined, treated with a drug and an RNAi) and
// Individual 1. The fixture closes its DB before the commands open the file.
#pragma once

#include "db/DB.h"
#include "model/Model.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/Individual.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Organ.h"
#include "records/Morphology.h"
#include "records/RNAi.h"
#include "records/Region.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"
#include "tools/cli/Cli.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTextStream>

#include <chrono>
#include <functional>
#include <memory>
#include <unistd.h>

namespace Vermalia {
namespace test {

// Head, trunk and tail settle on their own morphology fields; product 3
// decays; product 4 (the drug's target) diffuses and follows the head.
inline QString settlingModelText()
{
    return QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0|4 0.5 0.2 0.5 0.1"
                          "*0 0 0.5 8 0|1 1 0.5 8 0|2 2 0.5 8 0|0 4 0.3 2 1)");
}

// Nothing is produced or decays: every step changes nothing.
inline QString stillModelText()
{
    return QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)");
}

struct CliPhases
{
    int frozen = 5;
    int preMan = 40;
    int postMan = 40;
    int finalGrowth = 10;
};

class CliFixture
{
public:
    // Builds the dataset at path; false when a step failed.
    static bool build(const QString& path, const QString& modelText = settlingModelText(),
                      const CliPhases& phases = CliPhases())
    {
        if (!createScratchDataset(path, true))
            return false;
        DB db;
        if (db.open(path) != DB::Opened)
            return false;
        TypeCatalogue::reload(&db);
        const int wildType = storeColumn(db, QStringLiteral("Wild type"));
        const int head = storeBlob(db, 0, QStringLiteral("Head piece"));
        const int tail = storeBlob(db, 2, QStringLiteral("Tail piece"));
        if (wildType != 1 || !head || !tail)
            return false;

        auto* model = new Model;
        model->fromString(modelText);
        Individual individual(model);
        if (individual.submit(&db) != 1)
            return false;

        Search search;
        search.setName(QStringLiteral("Test search"));
        SimParams* params = search.simParams();
        params->name = QStringLiteral("small");
        params->dimX = 30;
        params->dimY = 40;
        params->dt = 0.1;
        params->dx = 1;
        params->numMorphogens = 3;
        params->numSims = 1;
        params->frozenNumSteps = phases.frozen;
        params->preManNumSteps = phases.preMan;
        params->postManNumSteps = phases.postMan;
        params->finalGrowthNumSteps = phases.finalGrowth;

        search.addExperiment(experiment(db, QStringLiteral("Intact"), whole(db, wildType), wildType));
        Manipulation* cropped = whole(db, wildType);
        cropped->setName(QStringLiteral("Head crop"));
        CropAction* crop = cropped->insertCropAfter(cropped->root());
        for (const QPointF& point : {QPointF(-200, 0), QPointF(200, 0), QPointF(200, 400), QPointF(-200, 400)})
            crop->insertAreaPoint(point);
        search.addExperiment(experiment(db, QStringLiteral("Cropped"), cropped, head));
        Manipulation* joined = whole(db, head);
        joined->setName(QStringLiteral("Graft"));
        JoinAction* join = joined->insertJoinAfter(joined->root(), new Morphology(tail, &db));
        join->setVect(QPointF(0, -120));
        search.addExperiment(experiment(db, QStringLiteral("Joined"), joined, wildType));
        Experiment* treated = experiment(db, QStringLiteral("Treated"), whole(db, wildType), wildType);
        auto* drug = new Drug;
        drug->setName(QStringLiteral("Octanol"));
        treated->addDrug(drug)->setEndTime(3);
        auto* rnai = new RNAi;
        rnai->setName(QStringLiteral("B-catenin"));
        treated->addRNAi(rnai);
        search.addExperiment(treated);
        return search.submit(&db) == 1;
    }

    // Adds search 2 to the dataset at path, naming the stored experiments
    // experimentIds (in that order) as its validation experiments.
    static bool addValidationSearch(const QString& path, const QList<int>& experimentIds)
    {
        DB db;
        if (db.open(path) != DB::Opened)
            return false;
        TypeCatalogue::reload(&db);
        Search search;
        search.setName(QStringLiteral("Validation"));
        Search first(1, &db, false);
        search.setSimParams(new SimParams(*first.simParams(), false));
        for (int id : experimentIds)
            search.addExperiment(new Experiment(id, &db));
        return search.submit(&db) == 2;
    }

    // Runs sql statements on the file with foreign keys off (to damage it).
    static bool damage(const QString& path, const QStringList& statements)
    {
        DB db;
        if (db.open(path, true) != DB::Opened)
            return false;
        bool ok = true;
        for (const QString& statement : statements) {
            std::unique_ptr<QSqlQuery> query(db.exec(statement));
            ok = query && !query->lastError().isValid() && ok;
        }
        return ok;
    }

    // A fresh copy of source at path, damaged by statements (see damage).
    static bool damagedCopy(const QString& source, const QString& path, const QStringList& statements)
    {
        QFile::remove(path);
        return QFile::copy(source, path) && damage(path, statements);
    }

    static QByteArray fileHash(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

private:
    static int storeColumn(DB& db, const QString& name)
    {
        const QList<RegionType*>& types = TypeCatalogue::instance()->regionTypes();
        Morphology morphology;
        morphology.setName(name);
        Region* head = morphology.addRegion(types.at(0));
        Region* trunk = morphology.addRegion(types.at(1));
        Region* tail = morphology.addRegion(types.at(2));
        morphology.addLink(head, trunk, 120, 4.71238898038469, 0.5);
        morphology.addLink(trunk, tail, 120, 4.71238898038469, 0.5);
        const TypeCatalogue* catalogue = TypeCatalogue::instance();
        head->addSpotOrgan(catalogue->spotOrganTypes().at(0), QPointF(20, 20), 0);
        trunk->addLineOrgan(catalogue->lineOrganTypes().at(0), QPointF(30, 0), QPointF(0, 50), QPointF(0, -50));
        return morphology.submit(&db);
    }

    static int storeBlob(DB& db, int kind, const QString& name)
    {
        Morphology morphology;
        morphology.setName(name);
        morphology.addRegion(TypeCatalogue::instance()->regionTypes().at(kind));
        return morphology.submit(&db);
    }

    static Manipulation* whole(DB& db, int morphologyId)
    {
        auto* manipulation = new Manipulation(nullptr);
        manipulation->setName(QStringLiteral("Whole"));
        static_cast<MorphologyAction*>(manipulation->root())->setMorphology(new Morphology(morphologyId, &db));
        return manipulation;
    }

    static Experiment* experiment(DB& db, const QString& name, Manipulation* manipulation, int target)
    {
        auto* result = new Experiment;
        result->setName(name);
        result->setManipulation(manipulation);
        ResultSet* set = result->addResultSet();
        set->setNum(1);
        set->setRegenPeriod(14);
        set->addResultantMorphology(new Morphology(target, &db))->setFrequency(1.0);
        return result;
    }
};

// The seed and file count of a randomised run over damaged files: the seed
// from VERMALIA_TEST_SEED (else the clock), printed for a replay; the count
// from VERMALIA_MUTATIONS (else defaultFiles).
struct MutationRun
{
    unsigned seed = 0;
    int files = 0;
};

inline MutationRun mutationRun(int defaultFiles)
{
    bool given = false;
    MutationRun run;
    run.seed = qEnvironmentVariableIsSet("VERMALIA_TEST_SEED")
        ? unsigned(qEnvironmentVariableIntValue("VERMALIA_TEST_SEED", &given))
        : unsigned(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff);
    run.files = qEnvironmentVariableIsSet("VERMALIA_MUTATIONS") ? qEnvironmentVariableIntValue("VERMALIA_MUTATIONS")
                                                                : defaultFiles;
    qInfo("seed %u (replay with VERMALIA_TEST_SEED=%u)", run.seed, run.seed);
    return run;
}

// Overwrites one to maxRuns runs of random bytes anywhere past the SQLite
// header of path; what was done, for the failure message. pick(n) draws
// from 0 to n - 1.
inline QStringList damageBytes(const QString& path, int maxRuns, const std::function<int(int)>& pick)
{
    QStringList done;
    QFile bytes(path);
    if (!bytes.open(QIODevice::ReadWrite))
        return {QStringLiteral("cannot open ") + path};
    const int size = int(bytes.size());
    for (int run = 1 + pick(maxRuns); run > 0; --run) {
        const int at = 100 + pick(size - 164);
        QByteArray junk(1 + pick(64), '\0');
        for (char& c : junk)
            c = char(pick(256));
        bytes.seek(at);
        bytes.write(junk);
        done.append(QStringLiteral("bytes at %1").arg(at));
    }
    return done;
}

// Runs one command line in-process; its exit status, stdout and stderr.
struct CliOutcome
{
    int status = -1;
    QString out;
    QString err;
};

// The environment for the programs a test starts under mpirun.
inline QProcessEnvironment mpirunEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Open MPI keeps buffers until its processes end, in plugins it has unloaded
    // by then, so no suppression can name them: the ranks skip the leak check.
    // The in-process tests check the same code for leaks.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0"));
    if (geteuid() == 0) {
        environment.insert(QStringLiteral("OMPI_ALLOW_RUN_AS_ROOT"), QStringLiteral("1"));
        environment.insert(QStringLiteral("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM"), QStringLiteral("1"));
    }
    return environment;
}

// What a run under mpirun ended with; finished is false when it was still
// running at the time limit (and was then killed).
struct MpirunOutcome
{
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// Runs commands under mpirun, one process each (the launcher's "A : B"
// form, so that the ranks can be given different files), for at most
// timeoutMs.
inline MpirunOutcome runMpirun(const QString& mpirun, const QList<QStringList>& commands, int timeoutMs)
{
    QStringList arguments = {QStringLiteral("--oversubscribe")};
    for (const QStringList& command : commands) {
        if (arguments.size() > 1)
            arguments << QStringLiteral(":");
        arguments << QStringLiteral("-np") << QStringLiteral("1") << command;
    }
    QProcess process;
    process.setProcessEnvironment(mpirunEnvironment());
    process.start(mpirun, arguments);
    MpirunOutcome outcome;
    outcome.finished = process.waitForFinished(timeoutMs);
    if (!outcome.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Runs command (the program first) alone and under "mpirun --oversubscribe
// -np 2" with mpirunEnvironment(); their standard outputs, or false with the
// failing run's standard error in error.
inline bool runAloneAndUnderMpirun(const QString& mpirun, const QStringList& command, QByteArray* alone,
                                   QByteArray* spread, QString* error)
{
    const QProcessEnvironment environment = mpirunEnvironment();
    const auto runOne = [&](const QString& program, const QStringList& arguments, QByteArray* output) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            *error = QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        *output = process.readAllStandardOutput();
        return true;
    };
    return runOne(command.first(), command.mid(1), alone)
           && runOne(mpirun, QStringList{QStringLiteral("--oversubscribe"), QStringLiteral("-np"), QStringLiteral("2")} + command,
                     spread);
}

inline CliOutcome runCli(const QStringList& arguments, bool progress = false)
{
    CliOutcome outcome;
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    outcome.status = Cli(out, err, progress).run(arguments);
    out.flush();
    err.flush();
    return outcome;
}

} // namespace test
} // namespace Vermalia
