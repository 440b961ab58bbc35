// The morphology form: the record form pattern (titles, name checks,
// settings), the images panel, "&All parameters", and a graph edit stored
// through the form and read back.
#include "db/DB.h"
#include "drawing/MorphologyItem.h"
#include "gui/morphology/MGLever.h"
#include "gui/morphology/MGNode.h"
#include "gui/morphology/MorphoGraphView.h"
#include "gui/morphology/MorphologyForm.h"
#include "gui/morphology/MorphologyImageWidget.h"
#include "gui/morphology/MorphologyView.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/MorphologyImage.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"
#include "tests/support/FileChoices.h"
#include "tests/support/ModalDialogWatcher.h"
#include "tests/support/TestSupport.h"

#include "SceneDrag.h"

#include <QAction>
#include <QPushButton>
#include <QBuffer>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Vermalia;

namespace {

// Every stored value of a morphology, one line per record, in list order.
QStringList describe(const Morphology& m)
{
    // Doubles are written with 17 significant digits, enough to tell any two different values
    // apart. Equal lists therefore mean equal stored values, with no tolerance.
    QStringList lines;
    lines << QStringLiteral("name %1").arg(m.name());
    const QList<Region*>& regions = m.regions();
    for (const Region* r : regions) {
        QStringList params;
        for (const RegionParam* p : r->params())
            params << QString::number(p->value, 'g', 17);
        // A region without a type is written as 0, so the description also works for incomplete
        // records.
        lines << QStringLiteral("region %1 [%2]").arg(r->type() ? r->type()->id() : 0).arg(params.join(QLatin1Char(' ')));
        for (const Organ* o : r->organs()) {
            QString line = QStringLiteral("  organ %1 %2 %3").arg(o->typeName()).arg(o->vecX, 0, 'g', 17).arg(o->vecY, 0, 'g', 17);
            if (const auto* s = dynamic_cast<const SpotOrgan*>(o))
                line += QStringLiteral(" rot %1").arg(s->rot, 0, 'g', 17);
            if (const auto* l = dynamic_cast<const LineOrgan*>(o))
                line += QStringLiteral(" ends %1 %2 %3 %4")
                            .arg(l->end1.x(), 0, 'g', 17)
                            .arg(l->end1.y(), 0, 'g', 17)
                            .arg(l->end2.x(), 0, 'g', 17)
                            .arg(l->end2.y(), 0, 'g', 17);
            lines << line;
        }
    }
    // Link ends are given as positions in the region list, because pointers differ between a
    // morphology and its reloaded copy. An end outside the list would show as -1.
    for (const RegionsLink* l : m.links())
        lines << QStringLiteral("link %1 -> %2 dist %3 ang %4 ratio %5")
                     .arg(regions.indexOf(l->from()))
                     .arg(regions.indexOf(l->to()))
                     .arg(l->dist(), 0, 'g', 17)
                     .arg(l->ang(), 0, 'g', 17)
                     .arg(l->ratio(), 0, 'g', 17);
    return lines;
}

// Encodes a plain image in memory. A new QImage has undefined pixels, so the fill is what makes
// its content predictable.
QByteArray pngBytes(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Succeeds only if all bytes were accepted. Empty content counts as success as well: it writes 0
// of 0 bytes and leaves an empty file, which refusedFiles needs. The file is closed on return.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test function, and each data row, runs between init and cleanup and so starts with empty
// settings and a new database holding just Alpha and Beta.
class TestMorphologyForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titles();
    void nameValidation_data();
    void nameValidation();
    void unchangedNameRunsNoLookup();

    void refusedFiles_data();
    void refusedFiles();
    void addImageThroughTheFileChoice_data();
    void addImageThroughTheFileChoice();
    void undecodableBytesShowRedSquare();
    void imagesPanelShowsAndHides();

    void allParametersSurvivesReopen();
    void sizeSurvivesReopen();
    void graphEditRedrawsWorm();
    void graphEditRoundTripsThroughDatabase();

private:
    // Open from init to cleanup; forms and morphologies borrow the raw pointer.
    std::unique_ptr<DB> db;
    // Record ids from the latest init; 0 until then.
    int alphaId = 0;
    int betaId = 0;
};

void TestMorphologyForm::initTestCase()
{
    // Must come before the first init, which clears all settings and may only do that to the
    // scratch ones.
    test::useScratchSettings();
}

// The order is fixed: the dataset has to exist before it is opened, and the catalogue has to be
// reloaded from it before default morphologies are built from its types. A failed check here skips
// the test function.
void TestMorphologyForm::init()
{
    // Otherwise a size or option saved by one test would decide how the form opens in the next.
    QSettings().clear();
    QVERIFY(test::createScratchDataset(QStringLiteral("scratch.dat"), true));
    db = std::make_unique<DB>();
    QCOMPARE(db->open(QStringLiteral("scratch.dat")), 0);
    TypeCatalogue::reload(db.get());
    for (const QString& name : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
        std::unique_ptr<Morphology> m(TypeCatalogue::instance()->buildDefaultMorphology());
        m->setName(name);
        // The id is stored through the conditional below, which picks the member to assign to.
        const int id = m->submit(db.get());
        QVERIFY(id > 0);
        (name == QStringLiteral("Alpha") ? alphaId : betaId) = id;
    }
}

void TestMorphologyForm::cleanup()
{
    // The forms were locals of the test and are gone by now, so nothing uses the database when it
    // closes and init can create the file anew.
    db.reset();
}

void TestMorphologyForm::titles()
{
    Morphology fresh;
    MorphologyForm newForm(&fresh, db.get());
    QCOMPARE(newForm.windowTitle(), QStringLiteral("New morphology"));
    // openingName is the name the form found when it opened. formAccepted can compare against it,
    // and for a new morphology it is empty.
    QVERIFY(newForm.openingName().isEmpty());

    Morphology stored(alphaId, db.get());
    MorphologyForm editForm(&stored, db.get());
    QCOMPARE(editForm.windowTitle(), QStringLiteral("Edit morphology"));
    QCOMPARE(editForm.openingName(), QStringLiteral("Alpha"));
    QCOMPARE(editForm.nameEdit->text(), QStringLiteral("Alpha"));
    QCOMPARE(editForm.menuBar->actions().first()->text(), QStringLiteral("&View"));
    QCOMPARE(editForm.allParametersAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    QCOMPARE(editForm.allParametersAction->statusTip(), QStringLiteral("Show all the parameters in the graph."));
}

// A row with an empty title expects the form to be accepted without a message. New and stored
// morphologies get the same texts for the same mistake.
void TestMorphologyForm::nameValidation_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString emptyTitle = QStringLiteral("Name is empty");
    const QString emptyText =
        QStringLiteral("The name of a morphology cannot be left blank. Please, specify a name for the morphology.");
    const QString sameTitle = QStringLiteral("Morphology with same name found");
    const QString sameText = QStringLiteral("The database already contains a morphology with the same name. "
                                            "Please, specify a different name for this morphology.");
    QTest::newRow("new morphology without a name") << false << QString() << emptyTitle << emptyText;
    QTest::newRow("stored morphology cleared") << true << QString() << emptyTitle << emptyText;
    QTest::newRow("new morphology with a stored name") << false << QStringLiteral("Beta") << sameTitle << sameText;
    QTest::newRow("stored morphology renamed to another's name")
        << true << QStringLiteral("Beta") << sameTitle << sameText;
    QTest::newRow("new morphology with a fresh name") << false << QStringLiteral("Gamma") << QString() << QString();
    QTest::newRow("stored morphology renamed to a fresh name")
        << true << QStringLiteral("Gamma") << QString() << QString();
}

void TestMorphologyForm::nameValidation()
{
    QFETCH(bool, stored);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, text);
    std::unique_ptr<Morphology> m(stored ? new Morphology(alphaId, db.get()) : new Morphology);
    MorphologyForm form(m.get(), db.get());
    // The form has to be on screen, because a refusal is also checked by its still being visible.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.nameEdit->setText(name);
    // setText does not send editingFinished, so the signal is sent by hand to make the form copy
    // the text into the record.
    emit form.nameEdit->editingFinished();
    QCOMPARE(m->name(), name);

