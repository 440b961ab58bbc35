// The Python module "vermalia": datasets, models, the evaluator and experiment
// runs of the engine. The C++ below reports failures as values; only this
// file turns them into Python exceptions, at the edge.
//
// Threading: every call that simulates or opens a file releases the GIL.
// Opening a dataset reloads the process-wide type catalogue, so it takes the
// engine lock exclusively; simulations take it shared and run side by side.
// Both locks are taken and dropped inside the GIL-free section.

// Python's headers come before Qt's: Qt's "slots" macro breaks them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "db/DB.h"
#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/SimNetwork.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Individual.h"
#include "records/Manipulation.h"
#include "records/RNAi.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SimParams.h"
#include "sim/Evaluator.h"
#include "sim/ExperimentRun.h"
#include "sim/SearchSimulator.h"
#include "sim/SimulationLimits.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"
#include "tools/cli/CliDataset.h"
#include "tools/cli/EvaluationReport.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace py = pybind11;

namespace Vermalia {

namespace {

std::shared_mutex& engineLock()
{
    static std::shared_mutex lock;
    return lock;
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg || qEnvironmentVariableIsSet("VERMALIA_DEBUG"))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The morphology rasteriser paints with Qt's painter, which needs a GUI
// application object (images and fonts, no widget). The module makes one (offscreen unless the caller chose
// a platform) that lives as long as the process.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    static int argc = 1;
    static char name[] = "vermalia";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QGuiApplication::setApplicationName(QStringLiteral("VermalianModels"));
}

std::string text(const QString& value)
{
    return value.toStdString();
}

QString qtext(const std::string& value)
{
    return QString::fromStdString(value);
}

py::object fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return py::bool_(value.toBool());
    case QJsonValue::Double: {
        // Qt keeps whole numbers as integers and writes them without a
        // fraction, so json.loads of the command line's output reads them as
        // int: the same here.
        const QVariant number = value.toVariant();
        if (number.type() == QVariant::LongLong || number.type() == QVariant::Int)
            return py::int_(number.toLongLong());
        return py::float_(value.toDouble());
    }
    case QJsonValue::String:
        return py::str(text(value.toString()));
    case QJsonValue::Array: {
        py::list list;
        for (const QJsonValue& item : value.toArray())
            list.append(fromJson(item));
        return std::move(list);
    }
    case QJsonValue::Object: {
        py::dict dict;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            dict[py::str(text(it.key()))] = fromJson(it.value());
        return std::move(dict);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return py::none();
}

void copyModel(const Model& from, Model& to)
{
    to.clear();
    for (const ModelProd* product : from.products)
        to.products.append(new ModelProd(product->id, product->ini, product->lim, product->deg, product->dif));
    for (const ModelLink* link : from.links)
        to.links.append(new ModelLink(link->regulator, link->target, link->dc, link->hc, link->isAnd));
}

// A network model; immutable from Python.
class PyModel
{
public:
    PyModel() : model(std::make_shared<Model>()) {}

    // Parses and compiles text; empty error on success.
    static std::shared_ptr<PyModel> parse(const QString& text, QString* error)
    {
        auto result = std::make_shared<PyModel>();
        if (!EvaluationReport::readModel(text.trimmed(), result->model.get(), error))
            return nullptr;
        SimNetwork network(1.0, 1, 1);
        const SimNetwork::CompileResult compiled = network.compile(*result->model);
        if (!compiled.ok) {
            *error = EvaluationReport::refusedModel(false, compiled.message);
            return nullptr;
        }
        return result;
    }

    static std::shared_ptr<PyModel> copyOf(const Model& from)
    {
        auto result = std::make_shared<PyModel>();
        copyModel(from, *result->model);
        return result;
    }

