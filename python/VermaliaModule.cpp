// The extension "vermalia._vermalia" behind the Python package vermalia:
// datasets, models, the evaluator and experiment runs of the engine, with the
// engine's results bound as objects. The C++ below reports failures as values;
// only this file turns them into Python exceptions, at the edge.
//
// Threading: every call that simulates or opens a file releases the GIL.
// Opening a dataset reloads the process-wide type catalogue, so it takes the
// engine lock exclusively; simulations take it shared and run side by side.
// Both locks are taken and dropped inside the GIL-free section. NumPy's C API
// is set up at import, under the GIL, so no first use races for it later.
//
// Every object may reach a method uninitialised (Cls.__new__(Cls), or a
// subclass that skipped __init__): each access goes through held(), which
// raises TypeError for those instead of reading an absent C++ object.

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
#include "api/OneLine.h"
#include "session/CliDataset.h"
#include "session/Evaluation.h"
#include "session/EvaluationReport.h"
#include "session/ValidationSet.h"

#include <QGuiApplication>
#include <QDir>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace Vermalia {

namespace {

// One lock serves the whole process, whatever number of datasets is open. As a function-local
// static it is built on first use, and the language makes that first use safe to race. Code here
// takes it after releasing the GIL and drops it before taking the GIL back: a thread that waited
// for this lock while holding the GIL could block the very thread it waits for.
std::shared_mutex& engineLock()
{
    static std::shared_mutex lock;
    return lock;
}

// Critical and fatal messages reach stderr at any time; debug, info and warning messages do so
// only while VERMALIA_DEBUG is set. The variable is read for each such message, so setting it in a
// running process takes effect at once. The converted text is a temporary that lives to the end of
// the fprintf call, which is as long as the pointer is needed.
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
    // A host program that already made a Qt application keeps it, together with its own message
    // handler, platform and names: nothing below this return runs in that case.
    if (QCoreApplication::instance())
        return;
    // The platform plugin is picked while QGuiApplication is constructed, so the variable has to
    // be set before that. An existing non-empty value is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application is constructed, so that messages from Qt's own start-up go
    // through the filter too.
    qInstallMessageHandler(quietMessages);
    // QGuiApplication keeps a reference to argc and the argv pointer for its whole life, so all
    // three must be static; locals would dangle as soon as this function returned.
    static int argc = 1;
    static char name[] = "vermalia";
    static char* argv[] = {name, nullptr};
    // The object is deliberately not stored or deleted: QCoreApplication::instance() finds it, and
    // that is also what makes a second call of this function return early.
    new QGuiApplication(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QGuiApplication::setApplicationName(QStringLiteral("VermalianModels"));
}

// Gives UTF-8, which is what pybind11 expects when it turns a std::string into a Python str. It
// uses no Python object, so phaseFields() can call it without the GIL.
std::string text(const QString& value)
{
    return value.toStdString();
}

// The inverse of text(): the bytes are read as UTF-8, the form in which pybind11 hands over a
// Python str.
QString qtext(const std::string& value)
{
    return QString::fromStdString(value);
}

// ---------------------------------------------------------------------------
// Arguments and receivers

// The type's own name ("NoneType", "Model"), as Python's messages show it.
std::string typeName(py::handle object)
{
    // Asks the type and not the object, so it works for every argument, including None and
    // instances whose C++ part is absent.
    return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

// The C++ object behind self, or TypeError when self was made without
// __init__ (what stands for "open it with ..." is how to make one).
template <typename T>
std::shared_ptr<T> held(py::handle self, const char* makeIt)
{
    // T must supply pythonName; the callers pass T::makeIt or an equal sentence for the second
    // half of the message.
    const char* name = T::pythonName;
    // Tested first so that a foreign object gets a message naming its type, and only a genuine but
    // unusable instance falls through to the "never initialised" message at the end.
    if (!py::isinstance<T>(self))
        throw py::type_error(std::string("Expected a vermalia.") + name + ", not " + typeName(self) + ".");
    // An instance without a constructed C++ object can show itself in two ways, as a cast_error or
    // as a null pointer. Both leave this block without returning and meet in the single TypeError
    // below. The shared_ptr that is returned keeps the object alive for the caller, even if Python
    // drops its last reference while the GIL is released.
    try {
        std::shared_ptr<T> object = py::cast<std::shared_ptr<T>>(self);
        if (object)
            return object;
    } catch (const py::cast_error&) {
    }
    throw py::type_error(std::string("This vermalia.") + name + " was never initialised: " + makeIt + ".");
}

// A bound argument that must be an instance of T (None refused).
template <typename T>
std::shared_ptr<T> argument(const py::object& value, const char* parameter, const char* makeIt)
{
    // held() would refuse a foreign object as well, but its message could not say which parameter
    // was wrong. After this test held() can fail only for an instance that was not initialised.
    if (!py::isinstance<T>(value))
        throw py::type_error(std::string(parameter) + " must be a vermalia." + T::pythonName + ", not " +
                             typeName(value) + ".");
    return held<T>(value, makeIt);
}

bool boolArgument(const py::object& value, const char* parameter)
{
    // Truthiness is not enough: 0, 1, "no" or an empty list are refused, so an argument put in the
    // wrong position is reported and not read as a flag.
    if (PyBool_Check(value.ptr()))
        return value.cast<bool>();
    // NumPy's scalar is a type of its own and fails PyBool_Check, yet it is what comparing array
    // elements yields. The import is a lookup in sys.modules here, since the module imported NumPy
    // when it was loaded.
    const py::object numpyBool = py::module_::import("numpy").attr("bool_");
    if (py::isinstance(value, numpyBool))
        return value.attr("__bool__")().cast<bool>();
    throw py::type_error(std::string(parameter) + " must be True or False, not " + typeName(value) + ".");
}

// A whole number (int, NumPy integers: anything with __index__), never a bool.
long long wholeArgument(const py::object& value, const char* parameter)
{
    // bool is a subclass of int in Python and would pass the index test, so it is turned away by
    // name; otherwise True would count as product 1 or one thread.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(parameter) + " must be a whole number (int), not " + typeName(value) + ".");
    // PyNumber_Index returns a new reference, which is stolen here and not borrowed so that it is
    // released once. It can run Python code in __index__, and an exception from there is passed on
    // unchanged by the test below.
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number)
        throw py::error_already_set();
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // An integer outside 64 bits is clamped and not refused here: 10**30 becomes LLONG_MAX and
    // -10**30 becomes LLONG_MIN. The callers' own range tests or lookups then reject it with their
    // usual message, so each caller has to check the range before it narrows the result to int.
    if (overflow != 0)
        return overflow > 0 ? LLONG_MAX : LLONG_MIN;
    return result;
}

// A real number (int, float, NumPy numbers), never a bool or a string.
double realArgument(const py::object& value, const char* parameter)
{
    // Strings and bytes are listed so that "0.5" is refused and not parsed. PyNumber_Check lets in
    // types such as NumPy scalars; one that has no real value, such as a complex number, passes
    // this test and fails in the conversion below.
    if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
        !(PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()) || PyNumber_Check(value.ptr())))
        throw py::type_error(std::string(parameter) + " must be a number, not " + typeName(value) + ".");
    const double result = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a legitimate value and the C API's error mark, so the pending error has to be
    // asked for as well. NaN and infinities pass through; callers that cannot take them test for
    // that themselves.
    if (result == -1.0 && PyErr_Occurred())
        throw py::error_already_set();
    return result;
}

// ---------------------------------------------------------------------------
// Model

void copyModel(const Model& from, Model& to)
{
    // The target is emptied first, so the result holds exactly the products and links of the
    // source, in the same order. New objects are made for each of them: changing the copy, as
    // withParameter() does, cannot reach the source.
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
    // The name shown in messages, as held() and argument() put it behind "vermalia.". It has to
    // agree with the name given to py::class_ below.
    static constexpr const char* pythonName = "Model";
    // The advice that ends the "never initialised" message, worded to follow a colon.
    static constexpr const char* makeIt = "make it with vermalia.Model(text)";

    // Makes an empty model, which parse(), copyOf() and modelFromState() then fill. Python cannot
    // reach this constructor, because __init__ is bound to modelFromText().
    PyModel() : model(std::make_shared<Model>()) {}

    // Compiles the model as a simulation would; empty on success, otherwise
    // the sentence for the user.
    static QString refusal(const Model& model)
    {
        // The invariants are tested separately before the compile so that their own reason is
        // reported. The flag given to refusedModel() is false here because the model came from the
        // caller; it is true where the dataset's Individual 1 is meant.
        QString why;
        if (!model.checkInvariants(&why))
            return EvaluationReport::refusedModel(false, why);
        // A grid of one cell is enough to test products and links, and keeps the limit on cells
        // times products out of the way: 10000 products times 1 cell is far below 2^25 = 33554432.
        // A model accepted here can therefore still be refused on a dataset's grid: with 100 x 100
        // cells that limit is passed from 3356 products on.
        SimNetwork network(1.0, 1, 1);
        const SimNetwork::CompileResult compiled = network.compile(model);
        return compiled.ok ? QString() : EvaluationReport::refusedModel(false, compiled.message);
    }

    // Parses and compiles text; empty error on success.
    static std::shared_ptr<PyModel> parse(const QString& text, QString* error)
    {
        // The error pointer must not be null: it is written and read again below. Text that does
        // not parse leaves through readModel()'s sentence, text that parses but does not compile
        // through refusal()'s, and either way the caller gets a null pointer and a half-built
        // model is dropped.
        auto result = std::make_shared<PyModel>();
        if (!EvaluationReport::readModel(text.trimmed(), result->model.get(), error))
            return nullptr;
        *error = refusal(*result->model);
        // An empty sentence is the sign of success, so refusal() must supply some text for every
        // failure.
        return error->isEmpty() ? result : nullptr;
    }

    static std::shared_ptr<PyModel> copyOf(const Model& from)
    {
        // Nothing is compiled or checked: the copy has the same standing as its source. That lets
        // Dataset.model show Individual 1's model even when a simulation would refuse it.
        auto result = std::make_shared<PyModel>();
        copyModel(from, *result->model);
        return result;
    }

    // Filled while the PyModel is being built and only read once Python holds it. This is why
    // evaluate() and run() can read the model with the GIL released while other threads use the
    // same object.
    std::shared_ptr<Model> model;
};

std::shared_ptr<PyModel> modelOf(py::handle self)
{
    // The step that the methods taking a bare self go through; a bound const PyModel& would skip
    // the check for an uninitialised object.
    return held<PyModel>(self, PyModel::makeIt);
}

std::shared_ptr<PyModel> modelFromText(const py::object& source)
{
    // Checked by hand so that None, bytes or a path get a sentence that says what is wanted, and
    // not pybind11's list of overloads.
    if (!PyUnicode_Check(source.ptr()))
        throw py::type_error("text must be a model's one-line text form (str), not " + typeName(source) + ".");
    QString error;
    // Surrounding blanks and line ends are trimmed in parse(), so a line read from a file can be
    // passed as it is.
    std::shared_ptr<PyModel> model = PyModel::parse(qtext(source.cast<std::string>()), &error);
    if (!model)
        throw py::value_error(text(error));
    return model;
}

py::dict productDict(const ModelProd& product)
{
    // A new dict for each call: a script may change it without touching the model. The keys follow
    // the order of the numbers in the text form.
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
    // The key for isAnd is "and", a Python keyword, so it can be read by indexing only. True means
    // the link is combined by minimum, false by maximum.
    py::dict dict;
    dict["regulator"] = link.regulator;
    dict["target"] = link.target;
    dict["dc"] = link.dc;
    dict["hc"] = link.hc;
    dict["and"] = link.isAnd;
    return dict;
}

