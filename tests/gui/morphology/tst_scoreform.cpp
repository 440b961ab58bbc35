// The score form: the distance it states for a worm rasterised from a
// morphology, its settings, and the entry point of the simulator window.
#include "gui/morphology/MorphoGraphView.h"
#include "gui/morphology/MorphologyView.h"
#include "gui/morphology/ScoreForm.h"
#include "records/Experiment.h"
#include "records/Morphology.h"
#include "records/ResultSet.h"
#include "records/TypeCatalogue.h"
#include "sim/MorphologyDistance.h"
#include "sim/MorphologyTranslator.h"
#include "sim/Worm.h"
#include "tests/support/ModalDialogWatcher.h"

#include "SceneDrag.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Vermalia;

namespace {

// Grid and field count of the engine's morphology worms in the tests.
const int gridSize = 100;
const int morphogens = 6;

// Turns the raw pointer from the catalogue into an owning one, so the morphology is freed when the
// test that asked for it returns.
std::unique_ptr<Morphology> defaultMorphology()
{
    return std::unique_ptr<Morphology>(TypeCatalogue::instance()->buildDefaultMorphology());
}

} // namespace

class TestScoreForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void distanceOfOwnRasterisation();
    void extractedResultScoresZero();
    void layoutAndGraphs();
    void sizeAndPositionRestored();
    void escapeCloses_data();
    void escapeCloses();
    void scoreExperimentResult_data();
    void scoreExperimentResult();
};

void TestScoreForm::initTestCase()
{
    // Runs once, ahead of the first init(), so the clear() there already works on the scratch
    // store and not on the settings of whoever runs the tests.
    test::useScratchSettings();
}

void TestScoreForm::init()
{
    // Qt Test calls init() before each test function and each data row. The form keeps its size,
    // position and maximized state in QSettings, so without this the geometry saved by one test
    // would show up in the defaults that layoutAndGraphs() checks.
    QSettings().clear();
}

// Rebuilds the form's result from the same steps: extract a morphology from the worm, then measure
// its distance to the wet one. The expected number is computed here and not written down, so the
// test follows changes in the translator or the distance measure.
void TestScoreForm::distanceOfOwnRasterisation()
{
    std::unique_ptr<Morphology> wet = defaultMorphology();
    const Worm worm(gridSize, gridSize, morphogens, *wet);
    // Guards against a hollow pass: a worm without living cells would leave nothing meaningful to
    // extract and score.
    QVERIFY(worm.livingCellCount() > 0);
    std::unique_ptr<Morphology> extracted(MorphologyTranslator::wormToMorphology(worm));
    // The extracted morphology comes first and the wet one second; scoreExperimentResult() below
    // uses the same order for its expected value.
    const double expected = morphologyDistance(*extracted, *wet);

    ScoreForm form(worm, wet.get());
    QCOMPARE(form.distance(), expected);
    QCOMPARE(form.distanceLabel->text(), QStringLiteral("distance = %1").arg(expected, 0, 'f', 2));
    // The anchored pattern also rejects what the formatted comparison above would accept on both
    // sides, such as a minus sign, "nan" or "inf".
    QVERIFY(form.distanceLabel->text().contains(QRegularExpression(QStringLiteral("^distance = \\d+\\.\\d\\d$"))));
    // Below it, a word on the scale, which is not the status line's.
    QVERIFY(form.scaleLabel->isVisibleTo(&form));
    QVERIFY(form.scaleLabel->text().contains(QStringLiteral("0 means the same morphology")));
    QVERIFY(form.scaleLabel->text().contains(QStringLiteral("not the simulator's Dist")));
    QCOMPARE(form.simulatedMorphology->regions().size(), extracted->regions().size());
}

// The wet result is itself extracted from the worm, so the form's own extraction should match it
// exactly. That separates the score from rasterisation loss, which distanceOfOwnRasterisation()
// leaves in by comparing with the source morphology.
void TestScoreForm::extractedResultScoresZero()
{
    std::unique_ptr<Morphology> source = defaultMorphology();
    const Worm worm(gridSize, gridSize, morphogens, *source);
    std::unique_ptr<Morphology> wet(MorphologyTranslator::wormToMorphology(worm));
    ScoreForm form(worm, wet.get());
    QCOMPARE(form.distanceLabel->text(), QStringLiteral("distance = 0.00"));
}

void TestScoreForm::layoutAndGraphs()
{
    std::unique_ptr<Morphology> wet = defaultMorphology();
    const Worm worm(gridSize, gridSize, morphogens, *wet);
    ScoreForm form(worm, wet.get());
    QCOMPARE(form.windowTitle(), QStringLiteral("Results score"));
    // Size and position are the defaults for a form that finds no saved geometry, which holds here
    // because init() has emptied the settings.
    QCOMPARE(form.size(), QSize(800, 700));
    QCOMPARE(form.pos(), QPoint(200, 200));
    QCOMPARE(form.distanceLabel->font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.distanceLabel->font().pointSize(), 12);
    QCOMPARE(form.distanceLabel->font().weight(), 75);
    for (MorphoGraphView* graph : {form.simulatedGraph, form.wetGraph}) {
        QVERIFY(graph->autoFit());
        QVERIFY(graph->showsAllParameters());
    }
    // These are pointer comparisons: the views must show the caller's wet object and the form's
    // own simulated one, not equal copies. The wet morphology therefore has to outlive the form,
    // which it does by being declared first.
    QCOMPARE(form.wetGraph->morphology(), wet.get());
    QCOMPARE(form.wetDrawing->morphology(), wet.get());
    QCOMPARE(form.simulatedDrawing->morphology(), form.simulatedMorphology);
    QStringList labels;
    // The two headings are looked up by their text, through a recursive search over the labels
    // below the form.
    for (QLabel* label : form.findChildren<QLabel*>())
        labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("Result from in-silico experiment:")));
    QVERIFY(labels.contains(QStringLiteral("Result from wet experiment:")));
}

