/*
 * Scores a model and a do-nothing baseline against the terms of a search, and optionally of a
 * validation search, and turns the outcome into a folder holding a page, a CSV table, PNG pictures
 * and a network drawing. evaluate() fills the term lists, errors and piece images; write() then
 * draws the remaining pictures from worms still held by the evaluators' simulators, so it needs a
 * successful evaluate() first. The model and the baseline have separate evaluators, which keeps
 * the model's worms intact while the baseline runs. Page and pictures meet only through file
 * stems, so both sides must build the same names.
 */
#include "sim/PredictionReport.h"

#include "db/FileWriting.h"
#include "drawing/MorphologyDrawing.h"
#include "model/DotLayout.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "model/ModelMathML.h"
#include "model/ModelProd.h"
#include "records/Experiment.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "records/Search.h"
#include "sim/MorphologyTranslator.h"
#include "sim/SearchSimulator.h"
#include "sim/TermRows.h"
#include "sim/Worm.h"
#include "sim/WormImages.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vermalia {

namespace {

constexpr int imageSide = 270;     // longer side of a worm image in the page
constexpr int drawingHeight = 270; // height of a morphology drawing
// The section heading in html() spells this number out as a word, so change both together.
constexpr int sensitivityShown = 10;

// 17 significant digits are enough to read the same double back, so the errors on the page can be
// compared exactly with other runs.
QString number17(double value)
{
    return QString::number(value, 'g', 17);
}

// For table cells: 0.123456 becomes 0.1235, and 12345.6 becomes 1.235e+04 because its exponent
// reaches the precision.
QString shown(double value)
{
    return QString::number(value, 'g', 4);
}

// Every cell a square of whole pixels, no smoothing, so that cells stay cells.
QImage enlarged(const QImage& image)
{
    const int side = std::max(image.width(), image.height());
    // An image without pixels goes back as it is; the division below would otherwise be by zero.
    if (side <= 0)
        return image;
    // Whole division keeps cells square: a longer side of 40 cells gives factor 6 and 240 pixels,
    // not 270. A side above 270 would give 0, so the factor is raised to 1 and the image keeps its
    // size.
    const int factor = std::max(1, imageSide / side);
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

QImage cellImage(const Worm* worm, int dimX, int dimY)
{
    // A grid side of 0 or less gives a null image, which saveImage() later passes over without an
    // error.
    QImage image(std::max(0, dimX), std::max(0, dimY), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. In this format 0 is
    // transparent, and the page's grey image background shows wherever nothing is painted.
    image.fill(0);
    drawCellImage(worm, image);
    return enlarged(image);
}

QImage concentrationImage(const Worm* worm, int dimX, int dimY)
{
    // This format has no transparency, so the cleared background is black here, unlike in
    // cellImage().
    QImage image(std::max(0, dimX), std::max(0, dimY), QImage::Format_RGB32);
    image.fill(0);
    // Brightened no further than saturation, as the window shows it, so that
    // a large network's image is not plain white.
    drawConcentImage(worm, fittedConcentScale(worm, 1.0), image);
    return enlarged(image);
}

// The morphology as drawn in the flat style, drawingHeight pixels high, head
// at the top like the worms' grids beside it (the flat drawing's y axis
// points up).
QImage morphologyDrawing(const Morphology* morphology)
{
    if (!morphology)
        return QImage();
    const MorphologyDrawing drawing(morphology, true);
    const QRectF rect = drawing.flatItemsRect();
    // Written as negated comparisons so that NaN sizes are refused too. The height is tested
    // before it divides, and the ratio limit of 50 keeps the picture at or below 13500 pixels in
    // width.
    if (!(rect.width() > 0 && rect.height() > 0) || !(rect.width() / rect.height() < 50))
        return QImage();
    // The width follows the drawing's proportions: a rectangle of 100 by 300 units becomes 90 by
    // 270 pixels. A very thin drawing still gets one pixel.
    const int width = std::max(1, int(std::lround(drawingHeight * rect.width() / rect.height())));
    return drawing.flatImage(width, drawingHeight).mirrored(false, true);
}

// The model whose every worm keeps its fields (the evaluator's baseline).
void buildDoNothing(Model& doNothing)
{
    doNothing.clear();
    doNothing.fromString(Evaluator::doNothingModelText());
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString img(const QString& file, const QString& alt)
{
    return QStringLiteral("<img src=\"%1\" alt=\"%2\">").arg(file, escaped(alt));
}

// error is written only on failure and must not be null; on success the caller's text stays as it
// was.
bool saveBytes(const QString& path, const QByteArray& data, QString* error)
{
    if (!writeWholeFile(path, data)) {
        *error = QStringLiteral("The file \"%1\" cannot be written.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

bool saveImage(const QImage& image, const QString& path, QString* error)
{
    // No picture is no failure: an experiment without a target morphology has a null drawing, and
    // the report must still be completed. No file is made for it.
    if (image.isNull())
        return true;
    // The PNG is encoded in memory first, so an encoding failure is noticed before the target file
    // is touched. The format is named because a buffer has no file suffix to derive it from.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        *error = QStringLiteral("The file \"%1\" cannot be written.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return saveBytes(path, png, error);
}

// Experiments and morphologies are indexed separately, so the index alone does not identify a
// term. The result points into terms and is valid only while that list lives unchanged; null means
// no such term.
const EvaluationTerm* findTerm(const QList<EvaluationTerm>& terms, bool isExperiment, int index)
{
    for (const EvaluationTerm& term : terms) {
        if (term.isExperiment == isExperiment && term.index == index)
            return &term;
    }
    return nullptr;
}

// Distance, penalty, steps, term, verdict and the do-nothing term; ends the row.
QString termCells(const EvaluationTerm& term, const EvaluationTerm* still)
{
    // Ends a row that the caller has opened. The first arg() call fills %1 and %2 together, the
    // next takes the lowest marker left, %3, and the last fills %4 to %6, so the order of the
    // calls matters. Without a baseline term the last cell is a dash.
    return QStringLiteral("<td class=\"num\">%1</td><td class=\"num\">%2</td><td class=\"num\">%3</td>"
                          "<td class=\"num\">%4</td><td class=\"verdict\">%5</td><td class=\"num\">%6</td></tr>\n")
        .arg(shown(term.distance), shown(term.penalty))
        .arg(term.steps)
        .arg(shown(term.value()), term.isReproduced() ? QStringLiteral("yes") : QStringLiteral("no"),
             still ? shown(still->value()) : QStringLiteral("-"));
}

QString stem(const EvaluationTerm& term)
{
    // Names count from 1: the experiment with index 0 is "e1", the morphology with index 2 is
    // "m3".
    return QStringLiteral("%1%2").arg(term.isExperiment ? QLatin1Char('e') : QLatin1Char('m')).arg(term.index + 1);
}

// The file stem of a validation experiment's images.
QString validationStem(const EvaluationTerm& term)
{
    // The separate letter keeps these files from overwriting those of the search's own
    // experiments, since both go into one folder and both count from 1.
    return QStringLiteral("v%1").arg(term.index + 1);
}

// Every term of model (no bound) and the error as "Error" reports it, since
// the terms are never negative: the sum passes 1000 exactly when the bounded
// evaluation stops and reports 100. False when cancelled or refused (then
// message holds a sentence).
bool evaluateFully(Evaluator& evaluator, const Model& model, QList<EvaluationTerm>* terms, double* error,
                   QString* message)
{
    SimNetwork::CompileResult compiled;
    // The infinite bound keeps the evaluation from stopping early, so that poor models get their
    // complete list of terms as well.
    const double sum = evaluator.calcError(model, std::numeric_limits<double>::infinity(), terms, &compiled);
    // Cancelling leaves message untouched. As evaluate() clears it at the start, false with an
    // empty text tells a caller that the run was cancelled and not refused.
    if (evaluator.isCancelled())
        return false;
    if (!compiled.ok) {
        *message = compiled.message;
        return false;
    }
    *error = Evaluator::boundedError(sum, Evaluator::defaultMaxError);
    return true;
}

// The pieces right after each manipulation, cut from the settled worms.
void pieceImages(SearchSimulator* simulator, QList<QImage>* cells, QList<QImage>* concentrations)
{
    // Must run after the model's evaluation and before the simulator is used for anything else,
    // because the pieces are cut from the worms that evaluation left behind.
    cells->clear();
    concentrations->clear();
    for (int j = 0; j < simulator->experimentCount(); ++j) {
        const Experiment* experiment = simulator->experiment(j);
        const Manipulation* manipulation = experiment ? experiment->manipulation() : nullptr;
        // A fresh worm for each experiment, so no cells of the previous piece can show up in this
        // one.
        Worm piece(simulator->dimX(), simulator->dimY(), simulator->numMorphogens());
        if (manipulation)
            MorphologyTranslator::applyManipulation(piece, *manipulation, simulator->wormsByMorphology());
        // An entry is appended even without a manipulation, so that position j in both lists stays
        // the experiment's index; writeImages() looks them up by term.index.
        cells->append(cellImage(manipulation ? &piece : nullptr, simulator->dimX(), simulator->dimY()));
        concentrations->append(concentrationImage(manipulation ? &piece : nullptr, simulator->dimX(), simulator->dimY()));
    }
}

// The six pictures of experiment j, named base-*.png.
bool saveExperimentImages(const Evaluator& evaluator, int j, const QImage& pieceCells,
                          const QImage& pieceConcentrations, const QString& base, QString* error)
{
    SearchSimulator* simulator = evaluator.simulator();
    const int dimX = simulator->dimX();
    const int dimY = simulator->dimY();
    // value() gives a null pointer where there is no entry for j, instead of reading out of range.
    const Worm* target = evaluator.targets().value(j);
    const Worm* result = simulator->resultWorms().value(j);
    // The chain stops at the first picture that cannot be saved, so error names that file. The
    // suffixes must match those in experimentRow().
    return saveImage(pieceCells, base + QStringLiteral("-piece.png"), error)
        && saveImage(pieceConcentrations, base + QStringLiteral("-piece-concentrations.png"), error)
        && saveImage(cellImage(target, dimX, dimY), base + QStringLiteral("-expected.png"), error)
        && saveImage(morphologyDrawing(Evaluator::targetMorphology(simulator->experiment(j))),
                     base + QStringLiteral("-expected-drawing.png"), error)
        && saveImage(cellImage(result, dimX, dimY), base + QStringLiteral("-cells.png"), error)
        && saveImage(concentrationImage(result, dimX, dimY), base + QStringLiteral("-concentrations.png"), error);
}

// The head of a table of experiments.
QString experimentTableHead()
{
    // Twelve columns: experimentRow() fills the first six and termCells() the last six, so a
    // column added or moved here must be changed there too.
    return QStringLiteral("<table>\n<tr><th>Experiment</th><th>Piece after the manipulation</th>"
                          "<th>Expected (as evaluated)</th><th>Expected (drawing)</th><th>Simulated cells</th>"
                          "<th>Simulated concentrations</th><th>Distance</th><th>Penalty</th><th>Steps</th>"
                          "<th>Term</th><th>Reproduced</th><th>Do-nothing term</th></tr>\n");
}

// One experiment's row: its pictures (base-*.png) and its term beside the do-nothing one.
QString experimentRow(const EvaluationTerm& term, const EvaluationTerm* still, const SearchSimulator* simulator,
                      const QString& base)
{
    const Morphology* expected = Evaluator::targetMorphology(simulator->experiment(term.index));
    const bool yes = term.isReproduced();
    // The row's class, yes or no, selects the colour of the verdict cell in the page's style
    // sheet.
    QString row = QStringLiteral("<tr class=\"%1\"><td class=\"name\">%2</td>").arg(yes ? QStringLiteral("yes") : QStringLiteral("no"), escaped(term.name));
    // base is a bare stem here, while saveExperimentImages() gets it with the folder in front. The
    // links stay relative, so the whole folder can be moved.
    row += QStringLiteral("<td>%1<br>%2</td>")
               .arg(img(base + QStringLiteral("-piece.png"), QStringLiteral("piece")),
                    img(base + QStringLiteral("-piece-concentrations.png"), QStringLiteral("piece concentrations")));
    row += QStringLiteral("<td>%1</td>").arg(img(base + QStringLiteral("-expected.png"), QStringLiteral("expected")));
    row += QStringLiteral("<td>%1<br>%2</td>")
               .arg(img(base + QStringLiteral("-expected-drawing.png"), QStringLiteral("drawing")),
                    escaped(expected ? expected->name() : QString()));
    row += QStringLiteral("<td>%1</td>").arg(img(base + QStringLiteral("-cells.png"), QStringLiteral("cells")));
    row += QStringLiteral("<td>%1</td>").arg(img(base + QStringLiteral("-concentrations.png"), QStringLiteral("concentrations")));
    return row + termCells(term, still);
}

// Morphology terms are left out, so a model that merely keeps the starting shapes does not raise
// this count.
int reproducedIn(const QList<EvaluationTerm>& terms)
{
    return int(std::count_if(terms.begin(), terms.end(),
                             [](const EvaluationTerm& term) { return term.isExperiment && term.isReproduced(); }));
}

int experimentsIn(const QList<EvaluationTerm>& terms)
{
    return int(std::count_if(terms.begin(), terms.end(), [](const EvaluationTerm& term) { return term.isExperiment; }));
}

} // namespace

// A second set of evaluators and results beside the report's own, so that neither the error nor
// the counts of the search mix with those of the validation. The search is not owned and must
// outlive the report, as html() reads its name.
struct PredictionReport::Validation
{
    Search* search = nullptr;
    std::unique_ptr<Evaluator> evaluator;
    std::unique_ptr<Evaluator> doNothingEvaluator;
    double error = 0.0;
    double doNothingError = 0.0;
    QList<EvaluationTerm> terms;
    QList<EvaluationTerm> doNothingTerms;
    QList<QImage> pieceCells;
    QList<QImage> pieceConcentrations;
};

PredictionReport::PredictionReport(Search* search_, const Model& model_, const QString& title_)
    : search(search_), title(title_), model(std::make_unique<Model>()), doNothing(std::make_unique<Model>())
{
    // The report works on its own copy, so later changes to the caller's model do not reach the
    // evaluation or the page.
    model->copyFrom(model_);
    buildDoNothing(*doNothing);
    evaluator = std::make_unique<Evaluator>(search);
    doNothingEvaluator = std::make_unique<Evaluator>(search);
    // Each term is scored twice, by the model and by the baseline: 5 terms give a total of 10.
    total = 2 * evaluator->termCount();
}

// Defined here because destroying the unique_ptr needs the complete Validation type, which only
// this source file has.
PredictionReport::~PredictionReport() = default;

void PredictionReport::setThreadCount(int count)
{
    // Remembered as well as passed on, because setValidation() may create further evaluators later
    // and gives them the same count.
    threads = count;
    evaluator->setThreadCount(count);
    doNothingEvaluator->setThreadCount(count);
    if (validation) {
        validation->evaluator->setThreadCount(count);
        validation->doNothingEvaluator->setThreadCount(count);
    }
}

void PredictionReport::setCancelFlag(const std::atomic<bool>* flag)
{
    // Only the pointer is kept, so the flag must stay alive as long as an evaluation may read it.
    cancel = flag;
    evaluator->setCancelFlag(flag);
    doNothingEvaluator->setCancelFlag(flag);
    if (validation) {
        validation->evaluator->setCancelFlag(flag);
        validation->doNothingEvaluator->setCancelFlag(flag);
    }
}

void PredictionReport::setValidation(Search* search_)
{
    // Dropped first, so a null search simply removes the validation, its results included, and
    // total falls back to the report's own terms.
    validation.reset();
    total = 2 * evaluator->termCount();
    if (!search_)
        return;
    validation = std::make_unique<Validation>();
    validation->search = search_;
    validation->evaluator = std::make_unique<Evaluator>(search_);
    validation->doNothingEvaluator = std::make_unique<Evaluator>(search_);
    // With 5 terms in the search and 2 in the validation, total becomes 10 + 4 = 14.
    total += 2 * validation->evaluator->termCount();
    // Hands the stored thread count and cancel flag to the two new evaluators; for the older ones
    // this merely repeats what they have.
    setThreadCount(threads);
    setCancelFlag(cancel);
}

// Runs the model, then the baseline, then both again on the validation search. On false the stages
// already finished keep their new results while later ones still hold old or empty ones, so write
// the report only after true.
bool PredictionReport::evaluate(QString* error)
{
    error->clear();
    done = 0;
    const int count = evaluator->termCount();
    if (!evaluateFully(*evaluator, *model, &terms_, &error_, error))
        return false;
    done = count;
    // Taken from the model's evaluator before the next stage; the baseline's worms would show
    // pieces of unregulated starting shapes instead of settled ones.
    pieceImages(evaluator->simulator(), &pieceCells, &pieceConcentrations);
    if (!evaluateFully(*doNothingEvaluator, *doNothing, &doNothingTerms_, &doNothingError_, error))
        return false;
    done = 2 * count;
    if (!validation)
        return true;

    Validation& v = *validation;
    if (!evaluateFully(*v.evaluator, *model, &v.terms, &v.error, error))
        return false;
    // done moves on after each stage: with 5 search terms and 2 validation terms it goes 5, 10,
    // 12, 14.
    done += v.evaluator->termCount();
    pieceImages(v.evaluator->simulator(), &v.pieceCells, &v.pieceConcentrations);
    if (!evaluateFully(*v.doNothingEvaluator, *doNothing, &v.doNothingTerms, &v.doNothingError, error))
        return false;
    done = total;
    return true;
}

int PredictionReport::reproducedExperiments() const
{
    return reproducedIn(terms_);
}

int PredictionReport::experimentTerms() const
{
    return experimentsIn(terms_);
}

// Gives 0 without a validation search as well, so the value alone does not show whether one was
// evaluated.
double PredictionReport::validationError() const
{
    return validation ? validation->error : 0.0;
}

double PredictionReport::validationDoNothingError() const
{
    return validation ? validation->doNothingError : 0.0;
}

const QList<EvaluationTerm>& PredictionReport::validationTerms() const
{
    // The function returns a reference, so the empty list must outlive the call. Callers can loop
    // over the result without asking whether a validation exists.
    static const QList<EvaluationTerm> none;
    return validation ? validation->terms : none;
}

const QList<EvaluationTerm>& PredictionReport::validationDoNothingTerms() const
{
    static const QList<EvaluationTerm> none;
    return validation ? validation->doNothingTerms : none;
}

int PredictionReport::reproducedValidation() const
{
    return reproducedIn(validationTerms());
}

int PredictionReport::validationExperiments() const
{
    return experimentsIn(validationTerms());
}

QString PredictionReport::csv() const
{
    QString text = Csv::header(TermRows::csvColumns());
    for (const EvaluationTerm& term : terms_)
        text += Csv::row(TermRows::row(term, findTerm(doNothingTerms_, term.isExperiment, term.index)),
                         TermRows::csvColumns());
    for (const EvaluationTerm& term : validationTerms()) {
        // The validation search's morphology terms count in its error but get no row here; the
        // page leaves them out too.
        if (!term.isExperiment)
            continue;
        OutputRow row = TermRows::row(term, findTerm(validationDoNothingTerms(), true, term.index));
        // Sets these rows apart from the search's own experiments, which can have the same index.
        row.set(QStringLiteral("kind"), OutputValue::word(QStringLiteral("validation")));
        text += Csv::row(row, TermRows::csvColumns());
    }
    return text;
}

bool PredictionReport::writeImages(const QString& dir, QString* error) const
{
    const QDir folder(dir);
    // The worms are read as the last evaluation left them, so pictures and terms describe the same
    // run.
    SearchSimulator* simulator = evaluator->simulator();
    const int dimX = simulator->dimX();
    const int dimY = simulator->dimY();
    for (const EvaluationTerm& term : terms_) {
        const QString base = folder.filePath(stem(term));
        bool ok = true;
        if (term.isExperiment) {
            const int j = term.index;
            ok = saveExperimentImages(*evaluator, j, pieceCells.value(j), pieceConcentrations.value(j), base, error);
        } else {
            const int i = term.index;
            // A morphology is expected to keep its shape, so its starting worm serves as the
            // expected picture and html() shows it in the Start column.
            const Worm* start = simulator->morphologyWorms().value(i);
            const Worm* settled = simulator->worms().value(i);
            ok = saveImage(cellImage(start, dimX, dimY), base + QStringLiteral("-expected.png"), error)
                && saveImage(cellImage(settled, dimX, dimY), base + QStringLiteral("-cells.png"), error)
                && saveImage(concentrationImage(settled, dimX, dimY), base + QStringLiteral("-concentrations.png"),
                             error);
        }
        if (!ok)
            return false;
    }
    for (const EvaluationTerm& term : validationTerms()) {
        const int j = term.index;
        // validation is not null inside this loop: without one validationTerms() is empty and the
        // body never runs.
        if (term.isExperiment
            && !saveExperimentImages(*validation->evaluator, j, validation->pieceCells.value(j),
                                     validation->pieceConcentrations.value(j), folder.filePath(validationStem(term)),
                                     error))
            return false;
    }
    return true;
}

bool PredictionReport::write(const QString& dir, QString* error) const
{
    error->clear();
    // A folder made here is removed again when the report cannot be completed.
    const bool existed = QFileInfo(dir).isDir();
    // On failure a folder that was there before keeps its contents, including files already
    // written by this call. For a new one only the last folder of the path is removed; parents
    // made along with it stay.
    const bool written = writeInto(dir, error);
    if (!written && !existed)
        QDir(dir).removeRecursively();
    return written;
}

bool PredictionReport::writeInto(const QString& dir, QString* error) const
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("The folder \"%1\" cannot be made.").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    const QDir folder(dir);
    if (!writeImages(dir, error))
        return false;
    // The network picture is left out when Graphviz is missing; the page
    // then says so.
    QProcess process;
    const QByteArray svg = layoutDotAsSvg(modelDotText(*model, evaluator->simulator()->drugNames(),
                                                       evaluator->simulator()->rnaiNames(), false),
                                          process, dotSvgArguments());
    // An empty SVG is accepted and skipped, while a drawing that exists but cannot be saved fails
    // the report.
    if (!svg.isEmpty() && !saveBytes(folder.filePath(QStringLiteral("network.svg")), svg, error))
        return false;
    QString page = html();
    // The text searched for must equal, character by character, what img() produces for the
    // network in html(). If either changes alone, nothing is replaced and the page points to a
    // picture that was never written.
    if (svg.isEmpty())
        page.replace(QStringLiteral("<img src=\"network.svg\" alt=\"network\">"),
                     QStringLiteral("<p>(Graphviz \"dot\" is not installed: no network picture.)</p>"));
    // The page is written last, after the files it refers to, so an index.html from a new folder
    // means that the steps before it succeeded.
    return saveBytes(folder.filePath(QStringLiteral("terms.csv")), csv().toUtf8(), error)
        && saveBytes(folder.filePath(QStringLiteral("index.html")), page.toUtf8(), error);
}

QString PredictionReport::html() const
{
    // Only builds text and writes no file; the pictures are referred to by name and must be saved
    // by writeImages().
    const SearchSimulator* simulator = evaluator->simulator();
    QString page;
    // The style sheet passes through arg(), so a percent sign in it must not be followed by a
    // digit, or it could be taken for a marker. Pixelated rendering keeps cell edges sharp when
    // the browser zooms; the network picture is exempted.
    page += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
        "<style>\n"
        "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
        "table { border-collapse: collapse; margin-bottom: 2em; }\n"
        "th, td { border: 1px solid #bbb; padding: 4px 6px; vertical-align: top; text-align: center; }\n"
        "th { background: #eee; }\n"
        "td.name { text-align: left; font-weight: bold; }\n"
        "td.num { text-align: right; font-family: monospace; }\n"
        "tr.yes td.verdict { background: #d8f0d0; }\n"
        "tr.no td.verdict { background: #f6d6d0; }\n"
        "img { image-rendering: pixelated; background: #555; display: block; margin: auto; }\n"
        "img[alt=network] { background: #fff; image-rendering: auto; }\n"
        ".model { font-family: monospace; font-size: 80%; word-break: break-all; }\n"
        "</style>\n</head>\n<body>\n")
                .arg(escaped(title));
    page += QStringLiteral("<h1>%1</h1>\n").arg(escaped(title));
    page += QStringLiteral("<p>Search: %1. Error: <b>%2</b> (the do-nothing model: %3). Reproduced experiments: "
                           "<b>%4 of %5</b> (term at most %6). Terms: %7.</p>\n")
                .arg(escaped(search ? search->name() : QString()), number17(error_), number17(doNothingError_))
                .arg(reproducedExperiments())
                .arg(experimentTerms())
                .arg(EvaluationTerm::reproducedBound)
                .arg(terms_.size());
    if (validation)
        page += QStringLiteral("<p>Validation experiments (search: %1; no search selects on them): error <b>%2</b> "
                               "(the do-nothing model: %3). Reproduced validation experiments: <b>%4 of %5</b>.</p>\n")
                    .arg(escaped(validation->search->name()), number17(validationError()),
                         number17(validationDoNothingError()))
                    .arg(reproducedValidation())
                    .arg(validationExperiments());
    page += QStringLiteral("<p>A term is the grid distance plus the settling penalty. The do-nothing model keeps "
                           "every worm as it starts or is cut: no regeneration at all. Values: "
                           "<a href=\"terms.csv\">terms.csv</a>.</p>\n");

    page += QStringLiteral("<h2>Experiments</h2>\n") + experimentTableHead();
    for (const EvaluationTerm& term : terms_) {
        if (term.isExperiment)
            page += experimentRow(term, findTerm(doNothingTerms_, true, term.index), simulator, stem(term));
    }
    page += QStringLiteral("</table>\n");

    if (validation) {
        page += QStringLiteral("<h2>Validation experiments (no search selects on them)</h2>\n") + experimentTableHead();
        // The indices belong to the validation search, so its own simulator and baseline terms
        // must be passed; the report's simulator would name the wrong experiment.
        for (const EvaluationTerm& term : validation->terms) {
            if (term.isExperiment)
                page += experimentRow(term, findTerm(validation->doNothingTerms, true, term.index),
                                      validation->evaluator->simulator(), validationStem(term));
        }
        page += QStringLiteral("</table>\n");
    }

    page += QStringLiteral("<h2>Starting morphologies (each must keep its shape)</h2>\n<table>\n<tr><th>Morphology</th>"
                           "<th>Start (as evaluated)</th><th>Settled cells</th><th>Settled concentrations</th>"
                           "<th>Distance</th><th>Penalty</th><th>Steps</th><th>Term</th><th>Kept</th>"
                           "<th>Do-nothing term</th></tr>\n");
    // A second pass over the same list, now for the morphologies. The four cells written here and
    // the six of termCells() match the ten headings above.
    for (const EvaluationTerm& term : terms_) {
        if (term.isExperiment)
            continue;
        const QString base = stem(term);
        const EvaluationTerm* still = findTerm(doNothingTerms_, false, term.index);
        const bool yes = term.isReproduced();
        page += QStringLiteral("<tr class=\"%1\"><td class=\"name\">%2</td>").arg(yes ? QStringLiteral("yes") : QStringLiteral("no"), escaped(term.name));
        page += QStringLiteral("<td>%1</td>").arg(img(base + QStringLiteral("-expected.png"), QStringLiteral("start")));
        page += QStringLiteral("<td>%1</td>").arg(img(base + QStringLiteral("-cells.png"), QStringLiteral("cells")));
        page += QStringLiteral("<td>%1</td>").arg(img(base + QStringLiteral("-concentrations.png"), QStringLiteral("concentrations")));
        page += termCells(term, still);
    }
    page += QStringLiteral("</table>\n");

    if (!sensitivity.isEmpty()) {
        page += QStringLiteral("<h2>The ten most sensitive parameters</h2>\n<table>\n<tr><th>Parameter</th><th>Value</th>"
                               "<th>Error, lowered</th><th>Error, raised</th><th>Reproduced, lowered</th>"
                               "<th>Reproduced, raised</th></tr>\n");
        // Rows are taken in list order without sorting, so the list must arrive with the most
        // sensitive parameter first. A list of 4 rows shows 4.
        for (int k = 0; k < std::min(sensitivityShown, int(sensitivity.size())); ++k) {
            const Sensitivity::Row& row = sensitivity.at(k);
            page += QStringLiteral("<tr><td class=\"name\">%1</td><td class=\"num\">%2</td><td class=\"num\">%3</td>"
                                   "<td class=\"num\">%4</td><td class=\"num\">%5</td><td class=\"num\">%6</td></tr>\n")
                        .arg(escaped(row.parameter.name), shown(row.parameter.value), shown(row.errorLow), shown(row.errorHigh))
                        .arg(row.reproducedLow)
                        .arg(row.reproducedHigh);
        }
        page += QStringLiteral("</table>\n");
    }

    page += QStringLiteral("<h2>Model</h2>\n");
    page += QStringLiteral("<p>%1</p>\n").arg(img(QStringLiteral("network.svg"), QStringLiteral("network")));
    QString mathml = modelMathML(*model, simulator->drugNames(), simulator->rnaiNames());
    // The MathML goes in unescaped because it is markup; the model's text below is plain text and
    // must be escaped.
    page += QStringLiteral("<div>%1</div>\n").arg(mathml);
    page += QStringLiteral("<p class=\"model\">%1</p>\n").arg(escaped(model->toString()));
    page += QStringLiteral("</body>\n</html>\n");
    return page;
}

} // namespace Vermalia