    std::shared_ptr<Model> model;
};

std::shared_ptr<PyModel> modelFromText(const std::string& source)
{
    QString error;
    std::shared_ptr<PyModel> model = PyModel::parse(qtext(source), &error);
    if (!model)
        throw py::value_error(text(error));
    return model;
}

py::dict productDict(const ModelProd& product)
{
    py::dict dict;
    dict["id"] = product.id;
    dict["ini"] = product.ini;
    dict["lim"] = product.lim;
    dict["deg"] = product.deg;
    dict["dif"] = product.dif;
    return dict;
}

py::dict linkDict(const ModelLink& link)
{
    py::dict dict;
    dict["regulator"] = link.regulator;
    dict["target"] = link.target;
    dict["dc"] = link.dc;
    dict["hc"] = link.hc;
    dict["and"] = link.isAnd;
    return dict;
}

// The state of a pickled model: its products and links as tuples, exact
// (the text form keeps only 6 significant digits).
py::tuple modelState(const PyModel& self)
{
    py::list products;
    for (const ModelProd* product : self.model->products)
        products.append(py::make_tuple(product->id, product->ini, product->lim, product->deg, product->dif));
    py::list links;
    for (const ModelLink* link : self.model->links)
        links.append(py::make_tuple(link->regulator, link->target, link->dc, link->hc, link->isAnd));
    return py::make_tuple(products, links);
}

std::shared_ptr<PyModel> modelFromState(const py::tuple& state)
{
    if (state.size() != 2)
        throw py::value_error("The pickled model state is not (products, links).");
    auto result = std::make_shared<PyModel>();
    Model& model = *result->model;
    for (const py::handle item : state[0].cast<py::list>()) {
        const auto p = item.cast<std::tuple<int, double, double, double, double>>();
        model.products.append(
            new ModelProd(std::get<0>(p), std::get<1>(p), std::get<2>(p), std::get<3>(p), std::get<4>(p)));
    }
    for (const py::handle item : state[1].cast<py::list>()) {
        const auto l = item.cast<std::tuple<int, int, double, double, bool>>();
        model.links.append(new ModelLink(std::get<0>(l), std::get<1>(l), std::get<2>(l), std::get<3>(l), std::get<4>(l)));
    }
    QString why;
    if (!model.checkInvariants(&why))
        throw py::value_error(text(EvaluationReport::refusedModel(false, why)));
    return result;
}

// One dataset file, read once and kept in memory; read-only.
class PyDataset
{
public:
    explicit PyDataset(const QString& path_) : path(path_) {}