template <typename T>
py::list dictList(const QList<T*>& items, py::dict (*dict)(const T&))
{
    // Builds a fresh list on each call, in the order of the given QList; the function pointer
    // chooses between productDict() and linkDict().
    py::list list;
    for (const T* item : items)
        list.append(dict(*item));
    return list;
}

// The state of a pickled model: its products and links as tuples, exact
// (the text form keeps only 6 significant digits).
py::tuple modelState(const PyModel& self)
{
    // The field order here is a contract with modelFromState(), which reads by position. __eq__
    // compares these states too, so a field added here also becomes part of equality. Example of
    // the exactness: a limit of 0.123456789 is kept in full, where six digits would give 0.123457.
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
    // Both parts are checked to be lists before they are walked; a tuple in their place is
    // refused. The items inside are checked by the casts further down.
    if (state.size() != 2 || !py::isinstance<py::list>(state[0]) || !py::isinstance<py::list>(state[1]))
        throw py::value_error("The pickled model state is not (products, links).");
    auto result = std::make_shared<PyModel>();
    Model& model = *result->model;
    try {
        // A wrong count or a type that does not convert raises cast_error for the item, which
        // becomes the same ValueError as a wrong outer shape. Products appended before that go
        // away with the result, which is local until it is returned.
        for (const py::handle item : state[0].cast<py::list>()) {
            const auto p = item.cast<std::tuple<int, double, double, double, double>>();
            model.products.append(
                new ModelProd(std::get<0>(p), std::get<1>(p), std::get<2>(p), std::get<3>(p), std::get<4>(p)));
        }
        for (const py::handle item : state[1].cast<py::list>()) {
            const auto l = item.cast<std::tuple<int, int, double, double, bool>>();
            model.links.append(
                new ModelLink(std::get<0>(l), std::get<1>(l), std::get<2>(l), std::get<3>(l), std::get<4>(l)));
        }
    } catch (const py::cast_error&) {
        throw py::value_error("The pickled model state is not (products, links).");
    }
    // Pickled data need not come from modelState(), so the invariants are tested again. The model
    // is not compiled here; evaluate() and run() report a refusal by the network when they compile
    // it.
    QString why;
    if (!model.checkInvariants(&why))
        throw py::value_error(text(EvaluationReport::refusedModel(false, why)));
    return result;
}

// A copy of self with one parameter changed: item is a product id, or a link
// as (regulator, target); name one of the product's ini, lim, deg, dif or the
// link's dc, hc, and.
std::shared_ptr<PyModel> withParameter(py::handle self, const py::object& item, const py::object& nameObject,
                                       const py::object& value)
{
    // The source is held for the whole call and only read. All changes go to the copy made below,
    // and an exception at any later point discards that copy.
    const std::shared_ptr<PyModel> source = modelOf(self);
    if (!PyUnicode_Check(nameObject.ptr()))
        throw py::type_error("name must be a parameter name (str), not " + typeName(nameObject) + ".");
    const std::string name = nameObject.cast<std::string>();
    std::shared_ptr<PyModel> result = PyModel::copyOf(*source->model);
    Model& model = *result->model;

    // The type of item chooses the branch: a tuple means a link, anything else has to be a product
    // id. A list [1, 2] is therefore refused with the message about item and not taken as a link.
    if (py::isinstance<py::tuple>(item)) {
        const py::tuple pair = item.cast<py::tuple>();
        if (pair.size() != 2)
            throw py::type_error("A link is given as (regulator, target).");
        // Kept as long long and compared in that width: 4294967297 does not match a link of
        // product 1, as it would after narrowing to int.
        const long long regulator = wholeArgument(pair[0], "regulator");
        const long long target = wholeArgument(pair[1], "target");
        // All matches are collected, not just the first, because a model may hold several links
        // between the same two products. Changing one of them silently would depend on their order
        // in the text.
        QList<ModelLink*> matches;
        for (ModelLink* link : model.links) {
            if (link->regulator == regulator && link->target == target)
                matches.append(link);
        }
        if (matches.isEmpty())
            throw py::key_error(text(QStringLiteral("The model has no link from %1 to %2.").arg(regulator).arg(target)));
        if (matches.size() > 1)
            throw py::value_error(text(QStringLiteral("The model has %1 links from %2 to %3; the change would be ambiguous.")
                                           .arg(matches.size())
                                           .arg(regulator)
                                           .arg(target)));
        ModelLink* link = matches.first();
        if (name == "and") {
            // The one parameter of a link that is not a number, so it takes a real True or False;
            // 1 is refused, just as True is refused for dc and hc.
            link->isAnd = boolArgument(value, "value");
        } else {
            // The slot points into the copied link, so the assignment below is the change itself.
            // For an unknown name it stays null and is reported before the value is looked at.
            double* slot = name == "dc" ? &link->dc : name == "hc" ? &link->hc : nullptr;
            if (!slot)
                throw py::value_error("A link's parameters are dc, hc and and, not \"" + name + "\".");
            *slot = realArgument(value, "value");
            // The test comes after the assignment, which does no harm because a refusal throws the
            // whole copy away.
            if (!std::isfinite(*slot))
                throw py::value_error("The value of " + name + " must be finite.");
        }
    } else {
        if (PyBool_Check(item.ptr()) || !PyIndex_Check(item.ptr()))
            throw py::type_error("item must be a product id (int) or a link (regulator, target), not " +
                                 typeName(item) + ".");
        const long long id = wholeArgument(item, "item");
        // The range test has to come before int(id): 4294967296 would wrap to 0 and silently
        // change product 0. An id outside the range takes the same path as an unknown one and
        // gives a KeyError that shows the number as it was given.
        ModelProd* product = id >= 0 && id <= INT_MAX ? model.product(int(id)) : nullptr;
        if (!product)
            throw py::key_error(text(QStringLiteral("The model has no product %1.").arg(id)));
        // As for links, a pointer into the copied product, or null for a name that is not a
        // parameter. The id itself is not offered, so a change cannot break the links that refer
        // to it.
        double* slot = name == "ini"   ? &product->ini
                       : name == "lim" ? &product->lim
                       : name == "deg" ? &product->deg
                       : name == "dif" ? &product->dif
                                       : nullptr;
        if (!slot)
            throw py::value_error("A product's parameters are ini, lim, deg and dif, not \"" + name + "\".");
        *slot = realArgument(value, "value");
        if (!std::isfinite(*slot))
            throw py::value_error("The value of " + name + " must be finite.");
    }
    // A finite value can still be one the model does not allow, so the changed copy goes through
    // the same check as parsed text before Python sees it.
    const QString refusal = PyModel::refusal(model);
    if (!refusal.isEmpty())
        throw py::value_error(text(refusal));
    return result;
}

// ---------------------------------------------------------------------------
// Dataset

// Search 1's simulation parameters, keyed by snake_case name; the
// SimParams columns of earlier versions are read as well.
class PySimParams
{
public:
    static constexpr const char* pythonName = "SimParams";
    static constexpr const char* makeIt = "read it as Dataset(path).sim_params";

    // Pairs the Python name of a value with the database column it comes from; simParamsItem()
    // accepts either one as a key.
    struct Key
    {
        const char* name;
        const char* column;
    };
    // The properties of the Python class are generated from this table, and each reads
    // PySimParams::values by name. A new row therefore also needs its line in simParams(), or
    // reading the property raises KeyError.
    static constexpr Key keys[] = {
        {"name", "Name"},
        {"dim_x", "DimX"},
        {"dim_y", "DimY"},
        {"dt", "Dt"},
        {"dx", "Dx"},
        {"frozen_num_steps", "FrozenNumSteps"},
        {"pre_man_num_steps", "PreManNumSteps"},
        {"post_man_num_steps", "PostManNumSteps"},
        {"final_growth_num_steps", "FinalGrowthNumSteps"},
        {"num_sims", "NumSims"},
        {"num_morphogens", "NumMorphogens"},
    };

    py::dict values; // by snake_case name, in the order of keys
};

std::shared_ptr<PySimParams> simParamsOf(py::handle self)
{
    // Used by every method of SimParams that takes a bare self, for the same reason as modelOf().
    return held<PySimParams>(self, PySimParams::makeIt);
}

py::object simParamsItem(py::handle self, const py::object& key)
{
    const std::shared_ptr<PySimParams> params = simParamsOf(self);
    // A key of another type skips the search and ends in the KeyError below, so params[3] behaves
    // like an unknown name.
    if (PyUnicode_Check(key.ptr())) {
        const std::string wanted = key.cast<std::string>();
        for (const PySimParams::Key& entry : PySimParams::keys) {
            // Both spellings lead to the same stored value: "DimX" and "dim_x" each give
            // values["dim_x"]. Iteration and keys() show the second form alone.
            if (wanted == entry.name || wanted == entry.column)
                return params->values[entry.name];
        }
    }
    // The original key object is set as the exception's value, so Python prints it as it does for
    // a dict. error_already_set then carries the pending error through the C++ frames.
    PyErr_SetObject(PyExc_KeyError, key.ptr());
    throw py::error_already_set();
}

// One dataset file, read once and kept in memory; read-only.
class PyDataset
{
public:
    static constexpr const char* pythonName = "Dataset";
    static constexpr const char* makeIt = "open it with vermalia.Dataset(path)";

    // Stores the path only; openDataset() does the reading, so that a failure can become the right
    // exception before an object exists.
    explicit PyDataset(const QString& path_) : path(path_) {}

    QString path;
    // Filled by openDataset() under the exclusive engine lock and read-only afterwards. Its
    // database connection is closed by then, so the members used later must already be in memory.
    CliDataset data;
    QStringList warnings; // what "vermalia-cli check" reports, read at opening
    // Owned here and lent to evaluate() as a raw pointer, which is valid because evaluate() holds
    // the dataset for the whole call.
    std::unique_ptr<Search> validation; // search 2's validation experiments, or null
};

std::shared_ptr<PyDataset> datasetOf(py::handle self)
{
    return held<PyDataset>(self, PyDataset::makeIt);
}

[[noreturn]] void raiseOsError(PyObject* type, int number, const std::string& message, const std::string& path)
{
    // With a tuple as its value Python builds the exception as type(number, message, path), which
    // fills errno, strerror and filename. PyErr_SetObject takes its own reference, so the
    // temporary tuple may go.
    PyErr_SetObject(type, py::make_tuple(number, message, path).ptr());
    throw py::error_already_set();
}

// str, bytes or os.PathLike as Qt's file name: the bytes os.fsencode gives,
// decoded as Qt decodes file names; TypeError for anything else.
QString pathArgument(const py::object& value)
{
    // An int is refused here on purpose of this test's three accepted forms: text, bytes, or an
    // object with __fspath__.
    if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) && !py::hasattr(value, "__fspath__"))
        throw py::type_error("path must be a str or an os.PathLike, not " + typeName(value) + ".");
    // os.fsencode turns all the accepted forms into the bytes the operating system uses, and keeps
    // names that are not valid text intact through Python's surrogate escapes. A str converted
    // directly to UTF-8 would fail on those.
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(value);
    const std::string bytes = encoded;
    return QFile::decodeName(QByteArray(bytes.data(), int(bytes.size())));
}