void TestScoreForm::sizeAndPositionRestored()
{
    std::unique_ptr<Morphology> wet = defaultMorphology();
    const Worm worm(gridSize, gridSize, morphogens, *wet);
    {
        // The inner block ends this form's life, so its geometry must have reached the settings by
        // the time the next form is built. None of the forms in this test is shown.
        ScoreForm form(worm, wet.get());
        form.resize(900, 640);
        form.move(123, 77);
    }
    {
        ScoreForm form(worm, wet.get());
        QCOMPARE(form.size(), QSize(900, 640));
        QCOMPARE(form.pos(), QPoint(123, 77));
        // Maximizing comes after the restored geometry has been checked, so the second form leaves
        // both a maximized flag and the earlier 900 x 640 to be found below.
        form.setWindowState(Qt::WindowMaximized);
    }
    QCOMPARE(QSettings().value(QStringLiteral("ScoreForm/maximized")).toBool(), true);
    // A maximized close leaves the last normal geometry.
    QCOMPARE(QSettings().value(QStringLiteral("ScoreForm/size")).toSize(), QSize(900, 640));
    ScoreForm form(worm, wet.get());
    QVERIFY(form.isMaximized());
}

void TestScoreForm::escapeCloses_data()
{
    // The column is an index into the list of views in escapeCloses(), because the widgets do not
    // exist yet when the rows are made.
    QTest::addColumn<int>("view");
    QTest::newRow("simulated graph focused") << 0;
    QTest::newRow("wet graph focused") << 1;
    QTest::newRow("simulated drawing focused") << 2;
}

void TestScoreForm::escapeCloses()
{
    QFETCH(int, view);
    std::unique_ptr<Morphology> wet = defaultMorphology();
    const Worm worm(gridSize, gridSize, morphogens, *wet);
    ScoreForm form(worm, wet.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* focused = QList<QWidget*>{form.simulatedGraph, form.wetGraph, form.simulatedDrawing}.at(view);
    focused->setFocus();
    // The spy has to be connected before the key is sent, since keyClick() delivers the event at
    // once and the signal would otherwise be missed.
    QSignalSpy rejected(&form, &QDialog::rejected);
    // The key goes to the focused view and not to the dialog, so the test passes only if the view
    // lets Escape through to the form.
    QTest::keyClick(focused, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!form.isVisible());
}

void TestScoreForm::scoreExperimentResult_data()
{
    QTest::addColumn<int>("resultSets");
    QTest::addColumn<bool>("withResultant");
    QTest::addColumn<bool>("withWorm");
    QTest::addColumn<QString>("title");
    // An empty title marks the row in which the form itself should open; the others name the
    // message box expected in its place. With no result set, withResultant has no effect, as the
    // loop that reads it does not run.
    QTest::newRow("no result set") << 0 << false << true << QStringLiteral("No wet-lab result");
    QTest::newRow("result set without resultant morphology") << 1 << false << true << QStringLiteral("No wet-lab result");
    QTest::newRow("no simulated worm") << 1 << true << false << QStringLiteral("No simulated worm");
    QTest::newRow("a result to score") << 1 << true << true << QString();
}

void TestScoreForm::scoreExperimentResult()
{
    QFETCH(int, resultSets);
    QFETCH(bool, withResultant);
    QFETCH(bool, withWorm);
    QFETCH(QString, title);
    Experiment experiment;
    for (int i = 0; i < resultSets; ++i) {
        ResultSet* set = experiment.addResultSet();
        if (withResultant)
            set->addResultantMorphology(TypeCatalogue::instance()->buildDefaultMorphology());
    }
    std::unique_ptr<Morphology> source = defaultMorphology();
    const Worm worm(gridSize, gridSize, morphogens, *source);

    QList<test::SeenMessageBox> boxes;
    QString formDistance;
    // The watcher must be in place before scoreExperimentResult() is called, because it is what
    // answers the dialogs opened during that call. It notes what each one shows before closing it.
    test::ModalDialogWatcher watcher([&](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            boxes.append({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
            box->done(QMessageBox::Ok);
        } else if (auto* form = qobject_cast<ScoreForm*>(dialog)) {
            formDistance = form->distanceLabel->text();
            form->reject();
        } else {
            // Closes a dialog of an unexpected kind too, so that it cannot leave the test waiting
            // for input.
            dialog->reject();
        }
    });
    ScoreForm::scoreExperimentResult(withWorm ? &worm : nullptr, &experiment, nullptr);

    if (title.isEmpty()) {
        QVERIFY(boxes.isEmpty());
        std::unique_ptr<Morphology> extracted(MorphologyTranslator::wormToMorphology(worm));
        // The wet side comes from wetResultOf(), so the expected distance is measured against the
        // morphology that the form picks out of the experiment.
        const double expected = morphologyDistance(*extracted, *ScoreForm::wetResultOf(&experiment));
        QCOMPARE(formDistance, QStringLiteral("distance = %1").arg(expected, 0, 'f', 2));
        QCOMPARE(watcher.handled(), 1);
        return;
    }
    // QCOMPARE returns from the function on a mismatch, so boxes[0] is read below only when there
    // is exactly one box.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, title);
    QCOMPARE(boxes[0].icon, QMessageBox::Information);
    QVERIFY(boxes[0].text.endsWith(QLatin1Char('.')));
    // Still empty only if no score form was seen, so the message replaced the form and did not
    // just precede it.
    QVERIFY(formDistance.isEmpty());
}

QTEST_MAIN(TestScoreForm)
#include "tst_scoreform.moc"