    // Moves the focus away first; otherwise the last check would pass even if a refusal did not
    // return it to the name.
    form.addImageButton->setFocus();
    QSignalSpy accepted(&form, &QDialog::accepted);
    // In place before formAccepted, which opens the message box.
    test::MessageBoxCatcher catcher;
    form.formAccepted();
    if (title.isEmpty()) {
        QVERIFY(catcher.boxes().isEmpty());
        QCOMPARE(accepted.count(), 1);
        return;
    }
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes()[0].title, title);
    QCOMPARE(catcher.boxes()[0].text, text);
    QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Warning);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(form.isVisible());
    // focusWidget reports the form's own focus child, even if the window is not the active one.
    QCOMPARE(form.focusWidget(), form.nameEdit);
}

// Accepting with the opening name must not query the database, which also keeps a stored
// morphology from colliding with its own record.
void TestMorphologyForm::unchangedNameRunsNoLookup()
{
    Morphology m(alphaId, db.get());
    MorphologyForm form(&m, db.get());
    // Tracing starts after the morphology and form are built, so their own statements do not
    // count.
    db->setTraceStatements(true);
    db->clearStatementTrace();
    QSignalSpy accepted(&form, &QDialog::accepted);
    test::MessageBoxCatcher catcher;
    form.formAccepted();
    QCOMPARE(accepted.count(), 1);
    QVERIFY(catcher.boxes().isEmpty());
    QCOMPARE(db->statementTrace(), QStringList());

    // A changed name is looked up.
    Morphology other(alphaId, db.get());
    MorphologyForm renamed(&other, db.get());
    renamed.nameEdit->setText(QStringLiteral("Alpha 2"));
    // Called directly in place of the signal the line edit sends when editing ends.
    renamed.nameChanged();
    // Drops what loading the second morphology has traced, so that the one statement expected
    // below comes from formAccepted.
    db->clearStatementTrace();
    renamed.formAccepted();
    QCOMPARE(db->statementTrace().size(), 1);
    db->setTraceStatements(false);
}