std::shared_ptr<PyDataset> openDataset(const QString& path)
{
    auto dataset = std::make_shared<PyDataset>(path);
    // The path inside the dataset is used from here on, so the name that is opened is exactly the
    // one that populationFront() and pickling use later.
    const QString& qpath = dataset->path;
    const QFileInfo info(qpath);
    // The reader calls everything that exists and is not a file a folder.
    if (info.exists() && !info.isFile() && !info.isDir())
        throw py::value_error(text(QStringLiteral("\"%1\" is not a dataset file: it is not a regular file.")
                                       .arg(oneLine(QDir::toNativeSeparators(qpath)))));
    QString error;
    bool opened = false;
    {
        // The order of these two lines matters at both ends. The GIL is released before the engine
        // lock is waited for, and since locals are destroyed in reverse, the engine lock is
        // dropped before the GIL is taken back. No Python object may be touched between the
        // braces, which is why failures leave as a flag and a QString.
        py::gil_scoped_release release;
        std::unique_lock<std::shared_mutex> lock(engineLock());
        opened = dataset->data.open(qpath, &error);
        // Both reads use the open connection, so they have to happen before close() below.
        if (opened) {
            dataset->warnings = dataset->data.warnings();
            dataset->validation = ValidationSet::load(dataset->data.db());
        }
        // Everything is in memory now. The connection belongs to this thread,
        // and the object may be deleted on another.
        if (dataset->data.db())
            dataset->data.db()->close();
    }
    // The sentence is the reader's own; only the exception type is chosen here. A missing path and
    // a folder become the matching OSError subclasses, so that scripts can catch them as for
    // open(); everything else is a ValueError.
    if (!opened) {
        if (!info.exists())
            raiseOsError(PyExc_FileNotFoundError, ENOENT, text(error), text(path));
        if (info.isDir())
            raiseOsError(PyExc_IsADirectoryError, EISDIR, text(error), text(path));
        throw py::value_error(text(error));
    }
    return dataset;
}

// The error/complexity front of a search's population (error, complexity,
// individual id), read from the file when asked: a long search's history is
// too large to load with every opening.
std::vector<std::tuple<double, int, int>> populationFront(const PyDataset& dataset)
{
    std::vector<std::tuple<double, int, int>> front;
    // Declared before the lock, so the lock is dropped first on every way out, including the early
    // return. The result is a vector of plain numbers, which pybind11 converts to Python tuples
    // once the GIL is held again.
    py::gil_scoped_release release;
    // Shared is enough, since nothing here reloads the type catalogue, but it keeps this read from
    // running while another thread's openDataset() replaces it.
    std::shared_lock<std::shared_mutex> lock(engineLock());
    // A separate connection, opened and closed in this call: the dataset's own was closed after
    // loading. If the file has gone or cannot be opened any more, the front is empty and no
    // exception is raised.
    DB db;
    db.setReadOnly(true);
    if (db.open(dataset.path) != DB::Opened)
        return front;
    const std::unique_ptr<QSqlQuery> members(db.exec(QStringLiteral("SELECT 1 FROM GenerationIndividual LIMIT 1")));
    // Tests for one row before building the Search, so a file without a population costs a single
    // small query. A query that could not be made counts as no population.
    if (members && members->next()) {
        // Lives only inside this block: its individuals are read into numbers and destroyed before
        // the connection they were loaded through is closed.
        const Search population(1, &db, true);
        for (const Individual* member : population.front())
            front.emplace_back(member->error(), member->complexity(), member->id());
    }
    db.close();
    return front;
}

const SimParams& paramsOf(const PyDataset& dataset)
{
    // Stands in for a search without parameters, so callers get default values and need no null
    // test. Being static, it can be returned by reference; otherwise the reference is into the
    // dataset and lives as long as that does.
    static const SimParams none;
    const SimParams* params = dataset.data.search()->simParams();
    return params ? *params : none;
}

std::shared_ptr<PySimParams> simParams(const PyDataset& dataset)
{
    const SimParams& params = paramsOf(dataset);
    auto result = std::make_shared<PySimParams>();
    // A reference to the dict inside the result, filled in the order of PySimParams::keys. Python
    // dicts keep insertion order, so this sequence is what keys(), values() and items() show.
    py::dict& dict = result->values;
    dict["name"] = text(params.name);
    dict["dim_x"] = params.dimX;
    dict["dim_y"] = params.dimY;
    dict["dt"] = params.dt;
    dict["dx"] = params.dx;
    dict["frozen_num_steps"] = params.frozenNumSteps;
    dict["pre_man_num_steps"] = params.preManNumSteps;
    dict["post_man_num_steps"] = params.postManNumSteps;
    dict["final_growth_num_steps"] = params.finalGrowthNumSteps;
    dict["num_sims"] = params.numSims;
    dict["num_morphogens"] = params.numMorphogens;
    return result;
}

py::object optionalName(bool present, const QString& name)
{
    // Both branches are wrapped as py::object because the conditional operator needs one common
    // type. None means that the record is absent, which stays distinct from a record whose name is
    // empty.
    return present ? py::object(py::str(text(name))) : py::object(py::none());
}

py::list experimentList(const PyDataset& dataset)
{
    // Built anew for each read, so a script may change the dicts freely.
    py::list list;
    const QList<SearchExperiment*>& experiments = dataset.data.search()->experiments();
    for (int j = 0; j < experiments.size(); ++j) {
        // May be null when the search refers to an experiment that the file does not hold. Such an
        // entry is still listed, with id 0, name None and empty lists, so that index keeps
        // matching the positions run() accepts.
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
            // Each injection adds one item to the list even when its record is absent, in which
            // case the item is None; the length is thus the number of injections.
            for (const ExperimentRNAi* injection : experiment->rnaiTreatments())
                rnais.append(optionalName(injection->rnai(), injection->rnai() ? injection->rnai()->name() : QString()));
        }
        dict["manipulation"] = optionalName(manipulation, manipulation ? manipulation->name() : QString());
        dict["drugs"] = drugs;
        dict["rnai"] = rnais;
        // Tells whether evaluate() can have a term for this experiment: without a target there is
        // nothing to measure a distance to.
        dict["has_target"] = experiment && Evaluator::targetMorphology(experiment) != nullptr;
        list.append(dict);
    }
    return list;
}

// The model to simulate: the given one, or Individual 1's, which must meet
// the invariants.
const Model& chosenModel(const PyDataset& dataset, const std::shared_ptr<PyModel>& given)
{
    // The reference returned points into the given model or into the dataset. The caller has to
    // keep both shared_ptrs for as long as it uses the model, as evaluate() and run() do with
    // their locals.
    if (given)
        return *given->model;
    const Model& model = *dataset.data.individual()->model();
    QString why;
    // Needed for the dataset's own model only: a PyModel has passed the same test when it was made
    // from text, a pickle or with_parameter(). The flag true makes the message speak of the
    // dataset's individual.
    if (!model.checkInvariants(&why))
        throw py::value_error(text(EvaluationReport::refusedModel(true, why)));
    return model;
}

std::shared_ptr<PyModel> optionalModel(const py::object& value)
{
    // A null result stands for "use Individual 1's model"; callers keep it and also use it as the
    // flag that chooses the wording of a refusal.
    if (value.is_none())
        return nullptr;
    return argument<PyModel>(value, "model", PyModel::makeIt);
}

// The command line's refusal of what cannot be simulated (the search's
// parameters, a starting morphology without living cells), before the
// evaluator builds its worms. It rasterises the morphologies: without the
// GIL, and under the engine lock as a simulation.
void refuseParameters(const PyDataset& dataset)
{
    // Carries the outcome across the GIL-free section as a Qt string; the exception is raised
    // after the section has ended.
    QString refusal;
    {
        py::gil_scoped_release release;
        std::shared_lock<std::shared_mutex> lock(engineLock());
        refusal = simulationRefusal(dataset.data.search());
    }
    if (!refusal.isEmpty())
        throw py::value_error(text(refusal));
}

[[noreturn]] void raiseMemoryError(const QString& sentence)
{
    // Leaves the sentence as the pending Python error, which error_already_set picks up on the
    // next line. A caller must hold the GIL, so evaluate() and run() call this after their
    // GIL-free sections.
    PyErr_SetString(PyExc_MemoryError, text(sentence).c_str());
    throw py::error_already_set();
}

int threadCount(const py::object& value)
{
    const long long threads = wholeArgument(value, "threads");
    // 0 is translated before the range test, which would refuse it. The result kept in
    // Evaluation.threads is the real number, not 0.
    if (threads == 0)
        return SearchSimulator::defaultThreadCount();
    // The comparison is made on the long long, so a huge number that was clamped by
    // wholeArgument() is refused here before the cast to int.
    if (threads < 1 || threads > SearchSimulator::maxThreadCount)
        throw py::value_error(text(QStringLiteral("threads must be 0 (every core) or a whole number from 1 to %1.")
                                       .arg(SearchSimulator::maxThreadCount)));
    return int(threads);
}

// As "vermalia-cli evaluate --max-error": any number but NaN.
double maxErrorArgument(const py::object& value)
{
    const double maxError = realArgument(value, "max_error");
    // Every comparison with NaN is false, so as a threshold it could never be passed. Infinity is
    // accepted and simply means no limit.
    if (std::isnan(maxError))
        throw py::value_error("max_error needs a number, not nan.");
    return maxError;
}

// ---------------------------------------------------------------------------
// Evaluation

// One term of an evaluation with its reading against the do-nothing network.
class PyTerm
{
public:
    static constexpr const char* pythonName = "Term";
    static constexpr const char* makeIt = "read it from evaluate(...).terms";

    // A copy of the engine's term and not a reference, so a Term stays valid after its Evaluation
    // is gone.
    EvaluationTerm term;
    // Empty when the do-nothing network gave no value for this place. It is shown as None by the
    // property, as NaN in to_numpy(), and is kept as None in a pickle.
    std::optional<double> baseline; // the do-nothing network's value of the same term

    // Exactly two words, both 10 characters long; termsArray() relies on that for the width of its
    // column.
    std::string kind() const { return term.isExperiment ? "experiment" : "morphology"; }
};

std::shared_ptr<PyTerm> termOf(py::handle self)
{
    return held<PyTerm>(self, PyTerm::makeIt);
}

py::object termItem(py::handle self, const std::string& key)
{
    // The term is checked before the key, so an uninitialised object raises TypeError whatever key
    // is asked for.
    const std::shared_ptr<PyTerm> t = termOf(self);
    if (key == "kind")
        return py::str(t->kind());
    if (key == "index")
        return py::int_(t->term.index);
    if (key == "name")
        return py::str(text(t->term.name));
    if (key == "distance")
        return py::float_(t->term.distance);
    // The first spelling is the one the command line's JSON uses, the second the name of the
    // Python property. Both stay valid.
    if (key == "lastStep" || key == "last_step")
        return py::float_(t->term.lastChange);
    if (key == "penalty")
        return py::float_(t->term.penalty);
    if (key == "steps")
        return py::int_(t->term.steps);
    if (key == "value")
        return py::float_(t->term.value());
    if (key == "reproduced")
        return py::bool_(EvaluationReport::reproduced(t->term));
    if (key == "baseline")
        return t->baseline ? py::object(py::float_(*t->baseline)) : py::object(py::none());
    throw py::key_error(key);
}

using PyTerms = std::vector<std::shared_ptr<PyTerm>>;

// The terms with the do-nothing network's value of each (at the same place).
PyTerms pyTerms(const QList<EvaluationTerm>& terms, const QList<EvaluationTerm>& baseline, bool experimentsOnly)
{
    PyTerms result;
    // The index runs over the full list even when morphologies are skipped, because it also pairs
    // each term with its baseline. With terms (morphology, experiment, experiment) and
    // experimentsOnly, k = 1 and 2 remain and take baseline 1 and 2; counting the kept terms would
    // pair them with 0 and 1.
    for (int k = 0; k < terms.size(); ++k) {
        if (experimentsOnly && !terms.at(k).isExperiment)
            continue;
        auto term = std::make_shared<PyTerm>();
        term->term = terms.at(k);
        // The baseline may be shorter or empty, when the do-nothing network could not be
        // evaluated; the remaining terms then keep an empty optional.
        if (k < baseline.size())
            term->baseline = baseline.at(k).value();
        result.push_back(term);
    }
    return result;
}

