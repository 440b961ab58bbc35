#pragma once

// A graphics item: build, show and destroy it on the GUI thread. It owns the
// items it builds through the item tree; the action tree is read only while
// the item is built (a snapshot) and must stay alive until then.

#include <QGraphicsItem>

namespace Vermalia {

class JoinAction;
class ManipulationAction;

// The piece an action tree yields: morphology drawings cut to the remove and
// crop areas, joined pieces moved and turned, irradiated areas tinted. Draws
// nothing itself; its content item does.
class ManipulationItem : public QGraphicsItem
{
public:
    // A null action (or a missing input deep in the tree) gives an empty picture.
    explicit ManipulationItem(ManipulationAction* root, QGraphicsItem* parent = nullptr);
    ~ManipulationItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QGraphicsItem* contentItem() const { return content; }

    // The overlay colour of irradiated areas.
    static QColor irradiationColour();

    // Puts a join's second piece where the simulator pastes it: moved by the
    // join's vector on the cell grid, whose y runs against the scene's, then
    // turned by Rot about the grid's centre, the scene's origin.
    static void placeSecondPiece(QGraphicsItem* piece, const JoinAction* join);
    // The vector that, with the piece's rotation, pastes it where it stands.
    static QPointF joinVectOf(const QGraphicsItem* piece);

private:
    QGraphicsItem* content;
};

} // namespace Vermalia
