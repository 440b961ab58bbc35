// The network pictures of the windows: small networks drawn as the dot text
// gives them, large ones in labelled groups, and every product's node naming
// the product and its parameters when the pointer rests on it.
#include "db/DB.h"
#include "gui/common/ZoomGraphicsView.h"
#include "gui/model/NetworkPicture.h"
#include "model/DotLayout.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "tests/support/TestSupport.h"

#include <QGraphicsScene>
#include <QHelpEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolTip>
#include <QtTest>

using namespace Vermalia;

namespace {

// 4 activates the head, 0 activates 5, the trunk represses the tail.
const char* smallModel = "(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0.1|4 0.5 0.6 0.3 0|"
                         "5 0 0.2 0.1 0.3*4 0 0.5 2 0|0 5 0.5 1 1|1 2 0.5 -2 1)";

// Products 0 to count-1; product k >= 4 activates product k / 2, so that
// products 4 to 7 are one step from the anchors, 8 to 15 two, and so on.
QString treeModel(int count)
{
    // For a count of 6 the links are "4 2 0.5 1.5 1" and "5 2 0.5 1.5 1", since 4 / 2 and 5 / 2
    // both give 2 in integer division. Products 0 to 2 get the initial values -1, -2 and -3, the
    // others 0.25.
    QStringList products, links;
    for (int id = 0; id < count; ++id)
        products << QStringLiteral("%1 %2 0.5 0.2 0").arg(id).arg(id < 3 ? -1 - id : 0.25);
    // Halving always gives a smaller number, so every chain of links ends at product 2 or 3 and no
    // product from 4 up is unused.
    for (int id = 4; id < count; ++id)
        links << QStringLiteral("%1 %2 0.5 1.5 1").arg(id).arg(id / 2);
    return QLatin1Char('(') + products.join(QLatin1Char('|')) + QLatin1Char('*') + links.join(QLatin1Char('|'))
           + QLatin1Char(')');
}

// Counts numbers followed by a label that stand at the start, after a semicolon or after an
// opening brace. The target in "8 -> 4 [" follows a space, so links are not counted as nodes.
int nodeStatements(const QString& dotText)
{
    return dotText.count(QRegularExpression(QStringLiteral("(^|;|\\{)\\d+ \\[label=")));
}

// Runs the real dot with the SVG arguments and waits for nothing else: the returned bytes go
// straight into a NetworkPicture. Callers check haveDot first.
QByteArray layOut(const QString& dotText)
{
    QProcess process;
    return layoutDotAsSvg(dotText, process, dotSvgArguments());
}

bool haveDot()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty();
}

} // namespace

