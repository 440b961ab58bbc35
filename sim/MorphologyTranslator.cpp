/*
 * Fills worm grids from morphologies and carries out manipulations on them. A morphology is drawn
 * to a flat-coloured image whose pixels become cells, centred on the grid. A manipulation is a
 * tree of actions walked from its root: an action first has its input built in the target worm,
 * then changes it there, while a join builds its second input in a worm of its own and merges it
 * in. A missing input does not stop the walk; it leaves an empty piece and a note in the problem
 * list.
 */
#include "sim/MorphologyTranslator.h"

#include "drawing/MorphologyDrawing.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "sim/Worm.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace Vermalia {

namespace {

const double maxImageSide = 32767;

// All cells dead, every field in use 0: what a missing piece stands for.
void makeEmpty(Worm& worm)
{
    worm.mask.setZero();
    for (int f = 0; f < worm.fieldCount && f < int(worm.fields.size()); ++f)
        worm.fields[f].setZero();
}

// Even-odd crossing test with a half-open rule: an edge counts when the
// point's y lies on one side of it (y < yi differs from y < yj) and the point
// lies left of the edge's crossing.
bool insidePolygon(const QVector<QPointF>& polygon, double x, double y)
{
    // The half-open rule counts a corner shared by two edges once and skips horizontal edges, so
    // yj - yi is never 0 in the division. For the square from (0, 0) to (10, 10), points at x = 0
    // or y = 0 are inside, those at x = 10 or y = 10 outside. An empty polygon contains nothing.
    bool inside = false;
    const int n = polygon.size();
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].x(), yi = polygon[i].y();
        const double xj = polygon[j].x(), yj = polygon[j].y();
        if ((y < yi) != (y < yj) && x < (y - yi) * (xj - xi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

} // namespace

Worm::Worm(int dimX_, int dimY_, int numMorphogens_, const Morphology& morphology)
    : Worm(dimX_, dimY_, numMorphogens_)
{
    MorphologyTranslator::morphologyToWorm(morphology, *this);
}

QImage MorphologyTranslator::rasterImage(const Morphology& morphology)
{
    const MorphologyDrawing drawing(&morphology, true);
    // Kept as doubles until the range check has passed: converting a huge or NaN value to int is
    // undefined, and NaN fails the negated test too.
    const double w = std::trunc(drawing.bounds.width() * scale);
    const double h = std::trunc(drawing.bounds.height() * scale);
    // Damaged radii (huge or not finite) would ask for an image no painter
    // can fill; such a drawing yields no cells.
    if (!(w >= 0 && w <= maxImageSide && h >= 0 && h <= maxImageSide))
        return QImage();
    const int width = int(w);
    const int height = int(h);
    QImage image = drawing.flatImage(width, height);
    // Column 0 becomes opaque black whatever was drawn there.
    for (int y = 0; y < image.height(); ++y)
        image.setPixel(0, y, 0xff000000);
    return image;
}

void MorphologyTranslator::morphologyToWorm(const Morphology& morphology, Worm& worm)
{
    // Cells are only set here, never cleared, so living cells already in the worm stay. Without an
    // image the worm is left as it was.
    const QImage image = rasterImage(morphology);
    if (image.isNull() || worm.dimX <= 0 || worm.dimY <= 0)
        return;
    const int w = image.width();
    const int h = image.height();

    // Per axis: a small image is centred with integer halves, a large one
    // loses its excess on both sides.
    int firstColumn = 0, firstX = 0, columns = 0;
    // For dimX = 10, a width of 7 starts at x = 1 and leaves 1 column free on the left and 2 on
    // the right; a width of 13 drops 1 column on the left and 2 on the right.
    if (w < worm.dimX) {
        firstX = (worm.dimX - w) / 2;
        columns = w;
    } else {
        firstColumn = (w - worm.dimX) / 2;
        columns = worm.dimX;
    }
    int firstRow = 0, f = 0, rows = 0;
    if (h < worm.dimY) {
        f = (worm.dimY - h) / 2;
        rows = h;
    } else {
        firstRow = (h - worm.dimY) / 2;
        rows = worm.dimY;
    }

    const int fields = std::min(worm.fieldCount, int(worm.fields.size()));
    for (int r = 0; r < rows; ++r) {
        // The cast reads 4 bytes per pixel, so flatImage() has to deliver a 32-bit format.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(firstRow + r));
        // Image rows run down while grid y runs up. For dimY = 10 and h = 7, f is 1 and rows 0 to
        // 6 land on y = 8 down to 2.
        const int y = worm.dimY - f - 1 - r;
        for (int c = 0; c < columns; ++c) {
            const int field = MorphologyDrawing::flatColourField(line[firstColumn + c]);
            if (field < 0 || field >= fields)
                continue;
            const int x = firstX + c;
            worm.fields[field](x, y) = 1.0;
            worm.mask(x, y) = 1;
        }
    }
}

MorphologyTranslator::ApplyResult MorphologyTranslator::applyManipulation(
    Worm& target, const Manipulation& manipulation, const WormsByMorphology& wormsByMorphology)
{
    ApplyResult result;
    ApplyManipulationActionVisitor visitor(&wormsByMorphology, &target, &result.problems);
    visitor.visitInput(manipulation.root(), nullptr);
    return result;
}

MorphologyTranslator::ApplyManipulationActionVisitor::ApplyManipulationActionVisitor(
    const WormsByMorphology* wormsByMorphology_, Worm* target_, QStringList* problems_)
    : wormsByMorphology(wormsByMorphology_)
    , target(target_)
    , problems(problems_)
{
}

void MorphologyTranslator::ApplyManipulationActionVisitor::noteMissing(const QString& problem)
{
    makeEmpty(*target);
    if (problems)
        problems->append(problem);
}

void MorphologyTranslator::ApplyManipulationActionVisitor::visitInput(ManipulationAction* input,
                                                                      const ManipulationAction* consumer)
{
    const QString where = consumer ? QStringLiteral("Action %1").arg(consumer->baseId())
                                   : QStringLiteral("The manipulation");
    if (!input) {
        noteMissing(where + QStringLiteral(" has no input; an empty piece was used."));
        return;
    }
    // An accept() that calls no visit() leaves the counter unchanged, and target would keep
    // content that is not this input's. Nested visits raise the counter too, so only equality is
    // tested.
    const int before = visits;
    input->accept(*this);
    if (visits == before) {
        noteMissing(QStringLiteral("Action %1 lacks an input; an empty piece was used.")
                        .arg(input->baseId()));
    }
}

void MorphologyTranslator::ApplyManipulationActionVisitor::visit(MorphologyAction* action)
{
    // Counted before the worm is looked up, so that visitInput() does not report the same action a
    // second time.
    ++visits;
    const Morphology* morphology = action->morphology();
    const Worm* worm = morphology && wormsByMorphology ? wormsByMorphology->value(morphology) : nullptr;
    if (!worm) {
        noteMissing(QStringLiteral("Action %1 starts from a morphology without a worm; an empty "
                                   "piece was used.")
                        .arg(action->baseId()));
        return;
    }
    target->assign(*worm);
}

void MorphologyTranslator::ApplyManipulationActionVisitor::visit(IrradiationAction* action)
{
    // Cells are not changed: the result is the input's piece.
    ++visits;
    visitInput(action->fromAction(), action);
}

void MorphologyTranslator::ApplyManipulationActionVisitor::visit(CropAction* action)
{
    ++visits;
    cut(action, false);
}

void MorphologyTranslator::ApplyManipulationActionVisitor::visit(RemoveAction* action)
{
    ++visits;
    cut(action, true);
}

void MorphologyTranslator::ApplyManipulationActionVisitor::cut(AreaAction* action, bool removeInside)
{
    // The input comes first, as building it overwrites target.
    visitInput(action->fromAction(), action);

    Worm& worm = *target;
    QVector<QPointF> polygon = action->areaPolygon();
    const double halfX = worm.dimX / 2;
    const double halfY = worm.dimY / 2;
    // From scene units around the grid's centre to cells, with y turned over. At scale 0.07 on a
    // 100 x 100 grid, (100, 200) becomes (57, 36).
    for (QPointF& p : polygon)
        p = QPointF(p.x() * scale + halfX, worm.dimY - (p.y() * scale + halfY));

    for (int x = 0; x < worm.dimX; ++x) {
        for (int y = 0; y < worm.dimY; ++y) {
            if (!worm.mask(x, y))
                continue;
            // Crop passes false and loses the cells outside the polygon; remove passes true and
            // loses those inside.
            if (insidePolygon(polygon, x, y) == removeInside)
                worm.removeCell(x, y);
        }
    }
}

void MorphologyTranslator::ApplyManipulationActionVisitor::visit(JoinAction* action)
{
    ++visits;
    // The copy only provides a second worm to build in; its content is replaced when the second
    // input is visited.
    Worm piece2(*target);
    visitInput(action->fromAction1(), action);
    ApplyManipulationActionVisitor second(wormsByMorphology, &piece2, problems);
    second.visitInput(action->fromAction2(), action);

    Worm& worm = *target;
    const int cx = worm.dimX / 2;
    const int cy = worm.dimY / 2;
    const double vx = action->vect().x() * scale;
    const double vy = action->vect().y() * scale;
    const double s = std::sin(action->rot());
    const double c = std::cos(action->rot());
    const int fields = std::min(worm.fieldCount, int(worm.fields.size()));
    const int pieceFields = std::min(piece2.fieldCount, int(piece2.fields.size()));

    for (int i = 0; i < piece2.dimX; ++i) {
        for (int j = 0; j < piece2.dimY; ++j) {
            if (!piece2.mask(i, j))
                continue;
            // The cell is shifted first, then turned about the grid's centre, with fractions cut
            // off after both steps. With the centre at (50, 50), no shift and a rotation of pi /
            // 2, cell (60, 50) lands on (50, 40).
            const double x = std::trunc(i + vx);
            const double y = std::trunc(j + vy);
            const double x2 = std::trunc((y - cy) * s + (x - cx) * c + cx);
            const double y2 = std::trunc(cy + ((y - cy) * c - (x - cx) * s));
            // Compared as doubles first: a far offset must not overflow an int.
            if (!(x2 >= 0 && x2 < worm.dimX && y2 >= 0 && y2 < worm.dimY))
                continue;
            const int X = int(x2);
            const int Y = int(y2);
            worm.mask(X, Y) = 1;
            // The second piece wins where both have a cell. Fields it lacks are set to 0, so that
            // no value of the first piece's cell remains.
            for (int f = 0; f < fields; ++f)
                worm.fields[f](X, Y) = f < pieceFields ? piece2.fields[f](i, j) : 0.0;
        }
    }
}

} // namespace Vermalia
