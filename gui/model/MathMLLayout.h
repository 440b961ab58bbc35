// A parsed document owns its whole node tree; layouts and pictures are
// computed on demand. GUI thread only (it measures with the widget fonts).
#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

namespace Vermalia {

// Lays out and draws the presentation MathML the model formula uses: math,
// mtable/mtr/mtd (with columnalign), mrow, mi, mn, mo, mfrac, msup and mfenced.
// Any other element is laid out as a row of its children.
class MathMLLayout
{
public:
    // Parses text; an empty or malformed document leaves isValid() false.
    MathMLLayout(const QString& text, const QFont& font);
    ~MathMLLayout();
    MathMLLayout(const MathMLLayout&) = delete;
    MathMLLayout& operator=(const MathMLLayout&) = delete;

    bool isValid() const { return root != nullptr; }
    // The size of the whole formula, margins included; empty when invalid.
    QSizeF size() const;
    // Draws the formula with its top left corner at the origin.
    void draw(QPainter& painter, const QColor& colour) const;
    // A picture of the formula on background; null when invalid.
    QPixmap picture(const QColor& background, const QColor& foreground) const;
    // The fraction bars in the coordinates of draw(), in document order.
    QList<QLineF> fractionBars() const;

    struct Node;

private:
    std::unique_ptr<Node> root;
    QFont baseFont;
};

} // namespace Vermalia