// A file that opens but cannot be decoded gets a different message from one that cannot be opened.
// The .png and .jpg names show that content decides and not the extension.
void TestMorphologyForm::refusedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("text saved as .png") << QStringLiteral("notes.png") << QStringLiteral("Cannot understand file")
                                        << QStringLiteral("Unable to understand the format of the image file.");
    QTest::newRow("empty file") << QStringLiteral("empty.jpg") << QStringLiteral("Cannot understand file")
                                << QStringLiteral("Unable to understand the format of the image file.");
    QTest::newRow("missing file") << QStringLiteral("missing.png") << QStringLiteral("Cannot open file")
                                  << QStringLiteral("Unable to open the file.");
}

void TestMorphologyForm::refusedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QVERIFY(writeFile(QStringLiteral("notes.png"), "These are not the pixels you are looking for.\n"));
    QVERIFY(writeFile(QStringLiteral("empty.jpg"), QByteArray()));
    // Removes any leftover, as this row depends on the file not being there.
    QFile::remove(QStringLiteral("missing.png"));

    Morphology m;
    MorphologyForm form(&m, db.get());
    test::MessageBoxCatcher catcher;
    // A refused file is reported once and leaves the record, the widgets and the panel as they
    // were.
    QVERIFY(!form.addImageFile(file));
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes()[0].title, title);
    QCOMPARE(catcher.boxes()[0].text, text);
    QCOMPARE(catcher.boxes()[0].icon, QMessageBox::Critical);
    QCOMPARE(m.imageCount(), 0);
    QVERIFY(form.imageWidgets.isEmpty());
    // isHidden looks at the panel's own state. isVisible would be false in any case, because this
    // form is never shown.
    QVERIFY(form.imagesPanel->isHidden());
}

void TestMorphologyForm::addImageThroughTheFileChoice_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("chosen file is added") << true;
    QTest::newRow("cancelled choice adds nothing") << false;
}

