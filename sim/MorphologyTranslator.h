#pragma once

// Threading: every operation may run on any thread. The rasteriser paints the
// flat drawing straight into a QImage (no graphics scene, no graphics item),
// so it needs no GUI thread; the morphology, the manipulation and the worms it
// reads must not change meanwhile. A visitor writes only its target worm.

#include "records/ManipulationAction.h"

#include <QHash>
#include <QImage>
#include <QStringList>

namespace Vermalia {

class Manipulation;
class Morphology;
class Worm;

// Brings morphologies and manipulations onto the cell grid: a morphology is
// rasterised at 0.07 cells per scene unit, a manipulation's action tree cuts,
// crops and joins copies of simulated worms into one result worm.
class MorphologyTranslator
{
public:
    // The simulated worm of every morphology a manipulation starts from.
    using WormsByMorphology = QHash<const Morphology*, Worm*>;

    // Grid cells per scene unit of the morphology drawing and the designers.
    static constexpr double scale = 0.07;

    // What applyManipulation met on its way. A missing piece (an action
    // without its input, a morphology without a worm) is replaced by an empty
    // worm, all cells dead, and named in problems.
    struct ApplyResult
    {
        bool ok() const { return problems.isEmpty(); }
        QStringList problems;
    };

    // Applies one action tree to one target worm. Each visit overwrites the
    // target; visiting an action first evaluates its inputs into the target.
    class ApplyManipulationActionVisitor : public ManipulationAction::Visitor
    {
    public:
        // Neither pointer is owned; problems may be null.
        ApplyManipulationActionVisitor(const WormsByMorphology* wormsByMorphology, Worm* target,
                                       QStringList* problems = nullptr);

        void visit(MorphologyAction* action) override;
        void visit(IrradiationAction* action) override;
        void visit(JoinAction* action) override;
        void visit(CropAction* action) override;
        void visit(RemoveAction* action) override;

        // Evaluates input into the target. A null input, or one whose accept()
        // calls no visit (it lacks an input itself), leaves the target empty.
        void visitInput(ManipulationAction* input, const ManipulationAction* consumer);

    private:
        void cut(AreaAction* action, bool removeInside);
        void noteMissing(const QString& problem);

        const WormsByMorphology* wormsByMorphology;
        Worm* target;
        QStringList* problems;
        int visits = 0;
    };

    // Rasterises the flat drawing of morphology into worm: every pixel of one
    // of the seven flat colours becomes a living cell with that colour's field
    // set to 1.0 (colours whose field the worm lacks are left out). The image
    // is centred on the grid per axis; its top row goes to the highest y and
    // its leftmost column never yields cells. The worm is expected to be empty.
    static void morphologyToWorm(const Morphology& morphology, Worm& worm);

    // Lets the manipulation's root action accept a visitor on target: target
    // then holds the manipulated worm. wormsByMorphology should hold every
    // morphology of the manipulation's morphology actions.
    static ApplyResult applyManipulation(Worm& target, const Manipulation& manipulation,
                                         const WormsByMorphology& wormsByMorphology);

    // A new morphology read back from the worm's head, trunk and tail fields
    // and mask (owned by the caller, not stored). Defined with the extraction.
    static Morphology* wormToMorphology(const Worm& worm);

    // The image the rasteriser reads: the flat drawing rendered at 0.07
    // pixels per unit, column 0 blacked out. Null for an empty drawing.
    static QImage rasterImage(const Morphology& morphology);
};

} // namespace Vermalia