// What evaluate() returns: the engine's typed result (session/Evaluation.h)
// and its terms as Python objects, each with the do-nothing network's value
// at the same place. A validation score read back from a pickle holds its
// experiment terms only, which is all its rows show.
class PyEvaluation
{
public:
    static constexpr const char* pythonName = "Evaluation";
    static constexpr const char* makeIt = "get it from vermalia.evaluate(...)";

    // The source for error, seconds, mode and to_dict(). The Python terms below repeat its lists,
    // so code that fills one has to fill the other, as evaluate() does with pyTerms() and
    // unpickling does with splitTerms().
    Evaluation result;
    PyTerms terms;           // result.terms, in accumulation order
    PyTerms validationTerms; // the validation experiments' terms, with validation=True on a file that has them
};

std::shared_ptr<PyEvaluation> evaluationOf(py::handle self)
{
    return held<PyEvaluation>(self, PyEvaluation::makeIt);
}

py::list termList(const PyTerms& terms, bool reproducedOnly)
{
    // The list is new on each call but the Term objects in it are shared, so a script that removes
    // items changes its own list alone.
    py::list list;
    for (const std::shared_ptr<PyTerm>& term : terms) {
        if (!reproducedOnly || EvaluationReport::reproduced(term->term))
            list.append(py::cast(term));
    }
    return list;
}

// The terms as a NumPy structured array, one record per term.
py::object termsArray(const PyEvaluation& evaluation)
{
    // Starts at 1 so that the column keeps a usable width when there are no terms or all names are
    // empty. QString counts UTF-16 units, which is at least the number of characters NumPy counts:
    // a name of one emoji gives 2 where 1 is needed, so names are not cut off.
    size_t nameLength = 1;
    for (const std::shared_ptr<PyTerm>& term : evaluation.terms)
        nameLength = std::max(nameLength, size_t(term->term.name.size()));
    py::list dtype;
    // "experiment" and "morphology" both have 10 characters; a longer kind would be truncated by
    // NumPy without an error.
    dtype.append(py::make_tuple("kind", "U10"));
    dtype.append(py::make_tuple("index", "i4"));
    dtype.append(py::make_tuple("name", "U" + std::to_string(nameLength)));
    for (const char* column : {"distance", "last_step", "penalty", "value"})
        dtype.append(py::make_tuple(column, "f8"));
    dtype.append(py::make_tuple("steps", "i4"));
    dtype.append(py::make_tuple("reproduced", "?"));
    dtype.append(py::make_tuple("baseline", "f8"));
    py::list rows;
    for (const std::shared_ptr<PyTerm>& t : evaluation.terms) {
        const EvaluationTerm& term = t->term;
        // NumPy fills a structured record from a tuple by position, so this order must follow the
        // dtype above column for column. A list in place of the tuple would not be read as one
        // record. The absent baseline becomes NaN because a float column has no None.
        rows.append(py::make_tuple(t->kind(), term.index, text(term.name), term.distance, term.lastChange,
                                   term.penalty, term.value(), term.steps, EvaluationReport::reproduced(term),
                                   t->baseline ? *t->baseline : std::nan("")));
    }
    return py::module_::import("numpy").attr("array")(rows, py::arg("dtype") = dtype);
}

py::object termsFrame(const PyEvaluation& evaluation)
{
    py::module_ pandas;
    try {
        // Imported on demand, so that the module loads and everything else works without pandas.
        pandas = py::module_::import("pandas");
    } catch (const py::error_already_set& error) {
        // Only a failed import is reworded. Any other exception raised while pandas loads is
        // passed on, since "not installed" would be misleading for it.
        if (!error.matches(PyExc_ImportError))
            throw;
        PyErr_SetString(PyExc_ImportError, "to_pandas() needs pandas, which is not installed (python3-pandas).");
        throw py::error_already_set();
    }
    return pandas.attr("DataFrame")(termsArray(evaluation));
}

// Python terms back into the engine's terms and the do-nothing network's
// (given as their values, distance plus penalty, which is all a result
// reads of them).
void splitTerms(const PyTerms& given, QList<EvaluationTerm>* terms, QList<EvaluationTerm>* baseline)
{
    for (const std::shared_ptr<PyTerm>& term : given) {
        terms->append(term->term);
        // The term has just been appended, so the test holds only while every earlier term had a
        // baseline too. With baselines (0.5, none, 0.7), the first is taken at 0 + 1 == 1; the
        // third finds 1 + 1 against 3 terms and is left out. The list thus stops at the first gap
        // and never pairs a value with the wrong term.
        if (term->baseline && baseline->size() + 1 == terms->size()) {
            EvaluationTerm value;
            value.distance = *term->baseline;
            baseline->append(value);
        }
    }
}

// A typed result as plain dicts and lists, the keys and values of what
// --json prints from the same tree: a number is a float (None when not
// finite, as JSON's null), a whole number an int, a flag a bool, a word or
// a name a str.
py::object outputValue(const OutputValue& value)
{
    switch (value.kind()) {
    // Kinds without a value leave the switch and end in the None below. rowDict() drops them
    // before it gets here, so None in a row comes from a number.
    case OutputValue::Missing:
        break;
    case OutputValue::Number: {
        // Goes through the JSON form so that the test for a finite number is the one that --json
        // output uses; a value that is not a JSON double becomes None.
        const QJsonValue number = value.json();
        return number.isDouble() ? py::object(py::float_(number.toDouble())) : py::object(py::none());
    }
    case OutputValue::Whole:
        // Taken through QVariant to a 64-bit integer, so that Python shows an int and not a float
        // such as 5.0.
        return py::int_(value.json().toVariant().toLongLong());
    case OutputValue::Flag:
        return py::bool_(value.truth());
    case OutputValue::Word:
    case OutputValue::Name:
        return py::str(text(value.text()));
    }
    return py::none();
}

py::dict rowDict(const OutputRow& row)
{
    py::dict dict;
    for (const QPair<QString, OutputValue>& entry : row.values()) {
        // A missing value leaves no key at all, while a number that is not finite keeps its key
        // with None. Scripts can tell "not applicable" from "not finite" by this.
        if (!entry.second.isMissing())
            dict[py::str(text(entry.first))] = outputValue(entry.second);
    }
    return dict;
}

py::dict treeDict(const ResultTree& tree)
{
    // The values come first, then the lists, then the children, each in the tree's order, which is
    // the order the dict shows. A list without rows still gets its key, with an empty list.
    py::dict dict = rowDict(tree.values);
    for (const QPair<QString, QList<OutputRow>>& list : tree.lists) {
        py::list rows;
        for (const OutputRow& row : list.second)
            rows.append(rowDict(row));
        dict[py::str(text(list.first))] = rows;
    }
    for (const std::pair<QString, ResultTree>& child : tree.children)
        dict[py::str(text(child.first))] = treeDict(child.second);
    return dict;
}

py::object evaluationDict(const PyEvaluation& evaluation)
{
    return treeDict(evaluation.result.tree());
}

// Pickled states: plain tuples, so results travel back from process pools.
// fromState() builds a T from a state of size fields (fill reads them) and
// turns anything of the wrong shape into one ValueError.
template <typename T, typename Fill>
std::shared_ptr<T> fromState(const py::tuple& state, size_t size, Fill fill)
{
    // Made first and filled in place. If fill throws half way, the partly filled object is dropped
    // and Python gets no object.
    auto result = std::make_shared<T>();
    try {
        // The length is checked before fill runs, so fill may index the fields without testing. A
        // wrong length throws cast_error to share the handler with values of a wrong type.
        if (state.size() != size)
            throw py::cast_error();
        fill(*result);
    } catch (const py::cast_error&) {
        throw py::value_error(std::string("The pickled state is not one of a vermalia.") + T::pythonName + ".");
    }
    return result;
}

template <typename T, typename State>
py::list stateList(const std::vector<std::shared_ptr<T>>& items, State state)
{
    // The elements are turned into tuples here and not left as Term or Phase objects, so that a
    // pickled result consists of basic Python types and NumPy arrays.
    py::list list;
    for (const std::shared_ptr<T>& item : items)
        list.append(state(*item));
    return list;
}

py::tuple termState(const PyTerm& t)
{
    const EvaluationTerm& term = t.term;
    // Eight fields, read back by position in termFromState(); a change here needs the same change
    // there and in the size 8. kind, value and reproduced are left out because they are computed
    // from the others.
    return py::make_tuple(term.isExperiment, term.index, text(term.name), term.distance, term.lastChange, term.penalty,
                          term.steps, t.baseline ? py::object(py::float_(*t.baseline)) : py::object(py::none()));
}

std::shared_ptr<PyTerm> termFromState(const py::tuple& state)
{
    return fromState<PyTerm>(state, 8, [&state](PyTerm& t) {
        EvaluationTerm& term = t.term;
        term.isExperiment = state[0].cast<bool>();
        term.index = state[1].cast<int>();
        term.name = qtext(state[2].cast<std::string>());
        term.distance = state[3].cast<double>();
        term.lastChange = state[4].cast<double>();
        term.penalty = state[5].cast<double>();
        term.steps = state[6].cast<int>();
        // None stands for a baseline that was absent, and leaves the optional empty as it was
        // before pickling.
        if (!state[7].is_none())
            t.baseline = state[7].cast<double>();
    });
}

py::tuple evaluationState(const PyEvaluation& e)
{
    const Evaluation& r = e.result;
    // Stays None when no validation was scored, so the state has six fields either way and the
    // reader can tell the two cases apart by the last one.
    py::object validation = py::none();
    // The score's own term lists are not stored twice: the Python terms carry their baselines, and
    // both lists are rebuilt from them on reading.
    if (const std::optional<ValidationSet::Score>& v = r.validation)
        validation = py::make_tuple(v->error, v->reproduced, v->experiments, v->baselineError, v->baselineReproduced,
                                    stateList(e.validationTerms, &termState));
    return py::make_tuple(r.error, stateList(e.terms, &termState), r.seconds, r.fast, r.threads, validation);
}

// A state of five fields is one pickled before evaluations held validation.
std::shared_ptr<PyEvaluation> evaluationFromState(const py::tuple& state)
{
    // The size asked for is 5 only when the state has 5 fields; any other length is compared with
    // 6. So 5 and 6 are accepted, while 4 or 7 fail in fromState().
    return fromState<PyEvaluation>(state, state.size() == 5 ? 5 : 6, [&state](PyEvaluation& e) {
        Evaluation& r = e.result;
        r.error = state[0].cast<double>();
        for (const py::handle term : state[1].cast<py::list>())
            e.terms.push_back(termFromState(term.cast<py::tuple>()));
        // Needs e.terms complete, as it rebuilds the engine's terms and baseline from them;
        // to_dict() reads those and not the Python terms.
        splitTerms(e.terms, &r.terms, &r.baseline);
        r.seconds = state[2].cast<double>();
        r.fast = state[3].cast<bool>();
        r.threads = state[4].cast<int>();
        // The length is tested first, because a state of five fields has no state[5] to look at.
        if (state.size() < 6 || state[5].is_none())
            return;
        const py::tuple v = state[5].cast<py::tuple>();
        if (v.size() != 6)
            throw py::cast_error();
        ValidationSet::Score score;
        score.error = v[0].cast<double>();
        score.reproduced = v[1].cast<int>();
        score.experiments = v[2].cast<int>();
        score.baselineError = v[3].cast<double>();
        score.baselineReproduced = v[4].cast<int>();
        for (const py::handle term : v[5].cast<py::list>())
            e.validationTerms.push_back(termFromState(term.cast<py::tuple>()));
        // Has to run before the move on the next line: it fills the lists inside the local score.
        splitTerms(e.validationTerms, &score.terms, &score.baseline);
        r.validation = std::move(score);
    });
}