    QString path;
    CliDataset data;
    QStringList warnings; // what "vermalia-cli check" reports, read at opening
};

[[noreturn]] void raiseOsError(PyObject* type, int number, const std::string& message, const std::string& path)
{
    PyErr_SetObject(type, py::make_tuple(number, message, path).ptr());
    throw py::error_already_set();
}

std::shared_ptr<PyDataset> openDataset(const std::string& path)
{
    auto dataset = std::make_shared<PyDataset>(qtext(path));
    const QString& qpath = dataset->path;
    QString error;
    bool opened = false;
    {
        py::gil_scoped_release release;
        std::unique_lock<std::shared_mutex> lock(engineLock());
        opened = dataset->data.open(qpath, &error);
        if (opened)
            dataset->warnings = dataset->data.warnings();
        // Everything is in memory now. The connection belongs to this thread,
        // and the object may be deleted on another.
        if (dataset->data.db())
            dataset->data.db()->close();
    }
    if (!opened) {
        const QFileInfo info(qpath);
        if (!info.exists())
            raiseOsError(PyExc_FileNotFoundError, ENOENT, text(error), path);
        if (info.isDir())
            raiseOsError(PyExc_IsADirectoryError, EISDIR, text(error), path);
        throw py::value_error(text(error));
    }
    return dataset;
}

const SimParams& paramsOf(const PyDataset& dataset)
{
    static const SimParams none;
    const SimParams* params = dataset.data.search()->simParams();
    return params ? *params : none;
}

py::dict simParamsDict(const PyDataset& dataset)
{
    const SimParams& params = paramsOf(dataset);
    py::dict dict;
    dict["Name"] = text(params.name);
    dict["DimX"] = params.dimX;
    dict["DimY"] = params.dimY;
    dict["Dt"] = params.dt;
    dict["Dx"] = params.dx;
    dict["FrozenNumSteps"] = params.frozenNumSteps;
    dict["PreManNumSteps"] = params.preManNumSteps;
    dict["PostManNumSteps"] = params.postManNumSteps;
    dict["FinalGrowthNumSteps"] = params.finalGrowthNumSteps;
    dict["NumSims"] = params.numSims;
    dict["NumMorphogens"] = params.numMorphogens;
    return dict;
}

py::object optionalName(bool present, const QString& name)
{
    return present ? py::object(py::str(text(name))) : py::object(py::none());
}

py::list experimentList(const PyDataset& dataset)
{
    py::list list;
    const QList<SearchExperiment*>& experiments = dataset.data.search()->experiments();
    for (int j = 0; j < experiments.size(); ++j) {
        const Experiment* experiment = experiments.at(j)->experiment();
        py::dict dict;
        dict["index"] = j;
        dict["id"] = experiment ? experiment->id() : 0;
        dict["name"] = optionalName(experiment, experiment ? experiment->name() : QString());
        py::list drugs;
        py::list rnais;
        const Manipulation* manipulation = experiment ? experiment->manipulation() : nullptr;
        if (experiment) {
            for (const ExperimentDrug* treatment : experiment->drugTreatments()) {
                py::dict drug;
                drug["name"] = optionalName(treatment->drug(), treatment->drug() ? treatment->drug()->name() : QString());
                drug["start"] = treatment->startTime();
                drug["end"] = treatment->endTime();
                drugs.append(drug);
            }
            for (const ExperimentRNAi* injection : experiment->rnaiTreatments())
                rnais.append(optionalName(injection->rnai(), injection->rnai() ? injection->rnai()->name() : QString()));
        }
        dict["manipulation"] = optionalName(manipulation, manipulation ? manipulation->name() : QString());
        dict["drugs"] = drugs;
        dict["rnai"] = rnais;
        dict["has_target"] = experiment && Evaluator::targetMorphology(experiment) != nullptr;
        list.append(dict);
    }
    return list;
}

// The model to simulate: the given one, or Individual 1's, which must meet
// the invariants.
const Model& chosenModel(const PyDataset& dataset, const std::shared_ptr<PyModel>& given)
{
    if (given)
        return *given->model;
    const Model& model = *dataset.data.individual()->model();
    QString why;
    if (!model.checkInvariants(&why))
        throw py::value_error(text(EvaluationReport::refusedModel(true, why)));
    return model;
}

// The command line's refusal of what cannot be simulated (the search's
// parameters, a starting morphology without living cells), before the
// evaluator builds its worms.
void refuseParameters(const PyDataset& dataset)
{
    const QString refusal = simulationRefusal(dataset.data.search());
    if (!refusal.isEmpty())
        throw py::value_error(text(refusal));
}

[[noreturn]] void raiseMemoryError(const QString& sentence)
{
    PyErr_SetString(PyExc_MemoryError, text(sentence).c_str());
    throw py::error_already_set();
}

int threadCount(int threads)
{
    if (threads == 0)
        return SearchSimulator::defaultThreadCount();
    if (threads < 1 || threads > SearchSimulator::maxThreadCount)
        throw py::value_error(text(QStringLiteral("threads must be 0 (every core) or a whole number from 1 to %1.")
                                       .arg(SearchSimulator::maxThreadCount)));
    return threads;
}

py::dict evaluate(const std::shared_ptr<PyDataset>& dataset, const std::shared_ptr<PyModel>& given, int threads,
                  bool fast, double maxError)
{
    refuseParameters(*dataset);
    const Model& model = chosenModel(*dataset, given);
    const int count = threadCount(threads);
    QList<EvaluationTerm> terms;
    SimNetwork::CompileResult compiled;
    double error = 0.0;
    double seconds = 0.0;
    QString failure;
    QList<EvaluationTerm> baseline;
    {
        py::gil_scoped_release release;
        std::shared_lock<std::shared_mutex> lock(engineLock());
        QElapsedTimer clock;
        clock.start();
        Evaluator evaluator(dataset->data.search());
        evaluator.setThreadCount(count);
        evaluator.setFastMode(fast);
        error = evaluator.calcError(model, maxError, &terms, &compiled);
        seconds = clock.nsecsElapsed() / 1e9;
        failure = evaluator.failure();
        if (failure.isEmpty() && compiled.ok)
            baseline = EvaluationReport::baselineTerms(&evaluator);
    }
    if (!failure.isEmpty())
        raiseMemoryError(failure);
    if (!compiled.ok)
        throw py::value_error(text(EvaluationReport::refusedModel(!given, compiled.message)));
    QJsonObject report = EvaluationReport::json(error, terms, seconds, fast, count);
    EvaluationReport::addBaseline(&report, terms, baseline);
    return fromJson(report).cast<py::dict>();
}

int experimentIndex(const PyDataset& dataset, const py::object& experiment)
{
    const QList<SearchExperiment*>& experiments = dataset.data.search()->experiments();
    const int count = experiments.size();
    if (py::isinstance<py::str>(experiment)) {
        const QString wanted = qtext(experiment.cast<std::string>());
        for (int j = 0; j < count; ++j) {
            const Experiment* candidate = experiments.at(j)->experiment();
            if (candidate && candidate->name() == wanted)
                return j;
        }
        throw py::key_error(text(QStringLiteral("The search has no experiment \"%1\".").arg(wanted)));
    }
    if (!py::isinstance<py::int_>(experiment) || py::isinstance<py::bool_>(experiment))
        throw py::type_error("experiment must be an index (int) or a name (str).");
    const long long index = experiment.cast<long long>();
    if (index < -count || index >= count)
        throw py::index_error(text(QStringLiteral("The experiment index %1 is out of range: the search has %2 experiments.")
                                       .arg(index)
                                       .arg(count)));
    return int(index < 0 ? index + count : index);
}

// A buffer handed to NumPy without a second copy: the array's base owns it.
template <typename T>
py::array ownedArray(std::unique_ptr<std::vector<T>> values, std::vector<py::ssize_t> shape)
{
    std::vector<T>* raw = values.release();
    py::capsule owner(raw, [](void* pointer) { delete static_cast<std::vector<T>*>(pointer); });
    return py::array(py::dtype::of<T>(), std::move(shape), {}, raw->data(), owner);
}

// One phase end of a run, gathered without the GIL.
struct PhaseFields
{
    std::string status;
    int number = 0;
    int steps = 0;
    double change = 0.0;
    std::string statusLine;
    std::unique_ptr<std::vector<double>> fields; // cells x products, one row per cell
    std::unique_ptr<std::vector<std::uint8_t>> alive; // 1 per living cell
};

PhaseFields phaseFields(const ExperimentRun& experimentRun, const ExperimentRun::PhaseEnd& end, const Worm& worm,
                        size_t products)
{
    PhaseFields phase;
    phase.status = text(end.status);
    phase.number = end.number;
    phase.steps = end.steps;
    phase.change = end.change;
    phase.statusLine = text(experimentRun.statusLine(end.status, end.stepsPerSecond, end.change));
    const size_t cells = size_t(worm.dimX) * size_t(worm.dimY);
    // Cell c = x + y * dimX is element c of every column-major field.
    phase.fields = std::make_unique<std::vector<double>>(cells * products, 0.0);
    double* out = phase.fields->data();
    for (size_t k = 0; k < products && int(k) < worm.fieldCount; ++k) {
        const double* field = worm.fields[k].data();
        for (size_t c = 0; c < cells; ++c)
            out[c * products + k] = field[c];
    }
    phase.alive = std::make_unique<std::vector<std::uint8_t>>(cells);
    const unsigned char* mask = worm.mask.data();
    for (size_t c = 0; c < cells; ++c)
        (*phase.alive)[c] = mask[c] != 0 ? 1 : 0;
    return phase;
}

py::dict run(const std::shared_ptr<PyDataset>& dataset, const py::object& experimentChoice,
             const std::shared_ptr<PyModel>& given, bool fast)
{
    const int index = experimentIndex(*dataset, experimentChoice);
    Search* search = dataset->data.search();
    Experiment* experiment = search->experiments().at(index)->experiment();
    if (!experiment)
        throw py::value_error(text(QStringLiteral("Experiment %1 of the search is missing from the dataset.").arg(index)));
    refuseParameters(*dataset);
    const Model& model = chosenModel(*dataset, given);

    std::vector<PhaseFields> phases;
    QList<int> productIds;
    QString failure;
    bool outOfMemory = false;
    int dimX = 0;
    int dimY = 0;
    {
        py::gil_scoped_release release;
        std::shared_lock<std::shared_mutex> lock(engineLock());
        ExperimentRun experimentRun(search, experiment, model);
        try {
            // As the command line: worms (or copies of their fields) too large
            // for the machine are a sentence, not an abort.
            const SimNetwork::CompileResult compiled = experimentRun.load();
            if (!compiled.ok) {
                failure = EvaluationReport::refusedModel(!given, compiled.message);
            } else if (!experimentRun.displayedWorm() || experimentRun.simulator()->worms().isEmpty()) {
                failure = QStringLiteral("The experiment \"%1\" has no starting morphology.").arg(experiment->name());
            } else {
                // As "vermalia-cli run --fast".
                experimentRun.simulator()->network().setFastMode(fast);
                productIds = experimentRun.simulator()->network().productIds();
                dimX = experimentRun.displayedWorm()->dimX;
                dimY = experimentRun.displayedWorm()->dimY;
                const bool stepped = experimentRun.run([&](const ExperimentRun::PhaseEnd& end) {
                    const Worm* worm = experimentRun.displayedWorm();
                    if (end.status != QLatin1String("End") && worm)
                        phases.push_back(phaseFields(experimentRun, end, *worm, size_t(productIds.size())));
                });
                if (!stepped)
                    failure = ExperimentRun::refusedStepMessage();
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            phases.clear();
            const SimParams& params = paramsOf(*dataset);
            failure = memoryFailure(model.usedProducts(anchorProductCount).size(), params.dimX, params.dimY,
                                    params.numMorphogens);
        }
    }
    if (outOfMemory)
        raiseMemoryError(failure);
    if (!failure.isEmpty())
        throw py::value_error(text(failure));

    py::list phaseList;
    const py::ssize_t cells = py::ssize_t(dimX) * dimY;
    for (PhaseFields& phase : phases) {
        py::dict dict;
        dict["phase"] = phase.status;
        dict["number"] = phase.number;
        dict["steps"] = phase.steps;
        dict["change"] = phase.change;
        dict["status_line"] = phase.statusLine;
        dict["fields"] = ownedArray(std::move(phase.fields), {cells, py::ssize_t(productIds.size())});
        dict["alive"] = ownedArray(std::move(phase.alive), {cells}).attr("view")(py::dtype("bool"));
        phaseList.append(dict);
    }
    py::dict result;
    result["experiment"] = text(experiment->name());
    result["index"] = index;
    result["products"] = std::vector<int>(productIds.begin(), productIds.end());
    result["shape"] = py::make_tuple(dimY, dimX);
    result["phases"] = phaseList;
    return result;
}

} // namespace

} // namespace Vermalia