void TestMorphologyForm::addImageThroughTheFileChoice()
{
    QFETCH(bool, chosen);
    const QByteArray png = pngBytes(QSize(40, 20), Qt::blue);
    QVERIFY(writeFile(QStringLiteral("photo.png"), png));
    Morphology m;
    MorphologyForm form(&m, db.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    test::MessageBoxCatcher catcher;
    // Prepares the single answer before the click asks for it: an absolute path, or an empty one
    // for a cancelled choice.
    test::FileChoices choices({chosen ? QDir::current().absoluteFilePath(QStringLiteral("photo.png")) : QString()});
    form.addImageButton->click();
    QCOMPARE(choices.count(), 1);
    const FileRequest request = choices.last();
    QCOMPARE(request.kind, FileRequest::Kind::Open);
    QCOMPARE(request.parent, &form);
    QCOMPARE(request.caption, QStringLiteral("Add image"));
    QCOMPARE(request.dir, QDir::currentPath());
    QCOMPARE(request.filter, QStringLiteral("Images (*.bmp *.jpg *.jpeg *.png)"));
    QVERIFY(catcher.boxes().isEmpty());
    // Cancelling is no error: no message, no image, and the panel stays closed.
    if (!chosen) {
        QCOMPARE(m.imageCount(), 0);
        QVERIFY(form.imagesPanel->isHidden());
        return;
    }
    QCOMPARE(m.imageCount(), 1);
    // The raw file bytes are kept, not re-encoded pixels.
    QCOMPARE(m.image(0)->data(), png);
    QVERIFY(!form.imagesPanel->isHidden());
}

void TestMorphologyForm::undecodableBytesShowRedSquare()
{
    Morphology m;
    // The length is given explicitly: the escape is one byte, followed by 14 characters. addImage
    // takes the bytes as they are, unlike addImageFile, which refuses what it cannot decode.
    m.addImage(QByteArray("\x89PNG but broken", 15));
    MorphologyForm form(&m, db.get());
    QCOMPARE(form.imageWidgets.size(), 1);
    const QImage picture = form.imageWidgets[0]->picture().toImage();
    QCOMPARE(picture.size(), QSize(100, 100));
    // Samples a grid of 12 by 12 points from 0 to 99, so the outer edges are included.
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; x += 9)
            QCOMPARE(QColor(picture.pixel(x, y)), QColor(Qt::red));
    QVERIFY(!form.imagesPanel->isHidden());

    // Shown, the square is scaled to the widget's width and stays square.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    MorphologyImageWidget* widget = form.imageWidgets[0];
    // The scaled picture exists only once the layout has given the widget a width, which may take
    // a few events.
    QTRY_VERIFY(widget->width() > 0 && !widget->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(widget->pixmap(Qt::ReturnByValue).width(), widget->width());
    QCOMPARE(widget->pixmap(Qt::ReturnByValue).height(), widget->width());
    QCOMPARE(widget->height(), widget->width());
}

void TestMorphologyForm::imagesPanelShowsAndHides()
{
    QVERIFY(writeFile(QStringLiteral("photo.png"), pngBytes(QSize(30, 30), Qt::green)));
    Morphology m;
    MorphologyForm form(&m, db.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.imagesPanel->isVisible());

    QVERIFY(form.addImageFile(QStringLiteral("photo.png")));
    QVERIFY(form.imagesPanel->isVisible());
    // The same file may be added twice; each time counts as an image of its own.
    QVERIFY(form.addImageFile(QStringLiteral("photo.png")));
    QCOMPARE(m.imageCount(), 2);

    QSignalSpy deleted(form.imageWidgets[0], &MorphologyImageWidget::deleted);
    // Deleting hides the widget but leaves it in the list, so index 1 still means the second image
    // below and widget 0 can be asked for its actions at the end.
    form.imageWidgets[0]->deleteImage();
    QCOMPARE(deleted.count(), 1);
    QVERIFY(form.imageWidgets[0]->isHidden());
    QCOMPARE(m.imageCount(), 1);
    QVERIFY(form.imagesPanel->isVisible());
    // The panel closes with the last image, not with the first deletion.
    form.imageWidgets[1]->deleteImage();
    QCOMPARE(m.imageCount(), 0);
    QVERIFY(!form.imagesPanel->isVisible());

    // Context menu of an image: save and delete.
    const QList<QAction*> actions = form.imageWidgets[0]->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Save image..."));
    QCOMPARE(actions[1]->text(), QStringLiteral("Delete image"));
}

// Each form lives in its own block, because the next one must find what the previous one left in
// the settings. Nothing is accepted or closed explicitly.
void TestMorphologyForm::allParametersSurvivesReopen()
{
    Morphology m(alphaId, db.get());
    {
        MorphologyForm form(&m, db.get());
        // Off by default, as init has cleared the settings.
        QVERIFY(!form.allParametersAction->isChecked());
        QVERIFY(!form.graph->showsAllParameters());
        form.allParametersAction->setChecked(true);
        QVERIFY(form.graph->showsAllParameters());
        // The organs show although no region is selected.
        for (MGOrgan* o : form.graph->nodeFor(m.regions()[0])->organNodes())
            QVERIFY(o->isVisible());
    }
    QCOMPARE(QSettings().value(QStringLiteral("MorphologyForm/showAllParameters")).toBool(), true);
    {
        MorphologyForm form(&m, db.get());
        QVERIFY(form.allParametersAction->isChecked());
        QVERIFY(form.graph->showsAllParameters());
        form.allParametersAction->setChecked(false);
    }
    MorphologyForm form(&m, db.get());
    QVERIFY(!form.allParametersAction->isChecked());
}

// Size and maximised state are stored separately, so a form that was maximised still remembers its
// normal size.
void TestMorphologyForm::sizeSurvivesReopen()
{
    Morphology m;
    {
        MorphologyForm form(&m, db.get());
        QCOMPARE(form.size(), QSize(800, 700));
        form.resize(640, 480);
    }
    QCOMPARE(QSettings().value(QStringLiteral("MorphologyForm/maximized")).toBool(), false);
    {
        MorphologyForm form(&m, db.get());
        QCOMPARE(form.size(), QSize(640, 480));
        form.setWindowState(Qt::WindowMaximized);
    }
    QCOMPARE(QSettings().value(QStringLiteral("MorphologyForm/maximized")).toBool(), true);
    // The size from before maximising, not that of the full screen.
    QCOMPARE(QSettings().value(QStringLiteral("MorphologyForm/size")).toSize(), QSize(640, 480));
    MorphologyForm form(&m, db.get());
    QVERIFY(form.isMaximized());
}

// An edit in the graph view must replace the worm in the drawing beside it.
void TestMorphologyForm::graphEditRedrawsWorm()
{
    Morphology m(alphaId, db.get());
    MorphologyForm form(&m, db.get());
    form.resize(1400, 900);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    MorphologyItem* before = form.drawing->morphologyItem();
    // Copied before the drag, since the old item may not outlive the redraw.
    const QRectF drawnBefore = before->boundingRect();
    // The mark identifies the old item. Comparing pointers would not do, because a new item may be
    // given the address of the deleted one.
    test::markItem(before);
    MGRegion* tail = form.graph->nodeFor(m.regions()[2]);
    QVERIFY(test::dragItem(form.graph, tail, tail->scenePos() + QPointF(120, 0)));
    QVERIFY(form.drawing->morphologyItem());
    QVERIFY(!test::isMarked(form.drawing->morphologyItem()));
    // Pulling the tail 120 units sideways has to widen the worm by clearly more than rounding
    // could.
    QVERIFY(form.drawing->morphologyItem()->boundingRect().width() > drawnBefore.width() + 50);
}

// Makes several kinds of edit in the graph, stores them and compares the reloaded record value by
// value with the one in memory.
void TestMorphologyForm::graphEditRoundTripsThroughDatabase()
{
    auto m = std::make_unique<Morphology>(alphaId, db.get());
    {
        MorphologyForm form(m.get(), db.get());
        form.resize(1400, 900);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        MorphoGraphView* graph = form.graph;
        MGRegion* head = graph->nodeFor(m->regions()[0]);
        MGRegion* trunk = graph->nodeFor(m->regions()[1]);
        // Swing the head to the side (turning its organs), widen the trunk,
        // give the head a pharynx, and rename.
        QVERIFY(test::dragItem(graph, head, trunk->scenePos() + QPointF(-160, 110), 8));
        // Fetched after the head has moved, because the radius directions follow the link angles.
        MGRegionLever* lever = trunk->levers()[0];
        // Pulls the handle 30 units outwards along its own direction, so the whole drag goes into
        // the radius.
        QVERIFY(test::dragItem(graph, lever, lever->scenePos() + 30 * QPointF(std::cos(lever->direction()),
                                                                              std::sin(lever->direction()))));
        // The drags may have left something selected, and adding an organ needs the head to be the
        // only selected item.
        graph->scene()->clearSelection();
        head->setSelected(true);
        graph->addOrganMenu->actions()[2]->trigger();
        form.nameEdit->setText(QStringLiteral("Alpha edited"));
        form.nameChanged();
        QSignalSpy accepted(&form, &QDialog::accepted);
        test::MessageBoxCatcher catcher;
        form.formAccepted();
        QCOMPARE(accepted.count(), 1);
    }
    // Taken before submit, so it records what the form left in memory and not what storing may
    // have made of it.
    const QStringList edited = describe(*m);
    QVERIFY(edited.contains(QStringLiteral("name Alpha edited")));
    // The same id comes back: the stored record was updated and no second one was added.
    QCOMPARE(m->submit(db.get()), alphaId);

    Morphology reloaded(alphaId, db.get());
    QCOMPARE(describe(reloaded), edited);
    std::unique_ptr<Morphology> original(TypeCatalogue::instance()->buildDefaultMorphology());
    // The untouched default gets the same name, so any difference found below comes from the graph
    // edits and not from the renaming.
    original->setName(QStringLiteral("Alpha edited"));
    QVERIFY(describe(reloaded) != describe(*original));
    // The default head's four organs plus the one added from the menu.
    QCOMPARE(reloaded.regions()[0]->organs().size(), 5);
}

QTEST_MAIN(TestMorphologyForm)
#include "tst_morphologyform.moc"