py::object evaluationItem(py::handle self, const std::string& key)
{
    const std::shared_ptr<PyEvaluation> e = evaluationOf(self);
    const Evaluation& r = e->result;
    if (key == "error")
        return py::float_(r.error);
    if (key == "terms")
        return termList(e->terms, false);
    // When no validation was scored the condition fails and the key ends in KeyError at the
    // bottom, just like a key that does not exist. The property validation_error gives None in the
    // same case.
    if (key == "validation" && r.validation)
        return treeDict(ValidationSet::tree(*r.validation));
    if (key == "seconds")
        return py::float_(r.seconds);
    if (key == "mode")
        return py::str(r.fast ? "fast" : "exact");
    if (key == "threads")
        return py::int_(r.threads);
    throw py::key_error(key);
}

std::shared_ptr<PyEvaluation> evaluate(const py::object& datasetObject, const py::object& modelObject,
                                       const py::object& threadsObject, const py::object& fastObject,
                                       const py::object& maxErrorObject, const py::object& validationObject)
{
    // Arguments are checked in the order of the signature and all of them before any simulation
    // starts, so a wrong type is reported at once. The shared_ptr also keeps the dataset alive
    // while the GIL is released.
    const std::shared_ptr<PyDataset> dataset = argument<PyDataset>(datasetObject, "dataset", PyDataset::makeIt);
    const std::shared_ptr<PyModel> given = optionalModel(modelObject);
    const int count = threadCount(threadsObject);
    const bool fast = boolArgument(fastObject, "fast");
    const double maxError = maxErrorArgument(maxErrorObject);
    // Null both when validation was not asked for and when the file has no validation experiments;
    // the two cases then run alike, and the result simply has no validation part.
    Search* validation = boolArgument(validationObject, "validation") ? dataset->validation.get() : nullptr;
    // Takes and drops the engine lock on its own. It must stay outside the block below, which
    // holds the same lock: locking a shared_mutex twice in one thread is not allowed.
    refuseParameters(*dataset);
    const Model& model = chosenModel(*dataset, given);
    auto result = std::make_shared<PyEvaluation>();
    Evaluation& r = result->result;
    // Starts with ok false and an empty message, and is written by calcError(). That default
    // matters for the order of the checks after the block.
    SimNetwork::CompileResult compiled;
    QString failure;
    ValidationSet::Score score;
    {
        py::gil_scoped_release release;
        std::shared_lock<std::shared_mutex> lock(engineLock());
        QElapsedTimer clock;
        // Started once the engine lock is held, so the time spent waiting for another thread that
        // opens a dataset is not counted in seconds.
        clock.start();
        Evaluator evaluator(dataset->data.search());
        evaluator.setThreadCount(count);
        evaluator.setFastMode(fast);
        r.error = evaluator.calcError(model, maxError, &r.terms, &compiled);
        // Read before the baseline is computed, so without validation seconds covers the model's
        // own evaluation only, including the construction of the evaluator.
        r.seconds = clock.nsecsElapsed() / 1e9;
        failure = evaluator.failure();
        // The do-nothing network is evaluated only after a successful run; otherwise r.baseline
        // stays empty and an exception follows anyway.
        if (failure.isEmpty() && compiled.ok)
            r.baseline = EvaluationReport::baselineTerms(&evaluator);
        // Search 2's experiments, scored beside the training ones; seconds
        // then counts everything, as "vermalia-cli evaluate --json --validation".
        if (!failure.isEmpty() || !compiled.ok)
            validation = nullptr;
        // A score that fails clears the pointer, so the half-filled score is not used afterwards.
        // If it also left a sentence in failure, that is raised below.
        if (validation && !ValidationSet::score(validation, model, count, fast, nullptr, &score, &failure))
            validation = nullptr;
        if (validation)
            r.seconds = clock.nsecsElapsed() / 1e9;
    }
    // Tested before compiled.ok: if the worms could not be made, compiled may still hold its
    // initial false with an empty message, and the next test would then report a refused model
    // without a reason.
    if (!failure.isEmpty())
        raiseMemoryError(failure);
    if (!compiled.ok)
        throw py::value_error(text(EvaluationReport::refusedModel(!given, compiled.message)));
    r.fast = fast;
    r.threads = count;
    result->terms = pyTerms(r.terms, r.baseline, false);
    if (validation) {
        // Built from the lists inside score, so this has to come before the score is moved into
        // the result on the next line.
        result->validationTerms = pyTerms(score.terms, score.baseline, true);
        r.validation = std::move(score);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Run

int experimentIndex(const PyDataset& dataset, const py::object& experiment)
{
    const QList<SearchExperiment*>& experiments = dataset.data.search()->experiments();
    const int count = experiments.size();
    // A str is always a name, even if it looks like a number: "3" searches for an experiment
    // called 3. When several share a name the first one is taken, and entries without an
    // experiment are passed over.
    if (PyUnicode_Check(experiment.ptr())) {
        const QString wanted = qtext(experiment.cast<std::string>());
        for (int j = 0; j < count; ++j) {
            const Experiment* candidate = experiments.at(j)->experiment();
            if (candidate && candidate->name() == wanted)
                return j;
        }
        throw py::key_error(text(QStringLiteral("The search has no experiment \"%1\".").arg(wanted)));
    }
    if (PyBool_Check(experiment.ptr()) || !PyIndex_Check(experiment.ptr()))
        throw py::type_error("experiment must be an index (int) or a name (str), not " + typeName(experiment) + ".");
    const long long index = wholeArgument(experiment, "experiment");
    // With 5 experiments the valid indices are -5 to 4: -1 gives 4 and -5 gives 0, while 5 and -6
    // are refused. The test is on the long long, so a clamped huge number fails here and the final
    // cast to int cannot lose anything.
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
    // From here on the capsule is the owner. The array refers to the capsule as its base, and
    // NumPy keeps the base alive for the array and for every view of it, so the vector is deleted
    // after the last of them has gone.
    std::vector<T>* raw = values.release();
    py::capsule owner(raw, [](void* pointer) { delete static_cast<std::vector<T>*>(pointer); });
    // Empty strides make pybind11 compute row-major ones from the shape. The product of the shape
    // must equal the number of elements, which is the caller's duty; passing an owner is what
    // stops pybind11 from copying the data.
    return py::array(py::dtype::of<T>(), std::move(shape), {}, raw->data(), owner);
}

// One phase end of a run, gathered without the GIL.
struct PhaseFields
{
    // Plain C++ types throughout, because phaseFields() fills this while the GIL is released;
    // run() turns it into a PyPhase afterwards.
    std::string status;
    int number = 0;
    int steps = 0;
    double change = 0.0;
    std::string statusLine;
    std::unique_ptr<std::vector<double>> fields; // products x cells, cell = x + y * dimX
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
    // Both factors are widened before the multiplication, so the product is not computed in int.
    const size_t cells = size_t(worm.dimX) * size_t(worm.dimY);
    // Each field is a dimY x dimX image already (cell x + y * dimX): one copy each.
    phase.fields = std::make_unique<std::vector<double>>(cells * products, 0.0);
    // Products beyond the worm's own fields are skipped and keep the zeros they were created with.
    // For an image of 3 x 2 cells, product 2 starts at 2 * 6 = 12, and its cell x = 1, y = 1 lies
    // at 12 + 1 + 1 * 3 = 16.
    for (size_t k = 0; k < products && int(k) < worm.fieldCount; ++k)
        std::memcpy(phase.fields->data() + k * cells, worm.fields[k].data(), cells * sizeof(double));
    phase.alive = std::make_unique<std::vector<std::uint8_t>>(cells);
    const unsigned char* mask = worm.mask.data();
    // Any non-zero mask byte becomes exactly 1, because run() reinterprets these bytes as NumPy
    // bools, whose valid bytes are 0 and 1.
    for (size_t c = 0; c < cells; ++c)
        (*phase.alive)[c] = mask[c] != 0 ? 1 : 0;
    return phase;
}

// One phase end: its fields (products, DimY, DimX) and living cells (DimY, DimX).
class PyPhase
{
public:
    static constexpr const char* pythonName = "Phase";
    static constexpr const char* makeIt = "read it from run(...).phases";

    std::string name;
    int number = 0;
    int steps = 0;
    double change = 0.0;
    std::string statusLine;
    // Both arrays are reference-counted Python objects, so a PyPhase may be made, copied or
    // destroyed only with the GIL held.
    py::array fields;
    py::array alive;
};

std::shared_ptr<PyPhase> phaseOf(py::handle self)
{
    return held<PyPhase>(self, PyPhase::makeIt);
}

// The fields one row per cell (cells x products), the layout of end-worm.csv
// and of earlier versions: a view of the same buffer.
py::object cellFields(const PyPhase& phase)
{
    const py::ssize_t products = phase.fields.shape(0);
    const py::ssize_t cells = phase.fields.shape(1) * phase.fields.shape(2);
    // A shape of (2, 3, 4) becomes (2, 12) and, transposed, (12, 2): the row is the cell x + y *
    // DimX, the column the product. Writing through the result changes the phase's own array where
    // it is a view.
    return phase.fields.attr("reshape")(products, cells).attr("T");
}

py::object maskedFields(const PyPhase& phase)
{
    const py::module_ numpy = py::module_::import("numpy");
    // In a NumPy mask True means hidden, so the living cells have to be inverted. broadcast_to
    // then repeats the (DimY, DimX) mask for each product without storing it again.
    const py::object dead = numpy.attr("broadcast_to")(numpy.attr("logical_not")(phase.alive), phase.fields.attr("shape"));
    return numpy.attr("ma").attr("masked_array")(phase.fields, py::arg("mask") = dead);
}

py::object phaseItem(py::handle self, const std::string& key)
{
    const std::shared_ptr<PyPhase> p = phaseOf(self);
    if (key == "phase" || key == "name")
        return py::str(p->name);
    if (key == "number")
        return py::int_(p->number);
    if (key == "steps")
        return py::int_(p->steps);
    if (key == "change")
        return py::float_(p->change);
    if (key == "status_line")
        return py::str(p->statusLine);
    // Differs from the attribute of the same name: indexing gives the flat cells x products
    // layout, phase.fields the images.
    if (key == "fields")
        return cellFields(*p);
    // Flattened in row-major order, so entry x + y * DimX matches the rows of cellFields().
    if (key == "alive")
        return p->alive.attr("reshape")(-1);
    throw py::key_error(key);
}

// What run() returns: the experiment and its phase ends.
class PyRun
{
public:
    static constexpr const char* pythonName = "Run";
    static constexpr const char* makeIt = "get it from vermalia.run(...)";

    std::string experiment;
    int index = 0;
    // Ascending, as the network gives its ids; position k here is the first index into the fields
    // of each phase.
    std::vector<int> products;
    int dimX = 0;
    int dimY = 0;
    // Shared with Python: a Phase taken from the list stays valid after the Run has been deleted.
    std::vector<std::shared_ptr<PyPhase>> phases;
};

std::shared_ptr<PyRun> runOf(py::handle self)
{
    return held<PyRun>(self, PyRun::makeIt);
}

py::object runItem(py::handle self, const std::string& key)
{
    const std::shared_ptr<PyRun> r = runOf(self);
    if (key == "experiment")
        return py::str(r->experiment);
    if (key == "index")
        return py::int_(r->index);
    if (key == "products")
        return py::cast(r->products);
    // Rows first, as NumPy orders an image, so it equals the shape of each phase's alive array.
    if (key == "shape")
        return py::make_tuple(r->dimY, r->dimX);
    if (key == "phases")
        return py::cast(r->phases);
    throw py::key_error(key);
}

py::tuple phaseState(const PyPhase& p)
{
    // The arrays are handed to pickle as they are, and NumPy stores their contents, shape and
    // type. The order of the seven fields is what phaseFromState() reads.
    return py::make_tuple(p.name, p.number, p.steps, p.change, p.statusLine, p.fields, p.alive);
}

std::shared_ptr<PyPhase> phaseFromState(const py::tuple& state)
{
    return fromState<PyPhase>(state, 7, [&state](PyPhase& p) {
        p.name = state[0].cast<std::string>();
        p.number = state[1].cast<int>();
        p.steps = state[2].cast<int>();
        p.change = state[3].cast<double>();
        p.statusLine = state[4].cast<std::string>();
        // ensure() gives a null array and no exception when the object cannot be converted, hence
        // the test below. Asking for C order keeps the promise that cellFields() can reshape
        // without a copy.
        p.fields = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(state[5]);
        p.alive = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(state[6]);
        // The number of dimensions is required because cellFields() and maskedFields() index the
        // shape; anything else is reported as a wrong state.
        if (!p.fields || !p.alive || p.fields.ndim() != 3 || p.alive.ndim() != 2)
            throw py::cast_error();
    });
}

py::tuple runState(const PyRun& r)
{
    // The height comes before the width here, and runFromState() reads them in the same order.
    return py::make_tuple(r.experiment, r.index, r.products, r.dimY, r.dimX, stateList(r.phases, &phaseState));
}

std::shared_ptr<PyRun> runFromState(const py::tuple& state)
{
    return fromState<PyRun>(state, 6, [&state](PyRun& r) {
        r.experiment = state[0].cast<std::string>();
        r.index = state[1].cast<int>();
        r.products = state[2].cast<std::vector<int>>();
        r.dimY = state[3].cast<int>();
        r.dimX = state[4].cast<int>();
        for (const py::handle phase : state[5].cast<py::list>())
            r.phases.push_back(phaseFromState(phase.cast<py::tuple>()));
    });
}

// The image (DimY, DimX) of one product at one phase end.
py::object runField(py::handle self, const py::object& productObject, const py::object& phaseObject)
{
    const std::shared_ptr<PyRun> r = runOf(self);
    const long long product = wholeArgument(productObject, "product");
    // The ids are ints and are compared with a long long, so a number outside the int range is
    // simply not found and gives the KeyError.
    const auto found = std::find(r->products.begin(), r->products.end(), product);
    if (found == r->products.end())
        throw py::key_error(text(QStringLiteral("The run has no product %1.").arg(product)));
    const long long count = (long long)r->phases.size();
    const long long phase = wholeArgument(phaseObject, "phase");
    // Counts from the end for negative numbers as a Python list does: with 4 phase ends, -1 is the
    // last and -4 the first. A run without phase ends refuses every index, the default included.
    if (phase < -count || phase >= count)
        throw py::index_error(text(QStringLiteral("The phase index %1 is out of range: the run has %2 phase ends.")
                                       .arg(phase)
                                       .arg(count)));
    const PyPhase& chosen = *r->phases.at(size_t(phase < 0 ? phase + count : phase));
    // Indexing the first axis with an integer yields a (DimY, DimX) view, so the image shares its
    // memory with phase.fields.
    return chosen.fields[py::int_(found - r->products.begin())];
}

std::shared_ptr<PyRun> run(const py::object& datasetObject, const py::object& experimentChoice,
                           const py::object& modelObject, const py::object& fastObject)
{
    const std::shared_ptr<PyDataset> dataset = argument<PyDataset>(datasetObject, "dataset", PyDataset::makeIt);
    const int index = experimentIndex(*dataset, experimentChoice);
    const std::shared_ptr<PyModel> given = optionalModel(modelObject);
    const bool fast = boolArgument(fastObject, "fast");
    // Search and experiment are raw pointers into the dataset, which the shared_ptr above keeps
    // alive until this function returns.
    Search* search = dataset->data.search();
    Experiment* experiment = search->experiments().at(index)->experiment();
    if (!experiment)
        throw py::value_error(text(QStringLiteral("Experiment %1 of the search is missing from the dataset.").arg(index)));
    refuseParameters(*dataset);
    const Model& model = chosenModel(*dataset, given);

    // Declared outside the block below because the results outlive the run itself: the simulator
    // is destroyed inside the block, without the GIL, and only these copies are left for Python.
    std::vector<PhaseFields> phases;
    QList<int> productIds;
    QString failure;
    bool outOfMemory = false;
    int dimX = 0;
    int dimY = 0;
    {
        py::gil_scoped_release release;
        std::shared_lock<std::shared_mutex> lock(engineLock());
        // Declared after the lock, so it is destroyed while the engine lock is still held.
        ExperimentRun experimentRun(search, experiment, model);
        try {
            // As the command line: worms (or copies of their fields) too large
            // for the machine are a sentence, not an abort.
            const SimNetwork::CompileResult compiled = experimentRun.load();
            // The three outcomes exclude one another: a refused model, an experiment without a
            // worm to show, or a real run. The displayed worm is used without a further null test
            // in the last branch for its size, which this chain makes valid.
            if (!compiled.ok) {
                failure = EvaluationReport::refusedModel(!given, compiled.message);
            } else if (!experimentRun.displayedWorm() || experimentRun.simulator()->worms().isEmpty()) {
                failure = QStringLiteral("The experiment \"%1\" has no starting morphology.").arg(experiment->name());
            } else {
                // As "vermalia-cli run --fast".
                experimentRun.simulator()->network().setFastMode(fast);
                // Copied now because the callback below needs the number of products, and the
                // network no longer exists when the result is built.
                productIds = experimentRun.simulator()->network().productIds();
                dimX = experimentRun.displayedWorm()->dimX;
                dimY = experimentRun.displayedWorm()->dimY;
                const bool stepped = experimentRun.run([&](const ExperimentRun::PhaseEnd& end) {
                    const Worm* worm = experimentRun.displayedWorm();
                    // The closing "End" event is not a phase of its own and is left out. The
                    // fields are copied during the callback, since the next phase goes on changing
                    // the same simulation.
                    if (end.status != QLatin1String("End") && worm)
                        phases.push_back(phaseFields(experimentRun, end, *worm, size_t(productIds.size())));
                });
                // Phases that ended before the refused step may already be in the list, but the
                // failure set here makes the function throw, so Python gets no partial run.
                if (!stepped)
                    failure = ExperimentRun::refusedStepMessage();
            }
        } catch (const std::bad_alloc&) {
            // Only noted here and raised once the GIL is back. The copied phases are freed first,
            // which gives room for composing the sentence that follows.
            outOfMemory = true;
            phases.clear();
            const SimParams& params = paramsOf(*dataset);
            failure = memoryFailure(model.usedProducts(anchorProductCount).size(), params.dimX, params.dimY,
                                    params.numMorphogens);
        }
    }
    // The flag separates the two kinds of failure that share one string: lack of memory becomes
    // MemoryError, everything else ValueError.
    if (outOfMemory)
        raiseMemoryError(failure);
    if (!failure.isEmpty())
        throw py::value_error(text(failure));

    auto result = std::make_shared<PyRun>();
    result->experiment = text(experiment->name());
    result->index = index;
    result->products.assign(productIds.begin(), productIds.end());
    result->dimX = dimX;
    result->dimY = dimY;
    const py::ssize_t products = py::ssize_t(productIds.size());
    // Back under the GIL: each buffer is moved into its NumPy array, so the fields exist once and
    // the entries of this vector are left empty.
    for (PhaseFields& fields : phases) {
        auto phase = std::make_shared<PyPhase>();
        phase->name = fields.status;
        phase->number = fields.number;
        phase->steps = fields.steps;
        phase->change = fields.change;
        phase->statusLine = fields.statusLine;
        phase->fields = ownedArray(std::move(fields.fields), {products, dimY, dimX});
        // bool has the size of one byte in NumPy, so viewing the 0 and 1 bytes as bool needs no
        // conversion. The view keeps the uint8 array, and through it the buffer, alive.
        phase->alive = ownedArray(std::move(fields.alive), {dimY, dimX}).attr("view")(py::dtype("bool"));
        result->phases.push_back(phase);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Bindings

// A property read through held(), so an uninitialised self raises TypeError.
template <typename T, typename Class, typename F>
void readonly(Class& cls, const char* name, F read, const char* doc)
{
    // Takes the bare handle and not a const T&, so that held() makes the check; pybind11 would
    // otherwise do the conversion with its own message. T is named explicitly at each call, and
    // read may be a lambda or a function such as &simParams.
    cls.def_property_readonly(
        name, [read](py::handle self) { return read(*held<T>(self, T::makeIt)); }, doc);
}

// The classes show as members of the package, which re-exports them.
template <typename Class>
void showInPackage(Class& cls)
{
    // pickle stores a class as this module name plus its own name and imports it from there, so
    // the package has to export every class that is passed here.
    cls.attr("__module__") = "vermalia";
}

} // namespace

} // namespace Vermalia

using namespace Vermalia;

PYBIND11_MODULE(_vermalia, module)
{
    // Signatures are written at the head of each docstring ("name(args)\n--\n\n"),
    // which is where inspect.signature() reads a built-in function's parameters.
    py::options options;
    // Applies to all definitions made while this object lives, which is the rest of the function.
    // Without it pybind11 would put its own signature line before the hand-written one, and
    // inspect.signature() would no longer find that at the head.
    options.disable_function_signatures();

    module.doc() = "The Vermalia engine: datasets, network models, the evaluator and experiment runs.";
    module.attr("__version__") = VERMALIA_VERSION;
    // Set up NumPy's C API now, under the GIL: its first use would otherwise
    // happen in whichever call first builds an array, racing other threads.
    py::module_::import("numpy");
    // pybind11 looks NumPy's function table up on first use and then keeps it. The two dtypes are
    // those that run() needs for its arrays.
    py::detail::npy_api::get();
    (void)py::dtype::of<double>();
    (void)py::dtype::of<std::uint8_t>();
    // Done at import so that an application object exists before any call can paint a morphology.
    ensureApplication();

    // The holder is a shared_ptr, as for every class here, because held() casts to one. A class
    // with another holder type could not go through it.
    py::class_<PyModel, std::shared_ptr<PyModel>> modelClass(module, "Model",
                                                             "Model(text)\n--\n\n"
                                                             "A regulatory network model, read from its one-line text form "
                                                             "\"(id ini lim deg dif|...*regulator target dc hc and|...)\". "
                                                             "Immutable: with_parameter() returns a changed copy.");
    showInPackage(modelClass);
    modelClass
        .def(py::init(&modelFromText), py::arg("text"),
             "__init__(self, text)\n--\n\n"
             "Parses and compiles the text; ValueError with the reason when it does not parse or compile, "
             "TypeError when text is not a str.")
        .def("__str__", [](py::handle self) { return text(modelOf(self)->model->toString()); })
        .def("__repr__", [](py::handle self) { return "vermalia.Model('" + text(modelOf(self)->model->toString()) + "')"; })
        .def("__eq__",
             [](py::handle self, const py::object& other) -> py::object {
                 // NotImplemented lets Python try the other operand and then fall back to
                 // identity, so model == 3 is False and raises nothing.
                 if (!py::isinstance<PyModel>(other))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 // Compares the exact states, not the text: two models that print alike can still
                 // differ in a later digit. Order counts as well, so the same products listed in
                 // another order make an unequal model.
                 return py::bool_(modelState(*modelOf(self)).equal(modelState(*modelOf(other))));
             })
        .def(
            "with_parameter", &withParameter, py::arg("item"), py::arg("name"), py::arg("value"),
            "with_parameter(self, item, name, value)\n--\n\n"
            "A copy of the model with one parameter changed, exactly (no text round trip).\n\n"
            "item: a product id, or a link as (regulator, target).\n"
            "name: a product's \"ini\", \"lim\", \"deg\" or \"dif\"; a link's \"dc\", \"hc\" or \"and\".\n"
            "value: a finite number (True or False for \"and\").\n\n"
            "Raises KeyError when the model has no such product or link, ValueError for another name, a "
            "value that is not finite or a model the network refuses, TypeError for a wrong type.");
    // Equality goes by value and there is no hash to match it, so hash() raises TypeError and a
    // Model cannot be a dict key or a member of a set.
    modelClass.attr("__hash__") = py::none();
    readonly<PyModel>(
        modelClass, "products",
        [](const PyModel& self) { return dictList(self.model->products, &productDict); },
        "The products in text order: dicts with id, ini, lim, deg, dif.");
    readonly<PyModel>(
        modelClass, "links",
        [](const PyModel& self) { return dictList(self.model->links, &linkDict); },
        "The links in text order: dicts with regulator, target, dc, hc, and.");
    readonly<PyModel>(
        modelClass, "used_links",
        [](const PyModel& self) { return dictList(self.model->linksWithin(anchorProductCount), &linkDict); },
        "The links between used products, in text order.");
    readonly<PyModel>(
        modelClass, "complexity", [](const PyModel& self) { return self.model->complexity(); },
        "2 per diffusing and 1 per other product, plus 1 per link.");
    readonly<PyModel>(
        modelClass, "used_complexity", [](const PyModel& self) { return self.model->complexityWithin(anchorProductCount); },
        "The complexity counted over the used products and the links between them.");
    readonly<PyModel>(
        modelClass, "used_products",
        [](const PyModel& self) {
            const QSet<int> used = self.model->usedProducts(anchorProductCount);
            // A QSet has no fixed order, so the ids are sorted to give the same list each time.
            std::vector<int> ids(used.begin(), used.end());
            std::sort(ids.begin(), ids.end());
            return ids;
        },
        "Sorted ids of products 0 to 3 and of every product that regulates them.");
    // Saving goes through modelOf(), so an uninitialised Model raises TypeError; loading uses
    // modelFromState() in place of __init__ and so avoids the text form.
    modelClass.def(py::pickle([](py::handle self) { return modelState(*modelOf(self)); }, &modelFromState));

    py::class_<PySimParams, std::shared_ptr<PySimParams>> paramsClass(
        module, "SimParams",
        "Search 1's simulation parameters: attributes and keys name, dim_x, dim_y, dt, dx, frozen_num_steps, "
        "pre_man_num_steps, post_man_num_steps, final_growth_num_steps, num_sims, num_morphogens. A read-only "
        "mapping; the SimParams column names (\"DimX\", ...) are accepted as keys too.");
    showInPackage(paramsClass);
    for (const PySimParams::Key& key : PySimParams::keys) {
        // Points to a string literal in the static table, so the getter that captures it can keep
        // using it for the life of the process.
        const char* name = key.name;
        paramsClass.def_property_readonly(
            name, [name](py::handle self) { return py::object(simParamsOf(self)->values[name]); },
            (std::string("The column ") + key.column + ".").c_str());
    }
    paramsClass
        .def("__getitem__", &simParamsItem, py::arg("key"))
        .def("__len__", [](py::handle self) { return simParamsOf(self)->values.size(); })
        .def("__iter__", [](py::handle self) { return py::iter(simParamsOf(self)->values); })
        .def("__contains__",
             [](py::handle self, const py::object& key) {
                 // Uses the same lookup as indexing, so "DimX" in params is True although
                 // iteration does not show it. Only KeyError means no: the TypeError for an
                 // uninitialised object is passed on.
                 try {
                     simParamsItem(self, key);
                     return true;
                 } catch (const py::error_already_set& error) {
                     if (!error.matches(PyExc_KeyError))
                         throw;
                     return false;
                 }
             })
        .def("keys", [](py::handle self) { return simParamsOf(self)->values.attr("keys")(); },
             "keys(self)\n--\n\nThe snake_case names, in the table's column order.")
        .def("values", [](py::handle self) { return simParamsOf(self)->values.attr("values")(); },
             "values(self)\n--\n\nThe values, in the order of keys().")
        .def("items", [](py::handle self) { return simParamsOf(self)->values.attr("items")(); },
             "items(self)\n--\n\nThe (snake_case name, value) pairs.")
        .def(
            "get",
            [](py::handle self, const py::object& key, const py::object& fallback) -> py::object {
                try {
                    return simParamsItem(self, key);
                } catch (const py::error_already_set& error) {
                    // As in __contains__, the default replaces a missing key and does not hide any
                    // other error.
                    if (!error.matches(PyExc_KeyError))
                        throw;
                    return fallback;
                }
            },
            py::arg("key"), py::arg("default") = py::none(),
            "get(self, key, default=None)\n--\n\nThe value of key (a snake_case name or a column name), or default.")
        .def("to_dict", [](py::handle self) { return py::dict(simParamsOf(self)->values); },
             "to_dict(self)\n--\n\nA plain dict with the snake_case names.")
        .def("__eq__",
             [](py::handle self, const py::object& other) -> py::object {
                 const py::dict values = simParamsOf(self)->values;
                 // Two SimParams, or a SimParams and a plain dict, are equal when all names and
                 // values agree. A plain dict has to use the snake_case names; one with the column
                 // names compares unequal.
                 if (py::isinstance<PySimParams>(other))
                     return py::bool_(values.equal(simParamsOf(other)->values));
                 if (py::isinstance<py::dict>(other))
                     return py::bool_(values.equal(other));
                 return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             })
        .def("__repr__", [](py::handle self) {
            return "vermalia.SimParams(" + py::repr(simParamsOf(self)->values).cast<std::string>() + ")";
        });
    paramsClass.def(py::pickle([](py::handle self) { return py::make_tuple(simParamsOf(self)->values); },
                               [](const py::tuple& state) {
                                   return fromState<PySimParams>(state, 1, [&state](PySimParams& p) {
                                       // Checked before the cast, because building a py::dict from
                                       // another object could attempt a conversion; this way
                                       // anything but a real dict is refused as a wrong state.
                                       if (!py::isinstance<py::dict>(state[0]))
                                           throw py::cast_error();
                                       p.values = state[0].cast<py::dict>();
                                   });
                               }));
    // No hash for the same reason as Model: equality goes by value.
    paramsClass.attr("__hash__") = py::none();

    py::class_<PyDataset, std::shared_ptr<PyDataset>> datasetClass(
        module, "Dataset", "Dataset(path)\n--\n\nA dataset file (.dat), read once and kept in memory; never written.");
    showInPackage(datasetClass);
    // The lambda joins the two steps, so a path of a wrong type fails in pathArgument() before the
    // file system is asked.
    datasetClass.def(py::init([](const py::object& path) { return openDataset(pathArgument(path)); }), py::arg("path"),
                     "__init__(self, path)\n--\n\n"
                     "Opens path (str, bytes or os.PathLike). FileNotFoundError when there is no such file, "
                     "IsADirectoryError for a folder, ValueError when it is not a complete dataset.");
    readonly<PyDataset>(datasetClass, "path", [](const PyDataset& self) { return text(self.path); }, "The path as given.");
    readonly<PyDataset>(
        datasetClass, "search_name", [](const PyDataset& self) { return text(self.data.search()->name()); },
        "Search 1's name.");
    readonly<PyDataset>(
        datasetClass, "warnings",
        [](const PyDataset& self) {
            std::vector<std::string> lines;
            for (const QString& line : self.warnings)
                lines.push_back(text(line));
            return lines;
        },
        "What \"vermalia-cli check\" reports about the file (empty for a clean one).");
    readonly<PyDataset>(datasetClass, "sim_params", &simParams, "Search 1's simulation parameters (a SimParams).");
    // Unlike its neighbours this property opens the file again on each read. A script that needs
    // the front more than once should keep the list, and a file that has been moved since opening
    // gives an empty one.
    readonly<PyDataset>(
        datasetClass, "front", &populationFront,
        "A search's population (the OUT of vermalia-search): its error/complexity front as (error, complexity, "
        "individual id) tuples, lowest error first, as \"vermalia-cli info\" lists it; empty for other files.");
    readonly<PyDataset>(datasetClass, "experiments", &experimentList,
                        "Search 1's experiments in order: dicts with index, id, name, manipulation, drugs (name, "
                        "start, end), rnai, has_target.");
    readonly<PyDataset>(
        datasetClass, "model_text",
        [](const PyDataset& self) { return text(self.data.individual()->model()->toString()); },
        "Individual 1's model in its text form.");
    // Each read makes a new copy, so dataset.model == dataset.model holds while "is" does not.
    readonly<PyDataset>(
        datasetClass, "model", [](const PyDataset& self) { return PyModel::copyOf(*self.data.individual()->model()); },
        "Individual 1's model (an exact copy).");
    datasetClass
        .def("__repr__", [](py::handle self) { return "vermalia.Dataset('" + text(datasetOf(self)->path) + "')"; })
        .def(py::pickle([](py::handle self) { return py::make_tuple(text(datasetOf(self)->path)); },
                        [](const py::tuple& state) {
                            // Only the path is pickled, and unpickling opens the file again with
                            // all its checks. The receiving process must therefore see the same
                            // file, and a relative path is resolved against its own working
                            // directory.
                            if (state.size() != 1)
                                throw py::value_error("The pickled dataset state is not (path,).");
                            return openDataset(pathArgument(state[0]));
                        }));

    py::class_<PyTerm, std::shared_ptr<PyTerm>> termClass(
        module, "Term",
        "One term of an evaluation: a starting morphology or an experiment with a target. Indexing with the "
        "keys of \"vermalia-cli evaluate --json\" (term[\"lastStep\"], ...) reads the same values.");
    showInPackage(termClass);
    readonly<PyTerm>(termClass, "kind", [](const PyTerm& t) { return t.kind(); }, "\"morphology\" or \"experiment\".");
    readonly<PyTerm>(termClass, "index", [](const PyTerm& t) { return t.term.index; },
                     "The morphology's index, or the experiment's index in the search.");
    readonly<PyTerm>(termClass, "name", [](const PyTerm& t) { return text(t.term.name); }, "The morphology's or experiment's name.");
    readonly<PyTerm>(termClass, "distance", [](const PyTerm& t) { return t.term.distance; }, "The grid distance to the target.");
    readonly<PyTerm>(termClass, "last_step", [](const PyTerm& t) { return t.term.lastChange; },
                     "The last step's change (infinite for a refused step).");
    readonly<PyTerm>(termClass, "penalty", [](const PyTerm& t) { return t.term.penalty; },
                     "The penalty for not settling (0 when it settled).");
    readonly<PyTerm>(termClass, "value", [](const PyTerm& t) { return t.term.value(); }, "distance + penalty.");
    readonly<PyTerm>(termClass, "steps", [](const PyTerm& t) { return t.term.steps; }, "The network steps made.");
    readonly<PyTerm>(termClass, "reproduced", [](const PyTerm& t) { return EvaluationReport::reproduced(t.term); },
                     "Whether value is at most 0.1.");
    readonly<PyTerm>(
        termClass, "baseline", [](const PyTerm& t) { return t.baseline ? py::object(py::float_(*t.baseline)) : py::object(py::none()); },
        "The do-nothing network's value of the same term (None when it could not be evaluated).");
    termClass.def("__getitem__", &termItem, py::arg("key"))
        .def(py::pickle([](py::handle self) { return termState(*termOf(self)); }, &termFromState))
        .def("__repr__", [](py::handle self) {
            // Held for the whole expression, which reads several of its members; py::repr supplies
            // Python's quoting for the name and its shortest form for the value.
            const std::shared_ptr<PyTerm> t = termOf(self);
            return "<vermalia.Term " + t->kind() + " " + std::to_string(t->term.index) + " " +
                   py::repr(py::str(text(t->term.name))).cast<std::string>() + " value " +
                   py::repr(py::float_(t->term.value())).cast<std::string>() + ">";
        });

    py::class_<PyEvaluation, std::shared_ptr<PyEvaluation>> evaluationClass(
        module, "Evaluation",
        "What evaluate() returns. Indexing with the keys of \"vermalia-cli evaluate --json\" (result[\"error\"], "
        "...) reads the same values.");
    showInPackage(evaluationClass);
    readonly<PyEvaluation>(evaluationClass, "error", [](const PyEvaluation& e) { return e.result.error; },
                           "The model's error (100 once it passed max_error).");
    readonly<PyEvaluation>(evaluationClass, "terms", [](const PyEvaluation& e) { return termList(e.terms, false); },
                           "The terms (Term) in the order they are added up.");
    readonly<PyEvaluation>(evaluationClass, "reproduced", [](const PyEvaluation& e) { return termList(e.terms, true); },
                           "The terms that are reproduced (value at most 0.1), in order.");
    readonly<PyEvaluation>(
        evaluationClass, "validation_error",
        [](const PyEvaluation& e) {
            const std::optional<ValidationSet::Score>& v = e.result.validation;
            // None means that no validation was scored, which keeps it apart from a true error of
            // 0.
            return v ? py::object(py::float_(v->error)) : py::object(py::none());
        },
        "The error on the validation experiments (search 2, on which no search selects), as \"Error\" reports it "
        "there; None unless evaluate(..., validation=True) found them.");
    readonly<PyEvaluation>(
        evaluationClass, "validation_terms",
        [](const PyEvaluation& e) { return termList(e.validationTerms, false); },
        "The validation experiments' terms (Term, index in search 2), each with its baseline; empty unless "
        "evaluate(..., validation=True) found them.");
    readonly<PyEvaluation>(
        evaluationClass, "validation_reproduced",
        [](const PyEvaluation& e) { return termList(e.validationTerms, true); },
        "The validation terms that are reproduced (value at most 0.1), in order: len() is the reproduced count.");
    readonly<PyEvaluation>(evaluationClass, "seconds", [](const PyEvaluation& e) { return e.result.seconds; },
                           "The wall time of the evaluation.");
    readonly<PyEvaluation>(evaluationClass, "mode", [](const PyEvaluation& e) { return e.result.fast ? "fast" : "exact"; },
                           "\"exact\" or \"fast\".");
    readonly<PyEvaluation>(evaluationClass, "fast", [](const PyEvaluation& e) { return e.result.fast; },
                           "Whether it ran in the fast mode.");
    readonly<PyEvaluation>(evaluationClass, "threads", [](const PyEvaluation& e) { return e.result.threads; },
                           "The thread count it ran with.");
    // Indexing, like the other entries in this chain, takes the bare self and goes through
    // evaluationOf(), so it is checked for an uninitialised object just like the properties.
    evaluationClass.def("__getitem__", &evaluationItem, py::arg("key"))
        .def(py::pickle([](py::handle self) { return evaluationState(*evaluationOf(self)); }, &evaluationFromState))
        .def("to_numpy", [](py::handle self) { return termsArray(*evaluationOf(self)); },
             "to_numpy(self)\n--\n\n"
             "The terms as a NumPy structured array with the columns kind, index, name, distance, last_step, "
             "penalty, value, steps, reproduced, baseline (NaN when absent).")
        .def("to_pandas", [](py::handle self) { return termsFrame(*evaluationOf(self)); },
             "to_pandas(self)\n--\n\nThe terms as a pandas DataFrame (the columns of to_numpy()); ImportError "
             "without pandas.")
        .def("to_dict", [](py::handle self) { return evaluationDict(*evaluationOf(self)); },
             "to_dict(self)\n--\n\nThe object \"vermalia-cli evaluate --json\" prints, as dicts and lists.")
        .def("__repr__", [](py::handle self) {
            const std::shared_ptr<PyEvaluation> e = evaluationOf(self);
            return "<vermalia.Evaluation error " + py::repr(py::float_(e->result.error)).cast<std::string>() + ", " +
                   std::to_string(e->terms.size()) + " terms>";
        });

    py::class_<PyPhase, std::shared_ptr<PyPhase>> phaseClass(
        module, "Phase",
        "One phase end of a run. fields has the shape (products, DimY, DimX): fields[k] is the image of "
        "run.products[k], row y, column x. Cells outside the worm (alive False) hold 0 in every product. "
        "phase[\"fields\"] and phase[\"alive\"] give the earlier flat layout (cells x products, cells), "
        "cell = x + y * DimX, as views of the same buffers.");
    showInPackage(phaseClass);
    readonly<PyPhase>(phaseClass, "name", [](const PyPhase& p) { return p.name; },
                      "\"Frozen\", \"Pre Man\", \"Post Man\" or \"Final Growth\".");
    readonly<PyPhase>(phaseClass, "number", [](const PyPhase& p) { return p.number; }, "The phase number, from 1.");
    readonly<PyPhase>(phaseClass, "steps", [](const PyPhase& p) { return p.steps; }, "The steps made in the phase.");
    readonly<PyPhase>(phaseClass, "change", [](const PyPhase& p) { return p.change; }, "The last step's change.");
    readonly<PyPhase>(phaseClass, "status_line", [](const PyPhase& p) { return p.statusLine; },
                      "The simulator window's status line at this phase end.");
    // Hands out the phase's own array and not a copy: a script that writes to it also changes what
    // phase["fields"] and run.field() show. A copy has to be asked for with NumPy's copy().
    readonly<PyPhase>(phaseClass, "fields", [](const PyPhase& p) { return p.fields; },
                      "float64 array (products, DimY, DimX); 0 outside the worm.");
    readonly<PyPhase>(phaseClass, "alive", [](const PyPhase& p) { return p.alive; },
                      "bool array (DimY, DimX): the living cells.");
    phaseClass.def("__getitem__", &phaseItem, py::arg("key"))
        .def(py::pickle([](py::handle self) { return phaseState(*phaseOf(self)); }, &phaseFromState))
        .def("masked", [](py::handle self) { return maskedFields(*phaseOf(self)); },
             "masked(self)\n--\n\nfields as a numpy.ma.MaskedArray that masks the cells outside the worm.")
        .def("__repr__", [](py::handle self) {
            const std::shared_ptr<PyPhase> p = phaseOf(self);
            return "<vermalia.Phase " + std::to_string(p->number) + " " + p->name + ", " + std::to_string(p->steps) +
                   " steps>";
        });

    py::class_<PyRun, std::shared_ptr<PyRun>> runClass(
        module, "Run",
        "What run() returns: the experiment, the compiled product ids and its phase ends. Indexing with the "
        "earlier dict keys (run[\"phases\"], ...) reads the same values.");
    showInPackage(runClass);
    readonly<PyRun>(runClass, "experiment", [](const PyRun& r) { return r.experiment; }, "The experiment's name.");
    readonly<PyRun>(runClass, "index", [](const PyRun& r) { return r.index; }, "The experiment's index in the search.");
    readonly<PyRun>(runClass, "products", [](const PyRun& r) { return r.products; },
                    "The compiled product ids: products[k] is fields[k] of every phase.");
    readonly<PyRun>(runClass, "shape", [](const PyRun& r) { return py::make_tuple(r.dimY, r.dimX); }, "(DimY, DimX).");
    readonly<PyRun>(runClass, "phases", [](const PyRun& r) { return r.phases; },
                    "The phase ends (Phase): Frozen, Pre Man, Post Man, Final Growth.");
    // field() takes the product's id and not its position: in a run with the products 0, 1, 2, 3,
    // 7, field(7) is fields[4].
    runClass.def("__getitem__", &runItem, py::arg("key"))
        .def(py::pickle([](py::handle self) { return runState(*runOf(self)); }, &runFromState))
        .def("field", &runField, py::arg("product"), py::arg("phase") = -1,
             "field(self, product, phase=-1)\n--\n\n"
             "The image (DimY, DimX) of the product with this id at one phase end (default: the last).")
        .def("__repr__", [](py::handle self) {
            const std::shared_ptr<PyRun> r = runOf(self);
            return "<vermalia.Run " + py::repr(py::str(r->experiment)).cast<std::string>() + ", " +
                   std::to_string(r->phases.size()) + " phase ends>";
        });

    // The defaults appear twice, as values here and as words in the signature line of the
    // docstring. pybind11 uses the values while inspect.signature() shows the words, so a change
    // to one, such as Evaluator::defaultMaxError, needs the same change in the other.
    module.def("evaluate", &evaluate, py::arg("dataset"), py::arg("model") = py::none(), py::arg("threads") = 0,
               py::arg("fast") = false, py::arg("max_error") = Evaluator::defaultMaxError,
               py::arg("validation") = false,
               "evaluate(dataset, model=None, threads=0, fast=False, max_error=1000.0, validation=False)\n--\n\n"
               "The error of a model over search 1's experiments, as an Evaluation.\n\n"
               "dataset: a Dataset.\n"
               "model: a Model, or None for Individual 1's.\n"
               "threads: 0 for every core, or 1 to 64; every count gives the same error.\n"
               "fast: True for the engine's fast mode (as vermalia-cli evaluate --fast).\n"
               "max_error: past it the evaluation stops and reports 100; any number but NaN.\n"
               "validation: True to score the validation experiments too (search 2 of the file, on which no "
               "search selects; all their terms, whatever max_error), as vermalia-cli evaluate --json "
               "--validation: validation_error, validation_terms and validation_reproduced of the result, and "
               "result[\"validation\"].\n\n"
               "Raises TypeError for an argument of the wrong type, ValueError for a value or a model the "
               "engine refuses, MemoryError when the worms do not fit in memory.");
    // As for evaluate(), the signature line repeats the defaults by hand. The model and the fast
    // flag may be given by position or by name, and experiment has no default.
    module.def("run", &run, py::arg("dataset"), py::arg("experiment"), py::arg("model") = py::none(),
               py::arg("fast") = false,
               "run(dataset, experiment, model=None, fast=False)\n--\n\n"
               "Runs one experiment through its phases, as \"Run Exper.\" does, and returns a Run.\n\n"
               "dataset: a Dataset.\n"
               "experiment: its index in the search (from 0, negative from the end) or its name.\n"
               "model: a Model, or None for Individual 1's.\n"
               "fast: True for the engine's fast mode (as vermalia-cli run --fast).\n\n"
               "Each phase end holds the fields (products, DimY, DimX) and the living cells (DimY, DimX) as "
               "NumPy arrays. Raises TypeError, IndexError or KeyError for an experiment that is not there, "
               "ValueError for what the engine refuses.");
    // The functions show as members of the package, which re-exports them.
    for (const char* name : {"evaluate", "run"})
        module.attr(name).attr("__module__") = "vermalia";
}
