// Shows the manipulation form on a lateral head graft, with the join
// selected, for a few seconds so that the screen can be captured:
//   manipulationform_screenshot [SECONDS] [DATASET MANIPULATION]
// With a dataset, a copy of it is opened and its manipulation of that id is
// shown instead, its root selected.
// Run it under a display (e.g. Xvfb) and grab the screen meanwhile. Not a test.
#include "db/DB.h"
#include "gui/manipulation/ManipulationForm.h"
#include "gui/manipulation/ManipulationGraphView.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace Vermalia;

namespace {

void addArea(AreaAction* action, const QVector<QPointF>& points)
{
    for (const QPointF& p : points)
        action->insertAreaPoint(p);
}

// Shows the form on the manipulation with selected chosen, for seconds.
int showForm(Manipulation* manipulation, DB* db, ManipulationAction* selected, int seconds)
{
    ManipulationForm form(manipulation, db);
    form.resize(1100, 720);
    form.move(0, 0);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.graph->selectAction(selected);
    std::printf("ready\n");
    std::fflush(stdout);
    QTest::qWait(seconds * 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
    const QString dataset = argc > 3 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath() : QString();
    const int shownId = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;

    // Keep the user's settings and files out of it.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
    QDir::setCurrent(scratch.path());

    const QString file = scratch.filePath(QStringLiteral("graft.dat"));
    if (dataset.isEmpty() ? !test::createScratchDataset(file, true) : !QFile::copy(dataset, file))
        return 1;
    DB db;
    if (db.open(file) != DB::Opened)
        return 1;
    TypeCatalogue::reload(&db);
    if (!dataset.isEmpty()) {
        Manipulation stored(shownId, &db);
        return showForm(&stored, &db, stored.root(), seconds);
    }
    {
        std::unique_ptr<Morphology> wild(TypeCatalogue::instance()->buildDefaultMorphology());
        wild->submit(&db);
        std::unique_ptr<Morphology> donor(TypeCatalogue::instance()->buildDefaultMorphology());
        donor->setName(QStringLiteral("Donor wild type"));
        donor->submit(&db);
    }

    // The host keeps its trunk and tail; the donor's head is grafted onto
    // the host's right flank, turned a quarter.
    Manipulation graft(&db);
    graft.setName(QStringLiteral("Lateral head graft"));
    CropAction* host = graft.insertCropAfter(graft.root());
    addArea(host, {{200, 95}, {-200, 95}, {-200, -400}, {200, -400}});
    JoinAction* join = graft.insertJoinAfter(host, new Morphology(2, &db));
    CropAction* donorHead = graft.insertCropAfter(join->fromAction2());
    addArea(donorHead, {{200, 400}, {-200, 400}, {-200, 105}, {200, 105}});
    join->setVect(QPointF(0, 60));
    join->setRot(-1.5707963267948966);

    return showForm(&graft, &db, join, seconds);
}
