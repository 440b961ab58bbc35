/*
 * Checks the JSON object that an Evaluation produces through tree().json(): its summary values,
 * one row per term, and the optional validation part. The tests start from the same small
 * hand-made evaluation, get a fresh copy of it from a helper, change what they need and read the
 * JSON back by key. No simulation runs, so the expected numbers follow directly from the values
 * set here.
 */
#include "session/Evaluation.h"

#include <QJsonArray>
#include <QtTest>

using namespace Vermalia;

namespace {

// Only the arguments matter to the checks; lastChange and steps get fixed values because the tests
// look for their keys, not their contents.
EvaluationTerm term(bool experiment, int index, const QString& name, double distance, double penalty)
{
    EvaluationTerm t;
    t.isExperiment = experiment;
    t.index = index;
    t.name = name;
    t.distance = distance;
    t.lastChange = 1e-5;
    t.penalty = penalty;
    t.steps = 40;
    return t;
}

// An experiment that is reproduced, a morphology that is not, and the
// do-nothing network's term for the first one only.
Evaluation twoTerms()
{
    Evaluation e;
    e.error = 0.25;
    // The quotes in the name are there to show that it reaches the JSON value unaltered.
    e.terms = {term(true, 3, QStringLiteral("cut \"head\""), 0.05, 0.0),
               term(false, 0, QStringLiteral("whole"), 0.4, 0.05)};
    // This entry agrees with the first term in list position, kind and index, but has an empty
    // name, so pairing the two cannot depend on the name.
    e.baseline = {term(true, 3, QString(), 0.5, 0.25)};
    e.seconds = 1.5;
    e.threads = 4;
    return e;
}

// QJsonObject returns its keys sorted, so expected lists must be alphabetical. A value that is not
// an object gives an empty list.
QStringList keysOf(const QJsonValue& value)
{
    return value.toObject().keys();
}

} // namespace

class TestEvaluation : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void termRowsCarryTheirVerdict();
    void validationOnlyWhenScored();
    void validationKeepsExperimentTermsOnly();
};

void TestEvaluation::summary_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("mode");
    QTest::newRow("exact evaluation says exact") << false << "exact";
    QTest::newRow("fast evaluation says fast") << true << "fast";
}

void TestEvaluation::summary()
{
    QFETCH(bool, fast);
    QFETCH(QString, mode);
    Evaluation e = twoTerms();
    e.fast = fast;
    const QJsonObject object = e.tree().json();
    // Comparing the whole key list makes an additional key fail too. The evaluation's own baseline
    // gets no key at this level; it shows up inside the term rows.
    QCOMPARE(object.keys(), (QStringList{QStringLiteral("error"), QStringLiteral("mode"), QStringLiteral("seconds"),
                                         QStringLiteral("terms"), QStringLiteral("threads")}));
    QCOMPARE(object.value(QStringLiteral("error")).toDouble(), 0.25);
    QCOMPARE(object.value(QStringLiteral("mode")).toString(), mode);
    QCOMPARE(object.value(QStringLiteral("seconds")).toDouble(), 1.5);
    QCOMPARE(object.value(QStringLiteral("threads")).toInt(), 4);
}

void TestEvaluation::termRowsCarryTheirVerdict()
{
    const QJsonArray terms = twoTerms().tree().json().value(QStringLiteral("terms")).toArray();
    QCOMPARE(terms.size(), 2);
    const QJsonObject first = terms.at(0).toObject();
    QCOMPARE(keysOf(first), (QStringList{QStringLiteral("baseline"), QStringLiteral("distance"), QStringLiteral("index"),
                                         QStringLiteral("kind"), QStringLiteral("lastStep"), QStringLiteral("name"),
                                         QStringLiteral("penalty"), QStringLiteral("reproduced"),
                                         QStringLiteral("steps")}));
    QCOMPARE(first.value(QStringLiteral("kind")).toString(), QStringLiteral("experiment"));
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("cut \"head\""));
    QCOMPARE(first.value(QStringLiteral("index")).toInt(), 3);
    // Distance 0.05 without penalty counts as reproduced, while 0.4 with penalty 0.05 below does
    // not. The exact limit between them is not tested here.
    QCOMPARE(first.value(QStringLiteral("reproduced")).toBool(), true);
    // The baseline is the do-nothing term's distance plus its penalty: 0.5 + 0.25 = 0.75.
    QCOMPARE(first.value(QStringLiteral("baseline")).toDouble(), 0.75);
    // No do-nothing term at that place: no baseline key.
    const QJsonObject second = terms.at(1).toObject();
    QCOMPARE(second.value(QStringLiteral("kind")).toString(), QStringLiteral("morphology"));
    QCOMPARE(second.value(QStringLiteral("reproduced")).toBool(), false);
    QVERIFY(!second.contains(QStringLiteral("baseline")));
    QVERIFY(!second.contains(QStringLiteral("term")));
}

void TestEvaluation::validationOnlyWhenScored()
{
    Evaluation e = twoTerms();
    QVERIFY(!e.tree().json().contains(QStringLiteral("validation")));
    // Even a default Score counts as scored: the key depends on whether a score was assigned, not
    // on its numbers.
    e.validation = ValidationSet::Score();
    QVERIFY(e.tree().json().contains(QStringLiteral("validation")));
}

void TestEvaluation::validationKeepsExperimentTermsOnly()
{
    ValidationSet::Score score;
    score.error = 0.5;
    score.reproduced = 1;
    score.experiments = 1;
    score.baselineError = 0.9;
    score.baselineReproduced = 0;
    score.terms = twoTerms().terms;
    score.terms.swapItemsAt(0, 1); // the morphology first, so the experiment's baseline is at index 1
    // The three possible baselines differ on purpose. Looking up the experiment by its place after
    // the morphology is dropped, 0, would give 1.0; using the evaluation's own baseline would give
    // 0.75; only its original place, 1, gives 0.125.
    score.baseline = {term(false, 0, QString(), 1.0, 0.0), term(true, 3, QString(), 0.125, 0.0)};
    Evaluation e = twoTerms();
    e.validation = score;
    const QJsonObject validation = e.tree().json().value(QStringLiteral("validation")).toObject();
    // The evaluation must embed exactly what ValidationSet::json makes of the same score, so a
    // change to one form has to reach the other.
    QCOMPARE(validation, ValidationSet::json(score));
    QCOMPARE(validation.keys(), (QStringList{QStringLiteral("baselineError"), QStringLiteral("baselineReproduced"),
                                             QStringLiteral("error"), QStringLiteral("experiments"),
                                             QStringLiteral("reproduced"), QStringLiteral("terms")}));
    const QJsonArray terms = validation.value(QStringLiteral("terms")).toArray();
    // Two terms went in and the morphology is left out, although the evaluation's own term list
    // keeps its morphologies.
    QCOMPARE(terms.size(), 1);
    QCOMPARE(terms.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("experiment"));
    QCOMPARE(terms.at(0).toObject().value(QStringLiteral("baseline")).toDouble(), 0.125);
}

QTEST_GUILESS_MAIN(TestEvaluation)
#include "tst_evaluation.moc"
