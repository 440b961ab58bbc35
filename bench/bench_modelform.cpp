// Time one key costs the GUI thread in the model form's text box on the
// model of a bundled dataset (default datasets/8.dat below the source root):
// the text is parsed and every view follows it; the graph's layout runs off
// the GUI thread once the keys pause, so it is not part of a key.

#include "db/DB.h"
#include "gui/model/ModelForm.h"
#include "model/Model.h"
#include "records/Individual.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vermalia;

namespace {

QString datasetModel()
{
    const QString path = qEnvironmentVariable("VERMALIA_BENCH_DATASET",
                                              QStringLiteral(VERMALIA_SOURCE_ROOT "/datasets/8.dat"));
    DB db;
    if (db.open(path) != DB::Opened)
        return QString();
    Individual individual(1, &db);
    return individual.model() ? individual.model()->toString() : QString();
}

void BM_ModelFormKey(benchmark::State& state)
{
    Model model;
    if (!model.fromString(datasetModel())) {
        state.SkipWithError("the dataset's model cannot be read");
        return;
    }
    ModelForm form(&model, {}, {}, nullptr, nullptr, false, QStringLiteral("Edit model"));
    // A key at the end of the last product's figures: a digit typed, then deleted.
    QTextCursor cursor = form.textEdit->textCursor();
    cursor.setPosition(form.textEdit->toPlainText().indexOf(QLatin1Char('*')));
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("1"));
        cursor.deletePreviousChar();
    }
    state.counters["keys"] = benchmark::Counter(double(state.iterations()) * 2.0);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ModelFormKey)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
