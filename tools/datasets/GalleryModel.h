#pragma once

// A gallery model as kept in the repository: the search that found it and
// the population it left, as plain text (tools/datasets/models/<name>.txt).
// Plain values only; nothing here touches a database.

#include <QList>
#include <QString>
#include <QStringList>

namespace Vermalia {
namespace Datasets {

struct GalleryIndividual
{
    double error = 0.0;
    double simTime = 0.0;
    int parent1 = 0;       // 1-based position in the individuals list, 0 for none
    int parent2 = 0;
    QString model;         // the model's text form
};

struct GalleryMember
{
    int individual = 0;    // 1-based position in the individuals list
    int rank = 0;
    double crowdDist = 0.0;
};

struct GalleryGeneration
{
    int deme = 0;          // 0-based deme number
    int ind = 0;           // generation number within the deme
    int time = 0;          // seconds since the start of the search
    QList<GalleryMember> members;
};

struct GalleryModel
{
    QString name;          // "3A" ... "8"
    QString searchName;
    quint32 seed = 0;
    QString started;       // "yyyy-MM-ddThh:mm:ss.zzzZ"
    QString ended;
    QString searchParamsName;
    int numDemes = 1;
    int demesSize = 1;
    int migrationPeriod = 0;
    int saveIndividuals = 1;
    // The model shown, a 1-based position in individuals; the dataset stores
    // it as Individual 1 and the others after it in list order.
    int shown = 1;
    QList<GalleryIndividual> individuals;
    QList<GalleryGeneration> generations;

    int numDemesUsed() const;
    // The individuals' positions in storing order: shown first.
    QList<int> storingOrder() const;
};

// The file format, one record per line, fields separated by tabs; lines
// starting with '#' and blank lines are ignored:
//   search <name>            seed <n>            started <date>   ended <date>
//   params <name> <numDemes> <demesSize> <migrationPeriod> <saveIndividuals>
//   show <individual>        (default 1)
//   individual <error> <simTime> <parent1> <parent2> <model text>
//   generation <deme> <ind> <time> <individual>:<rank>:<crowdDist> ...
// Returns false with a message naming the line on a malformed file.
bool readGalleryModel(const QString& path, GalleryModel* model, QString* message);
bool writeGalleryModel(const QString& path, const GalleryModel& model, const QStringList& comments);

// The seven gallery names in display order.
QStringList galleryNames();

} // namespace Datasets
} // namespace Vermalia