using namespace Vermalia;

PYBIND11_MODULE(vermalia, module)
{
    module.doc() = "The Vermalia engine: datasets, network models, the evaluator and experiment runs.";
    module.attr("__version__") = VERMALIA_VERSION;
    ensureApplication();

    py::class_<PyModel, std::shared_ptr<PyModel>>(module, "Model",
                                                  "A regulatory network model, read from its one-line text form.")
        .def(py::init(&modelFromText), py::arg("text"),
             "Parses and compiles the text; ValueError with the reason when it does not parse or compile.")
        .def("__str__", [](const PyModel& self) { return text(self.model->toString()); })
        .def("__repr__", [](const PyModel& self) { return "vermalia.Model('" + text(self.model->toString()) + "')"; })
        .def("__eq__", [](const PyModel& self, const PyModel& other) { return modelState(self).equal(modelState(other)); })
        .def_property_readonly(
            "products",
            [](const PyModel& self) {
                py::list list;
                for (const ModelProd* product : self.model->products)
                    list.append(productDict(*product));
                return list;
            },
            "The products in text order: dicts with id, ini, lim, deg, dif.")
        .def_property_readonly(
            "links",
            [](const PyModel& self) {
                py::list list;
                for (const ModelLink* link : self.model->links)
                    list.append(linkDict(*link));
                return list;
            },
            "The links in text order: dicts with regulator, target, dc, hc, and.")
        .def_property_readonly(
            "used_links",
            [](const PyModel& self) {
                py::list list;
                for (const ModelLink* link : self.model->linksWithin(anchorProductCount))
                    list.append(linkDict(*link));
                return list;
            },
            "The links between used products, in text order.")
        .def_property_readonly(
            "complexity", [](const PyModel& self) { return self.model->complexity(); },
            "2 per diffusing and 1 per other product, plus 1 per link.")
        .def_property_readonly(
            "used_complexity", [](const PyModel& self) { return self.model->complexityWithin(anchorProductCount); },
            "The complexity counted over the used products and the links between them.")
        .def_property_readonly(
            "used_products",
            [](const PyModel& self) {
                const QSet<int> used = self.model->usedProducts(anchorProductCount);
                std::vector<int> ids(used.begin(), used.end());
                std::sort(ids.begin(), ids.end());
                return ids;
            },
            "Sorted ids of products 0 to 3 and of every product that regulates them.")
        .def(py::pickle([](const PyModel& self) { return modelState(self); }, &modelFromState));

    py::class_<PyDataset, std::shared_ptr<PyDataset>>(module, "Dataset", "A dataset file (.dat), read once; never written.")
        .def(py::init(&openDataset), py::arg("path"),
             "FileNotFoundError when there is no such file, ValueError when it is not a complete dataset.")
        .def_property_readonly("path", [](const PyDataset& self) { return text(self.path); })
        .def_property_readonly("search_name", [](const PyDataset& self) { return text(self.data.search()->name()); })
        .def_property_readonly(
            "warnings",
            [](const PyDataset& self) {
                std::vector<std::string> lines;
                for (const QString& line : self.warnings)
                    lines.push_back(text(line));
                return lines;
            },
            "What \"vermalia-cli check\" reports about the file (empty for a clean one).")
        .def_property_readonly("sim_params", &simParamsDict, "Search 1's SimParams row, keyed by column.")
        .def_property_readonly("experiments", &experimentList,
                               "Search 1's experiments in order: index, id, name, manipulation, drugs, rnai, has_target.")
        .def_property_readonly(
            "model_text", [](const PyDataset& self) { return text(self.data.individual()->model()->toString()); },
            "Individual 1's model in its text form.")
        .def_property_readonly(
            "model", [](const PyDataset& self) { return PyModel::copyOf(*self.data.individual()->model()); },
            "Individual 1's model (an exact copy).")
        .def("__repr__", [](const PyDataset& self) { return "vermalia.Dataset('" + text(self.path) + "')"; })
        .def(py::pickle([](const PyDataset& self) { return py::make_tuple(text(self.path)); },
                        [](const py::tuple& state) { return openDataset(state[0].cast<std::string>()); }));

    module.def("evaluate", &evaluate, py::arg("dataset"), py::arg("model") = nullptr, py::arg("threads") = 0,
               py::arg("fast") = false, py::arg("max_error") = Evaluator::defaultMaxError,
               "The error of the model (default: Individual 1's) over search 1's experiments, as the dict that "
               "\"vermalia-cli evaluate --json\" prints (error, terms, seconds). threads=0 uses every core.");
    module.def("run", &run, py::arg("dataset"), py::arg("experiment"), py::arg("model") = nullptr,
               py::arg("fast") = false,
               "Runs one experiment (index from 0, or its name) through its phases. Returns a dict with the "
               "experiment's name and index, the product ids, the grid shape (dimY, dimX) and, per phase end, "
               "its fields (cells x products, cell = x + y * dimX) and alive mask as NumPy arrays.");
}
