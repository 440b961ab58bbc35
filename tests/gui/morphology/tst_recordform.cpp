// The record form base that every record dialog builds on: list combo boxes
// over a table and the geometry settings with and without a position.
#include "db/DB.h"
#include "gui/morphology/RecordForm.h"
#include "records/Morphology.h"
#include "records/TypeCatalogue.h"
#include "tests/support/ModalDialogWatcher.h"
#include "tests/support/TestSupport.h"

#include "SceneDrag.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QTest>

#include <memory>

using namespace Vermalia;

namespace {

// The smallest record dialog: a name and one combo box.
class PlainForm : public RecordForm
{
public:
    // Sets the 300 by 200 default before restoreSettings(), so that a saved size replaces it and
    // an empty store leaves it in place. The name string must outlive the form, because record
    // keeps pointing at it.
    PlainForm(const Texts& texts, DB* db, int id, QString* name)
        : RecordForm(texts, db, id, *name, nullptr)
        , record(name)
        , combo(new QComboBox(this))
    {
        resize(300, 200);
        restoreSettings();
    }
    using RecordForm::bindTableCombo;
    using RecordForm::selectComboId;

    QString* record;
    QComboBox* combo;

protected:
    QString recordName() const override { return *record; }
    // Writing through the pointer lets a test read the accepted name from its own local string.
    void applyName(const QString& name) override { *record = name; }
};

// Only keepsPosition varies between tests; the settings group becomes the prefix of the saved
// keys, as in PlainForm/size.
RecordForm::Texts texts(bool keepsPosition)
{
    RecordForm::Texts t;
    t.settingsGroup = QStringLiteral("PlainForm");
    t.table = QStringLiteral("Morphology");
    t.nameColumn = QStringLiteral("Name");
    t.editTitle = QStringLiteral("Edit plain");
    t.newTitle = QStringLiteral("New plain");
    t.emptyTitle = QStringLiteral("Empty");
    t.emptyText = QStringLiteral("Empty text.");
    t.duplicateTitle = QStringLiteral("Duplicate");
    t.duplicateText = QStringLiteral("Duplicate text.");
    t.keepsPosition = keepsPosition;
    return t;
}

} // namespace

class TestRecordForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tableCombo();
    void geometrySettings_data();
    void geometrySettings();
    void okValidatesTheName();

private:
    std::unique_ptr<DB> db;
    // Ids in order of insertion, not of name: ids[0] is Zeta, ids[1] Alpha and ids[2] Mu.
    QList<int> ids;
};

void TestRecordForm::initTestCase()
{
    // Comes first because geometrySettings() clears the whole settings store.
    test::useScratchSettings();
    QVERIFY(test::createScratchDataset(QStringLiteral("scratch.dat"), true));
    db = std::make_unique<DB>();
    QCOMPARE(db->open(QStringLiteral("scratch.dat")), 0);
    TypeCatalogue::reload(db.get());
    // The names go in unsorted, so the alphabetical order that tableCombo() expects cannot come
    // from the insertion order.
    for (const QString& name : {QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Mu")}) {
        Morphology m;
        m.setName(name);
        ids << m.submit(db.get());
        QVERIFY(ids.last() > 0);
    }
}

void TestRecordForm::tableCombo()
{
    QString name = QStringLiteral("Mu");
    PlainForm form(texts(false), db.get(), ids[2], &name);
    QSqlQueryModel* model = form.bindTableCombo(form.combo, QStringLiteral("Morphology"), QStringLiteral("Name"));
    QVERIFY(model);
    QCOMPARE(model->parent(), &form);
    QCOMPARE(form.combo->count(), 3);
    QCOMPARE(form.combo->itemText(0), QStringLiteral("Alpha"));
    QCOMPARE(form.combo->itemText(2), QStringLiteral("Zeta"));
    QCOMPARE(form.combo->minimumContentsLength(), 5);
    // Selection goes by record id, not by row: ids[0] was inserted first, yet Zeta is in row 2 of
    // the sorted list.
    form.selectComboId(form.combo, ids[0]);
    QCOMPARE(form.combo->currentText(), QStringLiteral("Zeta"));
    // No record has this id, so the combo box must end with no selection instead of staying on
    // Zeta.
    form.selectComboId(form.combo, 9999);
    QCOMPARE(form.combo->currentIndex(), -1);
    QCOMPARE(form.windowTitle(), QStringLiteral("Edit plain"));
}

void TestRecordForm::geometrySettings_data()
{
    QTest::addColumn<bool>("keepsPosition");
    QTest::newRow("size only") << false;
    QTest::newRow("size and position") << true;
}

void TestRecordForm::geometrySettings()
{
    QFETCH(bool, keepsPosition);
    // Without this the second data row would start from the 420 by 310 saved by the first and fail
    // the 300 by 200 check.
    QSettings().clear();
    QString name;
    {
        PlainForm form(texts(keepsPosition), db.get(), 0, &name);
        QCOMPARE(form.windowTitle(), QStringLiteral("New plain"));
        QCOMPARE(form.size(), QSize(300, 200));
        form.resize(420, 310);
        form.move(31, 47);
    }
    // The geometry is written when the first form is destroyed at the end of its block, so the
    // store is read only after that.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("PlainForm/size")).toSize(), QSize(420, 310));
    QCOMPARE(settings.value(QStringLiteral("PlainForm/maximized")).toBool(), false);
    QCOMPARE(settings.contains(QStringLiteral("PlainForm/pos")), keepsPosition);
    PlainForm form(texts(keepsPosition), db.get(), 0, &name);
    QCOMPARE(form.size(), QSize(420, 310));
    if (keepsPosition)
        QCOMPARE(form.pos(), QPoint(31, 47));
}

void TestRecordForm::okValidatesTheName()
{
    // OK runs formAccepted() through the button box; a duplicate keeps the dialog open.
    QString name = QStringLiteral("Alpha");
    // Id 0 marks a new record, so the name Alpha stored by initTestCase() counts as taken by
    // another.
    PlainForm form(texts(false), db.get(), 0, &name);
    QSignalSpy accepted(&form, &QDialog::accepted);
    // Collects the duplicate warning and keeps the test from waiting on an open message box.
    test::MessageBoxCatcher catcher;
    emit form.buttonBox->accepted();
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes()[0].title, QStringLiteral("Duplicate"));
    form.nameEdit->setText(QStringLiteral("Omega"));
    // setText() does not emit editingFinished, so the signal is sent by hand to make the form call
    // applyName().
    emit form.nameEdit->editingFinished();
    QCOMPARE(name, QStringLiteral("Omega"));
    emit form.buttonBox->accepted();
    QCOMPARE(accepted.count(), 1);
}

QTEST_MAIN(TestRecordForm)
#include "tst_recordform.moc"