// The tests climb from text to screen: first the dot text and the tooltip strings, which need no
// Graphviz, then pictures laid out by dot and shown in a view, and last the drawings stored with
// datasets.
class TestNetworkPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Graphviz's scratch directories go below the test's own folder.
        const QString tmp = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        // Set once before all tests, because the temporary folder is looked up when a layout
        // starts.
        qputenv("TMPDIR", tmp.toLocal8Bit());
    }

    void onlyLargeNetworksAreGrouped_data()
    {
        QTest::addColumn<int>("products");
        QTest::addColumn<bool>("grouped");
        // The rows 40 and 41 pin the limit from both sides: 40 products are still drawn plainly,
        // and one more switches to groups.
        QTest::newRow("40 products keep their drawing") << 40 << false;
        QTest::newRow("41 products are grouped") << 41 << true;
        QTest::newRow("81 products are grouped") << 81 << true;
    }
    // Grouping may only rearrange the drawing. The number of nodes must equal the number of
    // products and the number of links must match the plain text, so nothing is lost or drawn
    // twice.
    void onlyLargeNetworksAreGrouped()
    {
        QFETCH(int, products);
        QFETCH(bool, grouped);
        Model model;
        QVERIFY(model.fromString(treeModel(products)));
        const QStringList drugs{QStringLiteral("Octanol")};
        const QString text = networkDotText(model, drugs, {}, true);
        const QString plain = modelDotText(model, drugs, {}, true);
        // Below the limit the text must be identical to the plain one, not merely similar.
        QCOMPARE(text == plain, !grouped);
        QCOMPARE(nodeStatements(text), products);
        QCOMPARE(text.count(QStringLiteral(" -> ")), plain.count(QStringLiteral(" -> ")));
        QCOMPARE(text.contains(QStringLiteral("subgraph cluster_")), grouped);
    }

    void groupsFollowTheStepsToTheAnchors()
    {
        // With 60 products, 32 leads to 16, 8, 4 and 2, which is four steps. Product 4 is only one
        // step away but belongs to the first drug, so it leaves the one-step group with 5, 6 and
        // 7. The sizes 4, 1, 3, 8, 16 and 28 add up to 60.
        Model model;
        QVERIFY(model.fromString(treeModel(60)));
        const QString text = networkDotText(model, {QStringLiteral("Octanol")}, {}, true);
        // Groups: the anchors, Octanol (product 4), then 5-7, 8-15, 16-31, 32-59.
        const QStringList labels{QStringLiteral("Anchors"), QStringLiteral("Treatment products"),
                                 QStringLiteral("1 step to the anchors"), QStringLiteral("2 steps to the anchors"),
                                 QStringLiteral("3 steps to the anchors"), QStringLiteral("4 steps to the anchors")};
        const QList<int> sizes{4, 1, 3, 8, 16, 28};
        // Captures the label, skips three statements that end in semicolons and then takes
        // everything up to the first closing brace. A change in the number of statements at the
        // head of a group needs a change here.
        const QRegularExpression cluster(
            QStringLiteral("subgraph cluster_\\d+ \\{label=\"([^\"]*)\";[^;]*;[^;]*;[^;]*;(.*?)\\}"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList seen;
        QList<int> counts;
        for (auto match = cluster.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            seen << m.captured(1);
            counts << nodeStatements(QLatin1Char(';') + m.captured(2));
        }
        // Lists are compared in order, so the groups must also appear in the text from the anchors
        // outwards.
        QCOMPARE(seen, labels);
        QCOMPARE(counts, sizes);
        // A link towards the anchors places its nodes; the others do not.
        QVERIFY(text.contains(QStringLiteral("8 -> 4 [")));
        // The search stays inside the brackets of this one link, so the attribute on a later link
        // cannot match. In Graphviz, constraint=false takes an edge out of the ranking of nodes.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("8 -> 4 \\[[^\\]]*constraint=false"))));
    }

    void toolTipsNameTheProducts_data()
    {
        // The expected values follow the model text: "2 -3 0.7 0.4 0" becomes ini=-3 lim=0.7
        // deg=0.4 dif=0. Only incoming links are named, so the drug's product, which acts on the
        // head but has no regulator, gets no such line.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("tip");
        QTest::newRow("the tail, repressed by the trunk")
            << 2 << QStringLiteral("<b>tail</b> (product 2)<br>ini=-3 lim=0.7 deg=0.4 dif=0<br>Repressed by trunk");
        QTest::newRow("a drug's product, activating the head")
            << 4 << QStringLiteral("<b>Octanol</b> (product 4)<br>ini=0.5 lim=0.6 deg=0.3 dif=0");
        QTest::newRow("the head, activated by the drug's product")
            << 0 << QStringLiteral("<b>head</b> (product 0)<br>ini=-1 lim=0.5 deg=0.2 dif=0<br>Activated by Octanol");
        QTest::newRow("the wound signal, in one line")
            << 3 << QStringLiteral("<b>wound signal</b> (product 3)<br>ini=0 lim=0.25 deg=0.15 dif=0.1");
    }
    void toolTipsNameTheProducts()
    {
        QFETCH(int, id);
        QFETCH(QString, tip);
        Model model;
        QVERIFY(model.fromString(QString::fromLatin1(smallModel)));
        // The first drug name belongs to product 4, the first after the four anchors, so Octanol
        // appears in place of a number.
        QCOMPARE(productToolTip(model, id, {QStringLiteral("Octanol")}, {}), tip);
    }

    void pointingAtANodeShowsItsToolTip_data()
    {
        QTest::addColumn<QString>("modelText");
        QTest::newRow("a small network") << QString::fromLatin1(smallModel);
        QTest::newRow("a large network in groups") << treeModel(60);
    }
    void pointingAtANodeShowsItsToolTip()
    {
        if (!haveDot())
            QSKIP("Graphviz dot is not installed");
        QFETCH(QString, modelText);
        Model model;
        QVERIFY(model.fromString(modelText));
        const QStringList drugs{QStringLiteral("Octanol")};
        // Created on the heap because the scene takes ownership in addItem and deletes its items
        // itself.
        auto* picture = new NetworkPicture(layOut(networkDotText(model, drugs, {}, false)), &model, drugs, {});
        QVERIFY(picture->isValid());
        // Every product has a node when unused products are shown.
        QCOMPARE(picture->productItems().size(), model.products.size());

        ZoomGraphicsView view(nullptr, true, false);
        view.scene()->addItem(picture);
        view.resize(900, 700);
        view.show();
        // The window must be on screen before fitView, since fitting depends on the final size of
        // the viewport.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.fitView();
        for (auto item = picture->productItems().cbegin(); item != picture->productItems().cend(); ++item) {
            const QRectF node = item.value()->sceneBoundingRect();
            // Both rectangles are in scene coordinates, so a node item placed with the wrong
            // offset or scale falls outside the picture. The minimum size below catches items that
            // have collapsed to a point.
            QVERIFY2(picture->sceneBoundingRect().contains(node), qPrintable(QString::number(item.key())));
            QVERIFY(node.width() > 5 && node.height() > 5);
            QCOMPARE(item.value()->toolTip(), productToolTip(model, item.key(), drugs, {}));
        }
        // The pointer resting on the tail's node shows the tail's tooltip.
        const QPoint at = view.mapFromScene(picture->productItems().value(2)->sceneBoundingRect().center());
        // The event is made by hand with viewport and global positions, as Qt would send it, so
        // the test need not wait for the real hover delay.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &help);
        QCOMPARE(QToolTip::text(), productToolTip(model, 2, drugs, {}));
        // The tooltip text is global to the program and would otherwise remain for the next row.
        QToolTip::hideText();

        // A copy, as the larger view gets it, keeps the drawing and the tooltips.
        std::unique_ptr<NetworkPicture> copy(picture->copy());
        // The copy is in no scene, so the unique_ptr owns it.
        QCOMPARE(copy->boundingRect(), picture->boundingRect());
        QCOMPARE(copy->productItems().keys(), picture->productItems().keys());
        QCOMPARE(copy->productItems().value(2)->toolTip(), picture->productItems().value(2)->toolTip());
        QCOMPARE(copy->productItems().value(2)->boundingRect(), picture->productItems().value(2)->boundingRect());
    }

    void aDatasetsLargeNetworkIsLaidOutInGroups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("model 3B keeps its file's drawing") << QStringLiteral("3B") << false;
        QTest::newRow("model 8 is laid out in groups") << QStringLiteral("8") << true;
    }
    void aDatasetsLargeNetworkIsLaidOutInGroups()
    {
        if (!haveDot())
            QSKIP("Graphviz dot is not installed");
        QFETCH(QString, name);
        QFETCH(bool, grouped);
        DB db;
        // Read-only mode is set before opening, which keeps the test from changing the dataset in
        // the source tree.
        db.setReadOnly(true);
        QCOMPARE(db.open(test::sourcePath(QStringLiteral("datasets/%1.dat").arg(name))), DB::Opened);
        const Individual individual(1, &db);
        const Search search(1, &db, false);
        QVERIFY(individual.model());
        const QString file = test::sourcePath(QStringLiteral("datasets/%1.svg").arg(name));
        // ofDataset gets both the stored drawing and the model; the same call without a model,
        // below, gives the file's own drawing to compare with.
        std::unique_ptr<NetworkPicture> picture(
            NetworkPicture::ofDataset(file, individual.model(), search.drugNames(), search.rnaiNames()));
        QVERIFY(picture->isValid());
        std::unique_ptr<NetworkPicture> fromFile(NetworkPicture::ofDataset(file, nullptr, {}, {}));
        // Equal bounds mean that the stored drawing was kept, different bounds that the network
        // was laid out anew.
        QCOMPARE(picture->boundingRect() == fromFile->boundingRect(), !grouped);
        // Every used product is named; the file's picture has no tooltips without a model.
        QCOMPARE(picture->productItems().size(), individual.model()->usedProducts(anchorProductCount).size());
        QVERIFY(fromFile->productItems().isEmpty());
        if (grouped) {
            // Model 8 in groups fits a wide tile: no more than three times as wide as high.
            const QRectF r = picture->boundingRect();
            // The comparison is strict: 900 by 310 passes because 3 * 310 is 930, while 900 by 300
            // fails.
            QVERIFY2(r.width() < 3 * r.height(), qPrintable(QStringLiteral("%1 x %2").arg(r.width()).arg(r.height())));
        }
    }

    void aMissingFileGivesAnEmptyPicture()
    {
        // A missing file still yields an object, so callers have to ask isValid rather than test
        // for null.
        std::unique_ptr<NetworkPicture> picture(
            NetworkPicture::ofDataset(QStringLiteral("no-such-picture.svg"), nullptr, {}, {}));
        QVERIFY(!picture->isValid());
        QVERIFY(picture->productItems().isEmpty());
    }
};

QTEST_MAIN(TestNetworkPicture)
#include "tst_NetworkPicture.moc"
