/*
 * Keeps a gallery model as tab-separated text and turns it back into plain structs. The reader
 * makes one forward pass, so an individual has to stand before any generation that lists it, and
 * the writer emits its records in an order that satisfies this. Positions of individuals are
 * 1-based throughout, with 0 for no parent, while deme numbers start at 0.
 */
#include "tools/datasets/GalleryModel.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

namespace Vermalia {
namespace Datasets {

// Taken from the highest deme number, not from numDemes: generations of demes 0 and 2 give 3, and
// a model without generations gives 0.
int GalleryModel::numDemesUsed() const
{
    int count = 0;
    for (const GalleryGeneration& generation : generations)
        count = std::max(count, generation.deme + 1);
    return count;
}

// With shown 3 and four individuals the order is 3, 1, 2, 4. The value of shown is not checked
// here; a model from readGalleryModel has it in range.
QList<int> GalleryModel::storingOrder() const
{
    QList<int> order{shown};
    for (int i = 1; i <= individuals.size(); ++i)
        if (i != shown)
            order.append(i);
    return order;
}

QStringList galleryNames()
{
    return {QStringLiteral("3A"), QStringLiteral("3B"), QStringLiteral("3C"), QStringLiteral("3D"),
            QStringLiteral("3E"), QStringLiteral("3F"), QStringLiteral("8")};
}

namespace {

QString realText(double value)
{
    // Twelve significant digits, so 1/3 is written as 0.333333333333 and a value read back can
    // differ from the computed one in its last digits.
    return QString::number(value, 'g', 12);
}

} // namespace

// A file that cannot be opened leaves model untouched; after that it is reset, and a later failure
// leaves it partly filled, so use it only when true is returned. No record carries the name field,
// which is empty afterwards. The message is set only on failure.
bool readGalleryModel(const QString& path, GalleryModel* model, QString* message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *message = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    *model = GalleryModel();
    QTextStream in(&file);
    int lineNumber = 0;
    // Captures lineNumber by reference, so the message names the line being read, or the last line
    // for the checks after the loop.
    auto fail = [&](const QString& why) {
        *message = QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(why);
        return false;
    };
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The line is split untrimmed, so a trailing tab counts as one more, empty field and makes
        // the record fail.
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString& key = f.first();
        bool ok = true;
        if (key == QLatin1String("search") && f.size() == 2) {
            model->searchName = f[1];
        } else if (key == QLatin1String("seed") && f.size() == 2) {
            model->seed = f[1].toUInt(&ok);
        } else if (key == QLatin1String("started") && f.size() == 2) {
            model->started = f[1];
        } else if (key == QLatin1String("ended") && f.size() == 2) {
            model->ended = f[1];
        } else if (key == QLatin1String("show") && f.size() == 2) {
            model->shown = f[1].toInt(&ok);
        } else if (key == QLatin1String("params") && f.size() == 6) {
            model->searchParamsName = f[1];
            // One flag per conversion, because each call overwrites its flag and a later success
            // would hide an earlier failure.
            bool a, b, c, d;
            model->numDemes = f[2].toInt(&a);
            model->demesSize = f[3].toInt(&b);
            model->migrationPeriod = f[4].toInt(&c);
            model->saveIndividuals = f[5].toInt(&d);
            ok = a && b && c && d;
        } else if (key == QLatin1String("individual") && f.size() == 6) {
            GalleryIndividual individual;
            bool a, b, c, d;
            individual.error = f[1].toDouble(&a);
            individual.simTime = f[2].toDouble(&b);
            individual.parent1 = f[3].toInt(&c);
            individual.parent2 = f[4].toInt(&d);
            individual.model = f[5];
            ok = a && b && c && d && individual.model.startsWith(QLatin1Char('('));
            // The position this record is about to get: 5 when four individuals have been read.
            const int count = model->individuals.size() + 1;
            if (ok && (individual.parent1 < 0 || individual.parent1 > count || individual.parent2 < 0
                       || individual.parent2 > count))
                return fail(QStringLiteral("parent out of range"));
            model->individuals.append(individual);
        } else if (key == QLatin1String("generation") && f.size() >= 4) {
            GalleryGeneration generation;
            bool a, b, c;
            generation.deme = f[1].toInt(&a);
            generation.ind = f[2].toInt(&b);
            generation.time = f[3].toInt(&c);
            ok = a && b && c && generation.deme >= 0;
            // Members are optional and start at the fifth field. The loop ends at the first bad
            // member, which the shared check below reports.
            for (int i = 4; ok && i < f.size(); ++i) {
                const QStringList m = f[i].split(QLatin1Char(':'));
                if (m.size() != 3)
                    return fail(QStringLiteral("member needs individual:rank:crowdDist"));
                GalleryMember member;
                bool x, y, z;
                member.individual = m[0].toInt(&x);
                member.rank = m[1].toInt(&y);
                member.crowdDist = m[2].toDouble(&z);
                // Compares with the individuals read so far, not with the whole file.
                ok = x && y && z && member.individual >= 1
                     && member.individual <= model->individuals.size();
                generation.members.append(member);
            }
            model->generations.append(generation);
        } else {
            return fail(QStringLiteral("unknown or incomplete record"));
        }
        if (!ok)
            return fail(QStringLiteral("bad value"));
    }
    if (model->individuals.isEmpty())
        return fail(QStringLiteral("no individual"));
    // Has to wait for the end of the file, since the show record may come before the individuals
    // it points into.
    if (model->shown < 1 || model->shown > model->individuals.size())
        return fail(QStringLiteral("shown individual out of range"));
    return true;
}

// Names and comments are written unescaped, so they must not contain line breaks, nor the names
// tabs.
bool writeGalleryModel(const QString& path, const GalleryModel& model, const QStringList& comments)
{
    // QSaveFile collects the output in a temporary file and replaces path only on commit, so an
    // interrupted write keeps the previous contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    for (const QString& comment : comments)
        out << "# " << comment << '\n';
    out << "search\t" << model.searchName << '\n';
    out << "seed\t" << model.seed << '\n';
    out << "started\t" << model.started << '\n';
    out << "ended\t" << model.ended << '\n';
    out << "params\t" << model.searchParamsName << '\t' << model.numDemes << '\t' << model.demesSize
        << '\t' << model.migrationPeriod << '\t' << model.saveIndividuals << '\n';
    out << "show\t" << model.shown << '\n';
    for (const GalleryIndividual& individual : model.individuals)
        out << "individual\t" << realText(individual.error) << '\t' << realText(individual.simTime) << '\t'
            << individual.parent1 << '\t' << individual.parent2 << '\t' << individual.model << '\n';
    for (const GalleryGeneration& generation : model.generations) {
        out << "generation\t" << generation.deme << '\t' << generation.ind << '\t' << generation.time;
        for (const GalleryMember& member : generation.members)
            out << '\t' << member.individual << ':' << member.rank << ':' << realText(member.crowdDist);
        out << '\n';
    }
    // Empties the stream's own buffer into the file; text still held there at commit would be
    // lost.
    out.flush();
    return file.commit();
}

} // namespace Datasets
} // namespace Vermalia
