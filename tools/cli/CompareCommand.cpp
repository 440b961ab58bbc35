// vermalia-cli compare: the models of several datasets, experiment by
// experiment.

#include "api/OutputFormats.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "sim/Evaluator.h"
#include "sim/SearchSimulator.h"
#include "sim/Sensitivity.h"
#include "sim/TermRows.h"
#include "session/CliDataset.h"
#include "session/Comparison.h"
#include "tools/cli/JointRobustness.h"
#include "tools/cli/ResearchCommands.h"
#include "session/ValidationSet.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <limits>

namespace Vermalia {

namespace {

// Shows a count of reproduced validation experiments over their total, such as "3/4". The caller
// passes either the model's count or that of the network that does nothing. A file without
// validation experiments gives "-", so the count is not read as zero of zero.
QString validationCell(const ModelColumn& column, int value)
{
    return column.hasValidation ? QStringLiteral("%1/%2").arg(value).arg(column.validation.experiments)
                                : QStringLiteral("-");
}

// The part goes first and the whole second, so 5 used links of 9 read "5/9". The same form serves
// the structure cells of the Markdown table and the reproduced row of the plain table.
QString usedOfAll(int used, int all)
{
    return QStringLiteral("%1/%2").arg(used).arg(all);
}

// A model's cell of an experiment: its term with 6 significant digits and
// "yes" or "no" for reproduced, or "-" when the model has no such term.
OutputValue termCell(const EvaluationTerm* term)
{
    if (!term)
        return OutputValue::word(QStringLiteral("-"));
    // Both parts are joined into one value so that they fill a single column of the tab-separated
    // table, as in "0.05 yes".
    return OutputValue::word(OutputValue::number(term->value(), 6).text() + QLatin1Char(' ')
                             + OutputValue::flag(term->isReproduced()).text());
}

} // namespace

namespace {

// Works in two phases. The loop over the files evaluates each model and reduces it to a
// ModelColumn; then one of three writers (Markdown, JSON or tab-separated) prints from the columns
// alone. Nothing goes to io.out before every file has succeeded, so a failure or an interruption
// at the last file leaves no partial table behind. The literal results 2 and 130 are Cli's Failure
// and Interrupted.
int compareCommand(const ParsedCommand& arguments, CommandIO& io)
{
    // Tested before a dataset is opened, so a contradictory command line costs no evaluation.
    if (arguments.has(QStringLiteral("--json")) && arguments.has(QStringLiteral("--markdown")))
        return io.fail(QStringLiteral("Give either --json or --markdown, not both."));
    int threads = 1;
    if (!threadsOption(arguments, io, &threads))
        return 2;
    // The option accepts 1 to 10000, so 0 can only mean that it was not given; every later "draws
    // > 0" relies on that.
    int draws = 0;
    double sigma = 0.05;
    if (!wholeOption(arguments, io, QStringLiteral("--robustness"), 1, 10000, &draws) || !sigmaOption(arguments, io, &sigma))
        return 2;

    // One entry per file in the order of the command line, which is also the order of the printed
    // columns or rows. The entries outlive the datasets they came from.
    QList<ModelColumn> columns;
    // One dataset is open at a time: opening one reloads the type catalogue.
    for (const QString& file : arguments.files) {
        // Declared inside the loop so that it is destroyed before the next file is opened. The
        // model and the evaluator below depend on it, so whatever the output needs has to be in
        // column before the iteration ends.
        CliDataset dataset;
        QString error;
        if (!dataset.openToSimulate(file, &error))
            return io.fail(error);
        const Model* model = dataset.individual()->model();
        // Done before the simulation, and the message names the file because several are given.
        if (!model->checkInvariants(&error))
            return io.fail(QStringLiteral("Individual 1's model of \"%1\" cannot be simulated: %2").arg(file, error));
        ModelColumn column;
        column.file = file;
        // Drops the directory and the last suffix only: "runs/3A.new.dat" becomes "3A.new". Files
        // of the same name in different directories therefore share a heading; the JSON output
        // also gives the path.
        column.name = QFileInfo(file).completeBaseName();
        Evaluator evaluator(dataset.search());
        evaluator.setThreadCount(threads);
        evaluator.setCancelFlag(io.cancel);
        QList<EvaluationTerm> terms;
        SimNetwork::CompileResult compiled;
        double sum = 0.0;
        // The first function does the evaluation and the second builds the progress text from the
        // evaluator's counters. Both capture by reference, so the results must be declared outside
        // the call. The infinite bound is one that no finite sum can exceed: the table wants the
        // full list of terms.
        io.runWithProgress(
            [&]() { sum = evaluator.calcError(*model, std::numeric_limits<double>::infinity(), &terms, &compiled); },
            [&]() {
                return QStringLiteral("compare: %1, %2 of %3 terms")
                    .arg(column.name)
                    .arg(evaluator.simulator()->itemsDone())
                    .arg(evaluator.termCount());
            });
        // Comes before the results are looked at, since an interrupted evaluation may have left
        // the sum and the terms incomplete.
        if (io.cancelled())
            return 130;
        // A model that does not compile is reported through this result and not through the sum,
        // so it must be tested before the sum is used.
        if (!compiled.ok)
            return io.fail(QStringLiteral("Individual 1's model of \"%1\" cannot be simulated: %2").arg(file, compiled.message));
        Sensitivity::summarise(sum, terms, &column.error, &column.reproduced);
        for (const EvaluationTerm& term : terms) {
            // Terms that are not experiments get no row of their own. Of several experiments with
            // one name the first is kept, because rows are matched by name.
            if (!term.isExperiment || column.terms.contains(term.name))
                continue;
            // The list keeps the order of evaluation and the hash finds a term by name. They are
            // filled together, so each name in the list has its term in the hash; the lookups
            // below rely on it.
            column.experiments.append(term.name);
            column.terms.insert(term.name, term);
        }
        // Only the Markdown table shows this baseline, so the other formats skip a second
        // evaluation. It runs on each file's own experiments with the same evaluator, and so with
        // the same threads and cancel flag.
        if (arguments.has(QStringLiteral("--markdown"))) {
            Model doNothing;
            doNothing.fromString(Evaluator::doNothingModelText());
            QList<EvaluationTerm> baseline;
            const double baselineSum =
                evaluator.calcError(doNothing, std::numeric_limits<double>::infinity(), &baseline);
            // The second evaluation can be interrupted as well, and its counts would then be
            // unusable.
            if (io.cancelled())
                return 130;
            Sensitivity::summarise(baselineSum, baseline, &column.baselineError, &column.baselineReproduced);
            QHash<QString, bool> baselineReproduces;
            for (const EvaluationTerm& term : baseline) {
                if (term.isExperiment)
                    baselineReproduces.insert(term.name, term.isReproduced());
            }
            // Counts experiment by experiment instead of subtracting totals. If the model
            // reproduces A, B and C and the baseline C and D, the result is 2 (A and B), while the
            // difference of the totals would be 1.
            for (const QString& name : column.experiments) {
                if (column.terms[name].isReproduced() && !baselineReproduces.value(name, false))
                    ++column.reproducedBeyondBaseline;
            }
        }
        // A null result is taken as a file without validation experiments: hasValidation then
        // stays unset and the output shows "-" or leaves the part out.
        if (const std::unique_ptr<Search> validation = ValidationSet::load(dataset.db())) {
            QString why;
            io.showProgress(QStringLiteral("compare: %1, validation experiments").arg(column.name));
            if (!ValidationSet::score(validation.get(), *model, threads, false, io.cancel, &column.validation, &why)) {
                // A false result with no message means that the run was cancelled; with a message
                // it is a failure. The robustness run below is read the same way.
                if (why.isEmpty())
                    return 130;
                return io.fail(QStringLiteral("Individual 1's model of \"%1\" cannot be simulated: %2").arg(file, why));
            }
            // Set only after the scoring succeeded, so a set flag means that column.validation is
            // filled in.
            column.hasValidation = true;
        }
        if (draws > 0) {
            // The seed is fixed at 1, so repeated runs use the same seed and the models compared
            // here share it too.
            JointRobustness robustness(dataset.search(), *model, sigma, draws, 1, threads);
            robustness.setCancelFlag(io.cancel);
            robustness.setWeakestCount(0);
            QString why;
            io.showProgress(QStringLiteral("compare: %1, joint robustness").arg(column.name));
            if (!robustness.run(&why)) {
                if (why.isEmpty())
                    return 130;
                return io.fail(QStringLiteral("Individual 1's model of \"%1\" cannot be simulated: %2").arg(file, why));
            }
            column.meanKept = robustness.meanKept();
        }
        // Made while the dataset is still open. The column keeps finished text such as "5/9", not
        // the lists behind it.
        column.products = usedOfAll(model->usedProducts(anchorProductCount).size(), model->products.size());
        column.links = usedOfAll(model->linksWithin(anchorProductCount).size(), model->links.size());
        column.complexity = usedOfAll(model->complexityWithin(anchorProductCount), model->complexity());
        columns.append(column);
    }

    // Collects the names of all columns in the order they are first met: A, B in one file and B, C
    // in the next give the rows A, B, C. Comparing each list with the first is enough to learn
    // whether they are all equal.
    QStringList experiments;
    bool same = true;
    for (const ModelColumn& column : columns) {
        same = same && column.experiments == columns.first().experiments;
        for (const QString& name : column.experiments) {
            if (!experiments.contains(name))
                experiments.append(name);
        }
    }

    if (arguments.has(QStringLiteral("--markdown"))) {
        // Needs at least one column. The minimum of two files in the command's specification
        // provides it, as each file either adds a column or ends the command.
        const ModelColumn& first = columns.first();
        // One file with validation experiments is enough to add the two columns for every row.
        // This condition and "draws > 0" are repeated for the header, the separator, the baseline
        // row and the model rows, and all four must agree: seven fixed columns, two for validation
        // and one for robustness make ten at most.
        const bool validation = std::any_of(columns.begin(), columns.end(),
                                            [](const ModelColumn& column) { return column.hasValidation; });
        io.out << "| Model | Products (used/all) | Links (used/all) | Complexity (used/all) | Error | Reproduced "
                  "experiments | Reproduced beyond baseline |";
        if (validation)
            io.out << " Validation error | Validation reproduced |";
        if (draws > 0)
            io.out << " Kept under joint " << QString::number(100.0 * sigma) << " % noise (mean of " << draws
                   << " draws) |";
        io.out << "\n|---|---|---|---|---|---|---|" << (validation ? "---|---|" : "") << (draws > 0 ? "---|" : "")
               << '\n';
        const int firstCount = int(first.experiments.size());
        // Describes the network that does nothing on the first file's experiments only; the
        // baselines of the other files enter just their own "beyond baseline" counts. That count
        // is 0 here by definition.
        io.out << "| baseline (does nothing) | -/" << anchorProductCount << " | -/0 | -/" << anchorProductCount << " | "
               << QString::number(first.baselineError, 'g', 6) << " | " << first.baselineReproduced << '/' << firstCount
               << " | 0/" << firstCount << " |";
        // Also taken from the first file, so both cells read "-" when only a later file has
        // validation experiments.
        if (validation)
            io.out << ' '
                   << (first.hasValidation ? QString::number(first.validation.baselineError, 'g', 6) : QStringLiteral("-"))
                   << " | " << validationCell(first, first.validation.baselineReproduced) << " |";
        // The noise draws are run for the models alone, so the baseline has no value here.
        if (draws > 0)
            io.out << " - |";
        io.out << '\n';
        for (const ModelColumn& column : columns) {
            // The name comes from a file name, which may hold characters such as "|" that have a
            // meaning in a Markdown table.
            io.out << "| " << Markdown::cell(column.name) << " | " << column.products << " | " << column.links << " | "
                   << column.complexity << " | " << QString::number(column.error, 'g', 6) << " | " << column.reproduced
                   << '/' << column.experiments.size() << " | " << column.reproducedBeyondBaseline << '/'
                   << column.experiments.size() << " |";
            if (validation)
                io.out << ' '
                       << (column.hasValidation ? QString::number(column.validation.error, 'g', 6) : QStringLiteral("-"))
                       << " | " << validationCell(column, column.validation.reproduced) << " |";
            // Measured against the experiments the model reproduces without noise, not against all
            // of them: a mean of 7.25 for a model that reproduces 9 prints "7.25/9".
            if (draws > 0)
                io.out << ' ' << QString::number(column.meanKept, 'f', 2) << '/' << column.reproduced << " |";
            io.out << '\n';
        }
        // The leading line feed leaves an empty line, without which Markdown would read the
        // sentence as another table row.
        if (!same)
            io.out << "\nThe models were evaluated on different experiments.\n";
    } else if (arguments.has(QStringLiteral("--json"))) {
        // The order of this array matters: the "terms" array of each experiment below has one
        // entry per model at the same index.
        QJsonArray models;
        for (const ModelColumn& column : columns) {
            QJsonObject object;
            object.insert(QStringLiteral("name"), column.name);
            object.insert(QStringLiteral("file"), column.file);
            object.insert(QStringLiteral("error"), column.error);
            object.insert(QStringLiteral("reproduced"), column.reproduced);
            object.insert(QStringLiteral("experiments"), column.experiments.size());
            // Without validation experiments the key is absent rather than null.
            if (column.hasValidation)
                object.insert(QStringLiteral("validation"), ValidationSet::json(column.validation));
            models.append(object);
        }
        const OutputColumns cellKeys = columnsOf({QStringLiteral("term"), QStringLiteral("reproduced")});
        QJsonArray rows;
        for (const QString& name : experiments) {
            QJsonArray terms;
            for (const ModelColumn& column : columns) {
                // A null holds the place of a missing term, so with three models and the second
                // lacking the experiment the array is term, null, term. Without this test the
                // lookup would yield a default term that looks like a real result.
                if (!column.terms.contains(name)) {
                    terms.append(QJsonValue());
                    continue;
                }
                terms.append(Json::object(TermRows::row(column.terms[name]), cellKeys));
            }
            QJsonObject row;
            row.insert(QStringLiteral("name"), name);
            row.insert(QStringLiteral("terms"), terms);
            rows.append(row);
        }
        QJsonObject object;
        object.insert(QStringLiteral("sameExperiments"), same);
        object.insert(QStringLiteral("models"), models);
        object.insert(QStringLiteral("experiments"), rows);
        io.out << Json::line(object);
    } else {
        if (!same)
            io.out << "The models were evaluated on different experiments; a missing term reads \"-\".\n";
        // Fixed words go in as word() and names taken from files as name(), here and in the rows
        // below.
        QList<OutputValue> header{OutputValue::word(QStringLiteral("experiment"))};
        for (const ModelColumn& column : columns)
            header.append(OutputValue::name(column.name));
        io.out << Tsv::line(header);
        for (const QString& name : experiments) {
            QList<OutputValue> cells{OutputValue::name(name)};
            for (const ModelColumn& column : columns) {
                // A lookup that does not create a default term, so a missing experiment reaches
                // termCell() as null and prints "-".
                const auto found = column.terms.constFind(name);
                cells.append(termCell(found == column.terms.constEnd() ? nullptr : &*found));
            }
            io.out << Tsv::line(cells);
        }
        // The summary rows have one cell per model like the rows above. Each reproduced count is
        // set against its own model's experiments, so the totals may differ between columns when
        // the sets do.
        QList<OutputValue> errors{OutputValue::word(QStringLiteral("error"))};
        QList<OutputValue> reproduced{OutputValue::word(QStringLiteral("reproduced"))};
        for (const ModelColumn& column : columns) {
            errors.append(OutputValue::number(column.error));
            reproduced.append(OutputValue::word(usedOfAll(column.reproduced, int(column.experiments.size()))));
        }
        io.out << Tsv::line(errors) << Tsv::line(reproduced);
        if (std::any_of(columns.begin(), columns.end(), [](const ModelColumn& column) { return column.hasValidation; })) {
            // The validation experiments below, matched by row: every
            // bundled file holds the same ones.
            QStringList names;
            // Gathers the names over all columns in the order first met, so a file without
            // validation experiments, even the first, does not hide those of the others.
            for (const ModelColumn& column : columns) {
                for (const EvaluationTerm& term : column.validation.terms) {
                    if (term.isExperiment && !names.contains(term.name))
                        names.append(term.name);
                }
            }
            for (const QString& name : names) {
                // The prefix tells the row from one above whose experiment has the same name.
                QList<OutputValue> cells{OutputValue::name(QStringLiteral("validation: ") + name)};
                for (const ModelColumn& column : columns) {
                    // These terms are kept as a list, so they are searched one by one. The
                    // isExperiment test repeats the one used to gather the names, so that another
                    // kind of term with the same name is not picked.
                    const auto found = std::find_if(column.validation.terms.begin(), column.validation.terms.end(),
                                                    [&](const EvaluationTerm& term) {
                                                        return term.isExperiment && term.name == name;
                                                    });
                    cells.append(termCell(found == column.validation.terms.end() ? nullptr : &*found));
                }
                io.out << Tsv::line(cells);
            }
            // Every column adds a cell to all three rows, with "-" for a file without validation
            // experiments, so the cells stay under the right model.
            QList<OutputValue> validationErrors{OutputValue::word(QStringLiteral("validation error"))};
            QList<OutputValue> validationReproduced{OutputValue::word(QStringLiteral("validation reproduced"))};
            QList<OutputValue> baselineReproduced{OutputValue::word(QStringLiteral("validation baseline reproduced"))};
            for (const ModelColumn& column : columns) {
                validationErrors.append(column.hasValidation ? OutputValue::number(column.validation.error)
                                                             : OutputValue::word(QStringLiteral("-")));
                validationReproduced.append(OutputValue::word(validationCell(column, column.validation.reproduced)));
                baselineReproduced.append(
                    OutputValue::word(validationCell(column, column.validation.baselineReproduced)));
            }
            io.out << Tsv::line(validationErrors) << Tsv::line(validationReproduced) << Tsv::line(baselineReproduced);
        }
    }
    // The stream buffers its text and belongs to the caller, so the result is pushed out before
    // success is returned.
    io.out.flush();
    return 0;
}

} // namespace

// Ties the help text, the option list and the handler together. The handler is local to this
// source file, so other code reaches it through spec.run.
CommandSpec compareCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("compare");
    spec.summary = QStringList{QStringLiteral("the terms of several datasets' models side by side")};
    // Kept by hand beside the code: a change to the cell format or the row names above has to be
    // repeated here. The backslashes are doubled for C++, so the reader sees \\, \t, \n and \r.
    spec.text = QStringLiteral(
        "Usage: vermalia-cli compare FILE FILE... [--threads N] [--json | --markdown]\n"
        "                            [--robustness N [--sigma S]]\n"
        "\n"
        "Evaluates Individual 1's model of each dataset as the simulator's \"Error\"\n"
        "button does and prints one table of experiments by models: each cell the\n"
        "experiment's term (distance plus settling penalty) and \"yes\" when it is\n"
        "reproduced (term at most 0.1), then the error and the reproduced count of\n"
        "each model. Experiments are matched by name; when the datasets' experiment\n"
        "sets differ a line says so and a missing term reads \"-\". A model is named\n"
        "after its file (3A.dat is \"3A\"). When a file holds validation experiments\n"
        "(search 2, on which no search selects), their terms follow, each row\n"
        "named \"validation: \" and the experiment, then the validation error and\n"
        "the reproduced counts of the model and of the network that does nothing.\n"
        "The cells are tab-separated; a backslash, tab, line feed or carriage\n"
        "return of a name is written \\\\, \\t, \\n or \\r.\n"
        "\n");
    spec.optionColumn = 16;
    // The names must be spelled as the handler asks for them, and the default of --sigma stated
    // here must match the 0.05 that sigma starts with.
    spec.options = {
        {QStringLiteral("--threads"), QStringLiteral("N"),
         QStringLiteral("simulate independent terms on N threads, 1 to 64")},
        {QStringLiteral("--json"), QString(),
         QStringLiteral("one JSON object with \"sameExperiments\", \"models\" and\n"
                        "\"experiments\" instead; a model with validation experiments\n"
                        "holds \"validation\" (as \"evaluate --json\" does)")},
        {QStringLiteral("--markdown"), QString(),
         QStringLiteral("the README's model table instead: products, links and\n"
                        "complexity (used/all), error, reproduced experiments and\n"
                        "those the network that does nothing does not reproduce,\n"
                        "after a first row for that network on the first file, and\n"
                        "the validation error and reproduced validation experiments\n"
                        "when a file has them")},
        {QStringLiteral("--robustness"), QStringLiteral("N"),
         QStringLiteral("with --markdown: a column of the experiments kept, of\n"
                        "those the model reproduces, on average over N draws of\n"
                        "\"vermalia-cli robustness\" (seed 1; every parameter moved\n"
                        "together by a log-normal factor)")},
        {QStringLiteral("--sigma"), QStringLiteral("S"),
         QStringLiteral("the noise of --robustness (default 0.05)")},
    };
    // A comparison needs two models, and the Markdown writer reads the first column without
    // testing for an empty list. There is no practical upper limit.
    spec.minFiles = 2;
    spec.maxFiles = std::numeric_limits<int>::max();
    spec.run = &compareCommand;
    return spec;
}

} // namespace Vermalia
