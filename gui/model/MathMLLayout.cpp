/*
 * Turns MathML text into a tree of boxes and paints it. The constructor parses the text and lays
 * the tree out once: each box measures its children first, then places them relative to its own
 * baseline. Drawing and the list of fraction bars share one recursive walk that adds up these
 * places from the root's baseline. Layout and painting repeat some proportions, such as the
 * bracket width, and these must change together. Text that fails to parse leaves no root, which
 * gives an empty size, no picture and no bars.
 */
#include "gui/model/MathMLLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace Vermalia {

// One XML element with its box. Ascent and descent are distances up and down from the baseline,
// whereas y in places grows downwards, so a raised child has a negative y. Rows collect their
// ascent and descent with max() from these zeros, so a tree laid out a second time at a smaller
// scale would keep its old height.
struct MathMLLayout::Node
{
    QString tag;
    QString text;
    QString columnAlign;
    QString mathVariant;
    std::vector<std::unique_ptr<Node>> children;

    // Layout: the box around the baseline and the children's places, as
    // (x from the left edge, y from the baseline) pairs.
    double scale = 1.0;
    double width = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double leftSpace = 0.0;
    std::vector<QPointF> places;
};

namespace {

using Node = MathMLLayout::Node;

// The blank border on each side of the formula, in the units of the font metrics.
constexpr double margin = 5.0;
// Applied once per level of exponent: an 11 point base gives 7.81 points, and an exponent of that
// exponent about 5.5.
constexpr double scriptScale = 0.71;

bool isToken(const QString& tag)
{
    return tag == QLatin1String("mi") || tag == QLatin1String("mn") || tag == QLatin1String("mo");
}

class Layouter
{
public:
    explicit Layouter(const QFont& base)
        : baseFont(base)
    {
    }

    // Used for measuring and for painting alike; a different font in one of them would make the
    // text miss its box.
    QFont fontOf(const Node& node) const
    {
        QFont font = baseFont;
        font.setPointSizeF(baseFont.pointSizeF() * node.scale);
        // A single-letter identifier is italic unless it says otherwise.
        const bool italic = node.tag == QLatin1String("mi")
            && (node.mathVariant == QLatin1String("italic")
                || (node.mathVariant.isEmpty() && node.text.size() == 1));
        font.setItalic(italic);
        return font;
    }

    // The unit of nearly all gaps here: 0.8 of the font height, so a height of 20 gives 16. Taken
    // from the scaled font, it shrinks along with exponents.
    double em(double scale) const { return QFontMetricsF(scaled(scale)).height() * 0.8; }
    // The height of the fraction bars and of the operators' middle above the baseline.
    double axis(double scale) const { return QFontMetricsF(scaled(scale)).xHeight() * 0.55; }
    // An em of 16 gives 0.96, which is raised to 1 so that small bars stay visible.
    double barThickness(double scale) const { return std::max(1.0, em(scale) * 0.06); }

    // Layout measures this text and paint() draws it, so the width fits the glyph shown. The node
    // keeps the parsed text, which the operator test in layoutToken() looks at.
    static QString shownText(const Node& node)
    {
        if (node.tag == QLatin1String("mo") && node.text == QLatin1String("-"))
            return QString(QChar(0x2212)); // the minus sign, not a hyphen
        return node.text;
    }

    // Entry point of the recursion. Scale and places are set before the branch, as the branches
    // rely on them. A fraction or power without exactly two children falls through to a plain row,
    // as do unknown tags, so their content still appears side by side.
    void layout(Node& node, double scale)
    {
        node.scale = scale;
        node.places.assign(node.children.size(), QPointF());
        if (isToken(node.tag))
            layoutToken(node);
        else if (node.tag == QLatin1String("mfrac") && node.children.size() == 2)
            layoutFraction(node);
        else if (node.tag == QLatin1String("msup") && node.children.size() == 2)
            layoutPower(node);
        else if (node.tag == QLatin1String("mfenced"))
            layoutFenced(node);
        else if (node.tag == QLatin1String("mtable"))
            layoutTable(node);
        else
            layoutRow(node);
    }

    void layoutToken(Node& node)
    {
        const QFontMetricsF metrics(fontOf(node));
        // Exponents are set tighter: an em of 16 gives 3.52 at full scale, an em of 11 in an
        // exponent only 1.1.
        const double space = em(node.scale) * (node.scale < 1.0 ? 0.1 : 0.22);
        double left = 0.0;
        double right = 0.0;
        if (node.tag == QLatin1String("mo")) {
            static const QString infix = QStringLiteral("=+-\u2212\u22c5");
            // The size test also keeps out empty text, which contains() would accept. Operators
            // not listed here, such as a bracket, get no space.
            if (node.text.size() == 1 && infix.contains(node.text))
                left = right = space;
            else if (node.text == QLatin1String(","))
                right = space;
        }
        if (node.tag == QLatin1String("mi") && node.text.size() > 1)
            left = right = space * 0.3; // a function name such as min
        // A slanted glyph can lean out past its advance width; the extra 0.08 em keeps it clear of
        // the next box.
        const double italicCorrection = fontOf(node).italic() ? em(node.scale) * 0.08 : 0.0;
        // Kept because paint() has to start the text after this space; the right space needs no
        // field, being part of the width alone.
        node.leftSpace = left;
        node.width = left + metrics.horizontalAdvance(shownText(node)) + italicCorrection + right;
        node.ascent = metrics.ascent();
        node.descent = metrics.descent();
    }

    void layoutRow(Node& node)
    {
        // Children share one baseline and touch each other: widths 10, 5 and 8 are placed at 0, 10
        // and 15 and give a width of 23. Without children the box stays empty.
        double x = 0.0;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            Node& child = *node.children[i];
            layout(child, node.scale);
            node.places[i] = QPointF(x, 0.0);
            x += child.width;
            node.ascent = std::max(node.ascent, child.ascent);
            node.descent = std::max(node.descent, child.descent);
        }
        node.width = x;
    }

    void layoutFraction(Node& node)
    {
        Node& numerator = *node.children[0];
        Node& denominator = *node.children[1];
        layout(numerator, node.scale);
        layout(denominator, node.scale);
        // Both parts are placed from the bar, which lies a above the baseline. With a = 4, half =
        // 0.5, gap = 2 and parts of ascent 12 and descent 3, the numerator's baseline is at -9.5
        // and the denominator's at 10.5, giving an ascent of 21.5 and a descent of 13.5.
        const double a = axis(node.scale);
        const double half = barThickness(node.scale) / 2.0;
        const double gap = em(node.scale) * 0.12;
        const double pad = em(node.scale) * 0.12;
        // The wider part sets the width and the narrower one is centred over or under it.
        node.width = std::max(numerator.width, denominator.width) + 2.0 * pad;
        node.places[0] = QPointF((node.width - numerator.width) / 2.0, -(a + half + gap + numerator.descent));
        node.places[1] = QPointF((node.width - denominator.width) / 2.0, -a + half + gap + denominator.ascent);
        node.ascent = a + half + gap + numerator.descent + numerator.ascent;
        node.descent = denominator.ascent + denominator.descent + gap + half - a;
    }

    void layoutPower(Node& node)
    {
        Node& base = *node.children[0];
        Node& exponent = *node.children[1];
        layout(base, node.scale);
        layout(exponent, node.scale * scriptScale);
        // The exponent rises by half the base's ascent, so it climbs with a tall base such as a
        // fraction. With a base ascent of 12 and an exponent ascent of 8, the shift is 6 and the
        // whole ascent 14.
        const double shift = base.ascent * 0.5;
        node.places[0] = QPointF(0.0, 0.0);
        node.places[1] = QPointF(base.width + em(node.scale) * 0.04, -shift);
        node.width = node.places[1].x() + exponent.width;
        node.ascent = std::max(base.ascent, shift + exponent.ascent);
        node.descent = std::max(base.descent, exponent.descent - shift);
    }

    // Parentheses around the children, which are separated by commas.
    void layoutFenced(Node& node)
    {
        // paint() computes the same 0.4 em to draw the brackets in the room left here.
        const double bracket = em(node.scale) * 0.4;
        // The room between two children. With an em of 16 and a comma 4 wide it is 7.2; paint()
        // starts the comma 0.8 after the left child, which leaves 2.4 before the right one.
        const double comma = QFontMetricsF(scaled(node.scale)).horizontalAdvance(QLatin1Char(',')) + em(node.scale) * 0.2;
        double x = bracket;
        // Starting from the font's own height gives an empty pair of brackets a normal size.
        double ascent = QFontMetricsF(scaled(node.scale)).ascent();
        double descent = QFontMetricsF(scaled(node.scale)).descent();
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            Node& child = *node.children[i];
            layout(child, node.scale);
            if (i > 0)
                x += comma;
            node.places[i] = QPointF(x, 0.0);
            x += child.width;
            ascent = std::max(ascent, child.ascent);
            descent = std::max(descent, child.descent);
        }
        node.width = x + bracket;
        // The brackets are drawn over the full box, so this lets them reach slightly past the
        // content.
        node.ascent = ascent + em(node.scale) * 0.05;
        node.descent = descent + em(node.scale) * 0.05;
    }

    // Rows of cells: every column as wide as its widest cell, every cell
    // aligned in it as its columnalign says (centred by default).
    void layoutTable(Node& table)
    {
        const double columnGap = em(table.scale) * 0.3;
        const double rowGap = em(table.scale) * 0.7;
        std::vector<double> widths;
        // First pass: measure the cells. Rows do not go through layout(), so their scale and
        // places are set here; paint() needs an entry in places for every cell.
        for (auto& row : table.children) {
            row->scale = table.scale;
            row->places.assign(row->children.size(), QPointF());
            for (std::size_t c = 0; c < row->children.size(); ++c) {
                Node& cell = *row->children[c];
                layout(cell, table.scale);
                // Rows may differ in length; the longest one decides the number of columns.
                if (widths.size() <= c)
                    widths.resize(c + 1, 0.0);
                widths[c] = std::max(widths[c], cell.width);
                row->ascent = std::max(row->ascent, cell.ascent);
                row->descent = std::max(row->descent, cell.descent);
            }
        }
        double width = 0.0;
        for (double w : widths)
            width += w;
        // Three columns of 10, 20 and 15 with a gap of 5 give 45 + 10 = 55. The max() keeps the
        // unsigned subtraction from wrapping round in a table without cells.
        width += columnGap * double(std::max<std::size_t>(widths.size(), 1) - 1);

        // Second pass, possible only now that the column widths are final. Here y runs down from
        // the table's top: two rows of ascent 10 and descent 3 with a gap of 6 get baselines at 10
        // and 29 and end at 32. Moved up by 32, they lie at -22 and -3.
        double y = 0.0;
        for (std::size_t r = 0; r < table.children.size(); ++r) {
            Node& row = *table.children[r];
            double x = 0.0;
            for (std::size_t c = 0; c < row.children.size(); ++c) {
                const Node& cell = *row.children[c];
                // A cell 12 wide in a column of 20 is moved by 4 when centred, by 8 when aligned
                // right and by 0 when aligned left.
                double offset = (widths[c] - cell.width) / 2.0;
                if (cell.columnAlign == QLatin1String("left"))
                    offset = 0.0;
                else if (cell.columnAlign == QLatin1String("right"))
                    offset = widths[c] - cell.width;
                row.places[c] = QPointF(x + offset, 0.0);
                x += widths[c] + columnGap;
            }
            row.width = width;
            if (r > 0)
                y += rowGap;
            y += row.ascent;
            table.places[r] = QPointF(0.0, y);
            y += row.descent;
        }
        // The table hangs from its top: its baseline is its bottom edge.
        for (QPointF& place : table.places)
            place.ry() -= y;
        table.width = width;
        table.ascent = y;
        table.descent = 0.0;
    }

    // Walks a tree that has been laid out; origin is the left end of the node's baseline. Either
    // pointer may be null: without a painter the walk only collects the bars, without a list it
    // only draws.
    void paint(const Node& node, QPainter* painter, const QPointF& origin, const QColor& colour,
               QList<QLineF>* bars) const
    {
        if (isToken(node.tag)) {
            if (painter) {
                painter->setFont(fontOf(node));
                painter->setPen(colour);
                painter->drawText(QPointF(origin.x() + node.leftSpace, origin.y()), shownText(node));
            }
            // Elements nested in a token were not laid out, so the walk stops here.
            return;
        }
        if (node.tag == QLatin1String("mfrac") && node.children.size() == 2) {
            // Half the padding that layoutFraction() added, so the bar stands out 0.06 em on both
            // sides of the wider part.
            const double pad = em(node.scale) * 0.06;
            const double y = origin.y() - axis(node.scale);
            const QLineF bar(origin.x() + pad, y, origin.x() + node.width - pad, y);
            if (bars)
                bars->append(bar);
            if (painter) {
                // Flat caps end the stroke exactly at the end points put into the list.
                painter->setPen(QPen(colour, barThickness(node.scale), Qt::SolidLine, Qt::FlatCap));
                painter->drawLine(bar);
            }
        }
        if (node.tag == QLatin1String("mfenced") && painter) {
            const double bracket = em(node.scale) * 0.4;
            const double top = origin.y() - node.ascent;
            const double bottom = origin.y() + node.descent;
            painter->setPen(QPen(colour, std::max(1.0, em(node.scale) * 0.07)));
            painter->setBrush(Qt::NoBrush);
            for (int side = 0; side < 2; ++side) {
                // The outer and inner x of a bracket, bulging outwards.
                const double outer = side == 0 ? origin.x() + bracket * 0.3 : origin.x() + node.width - bracket * 0.3;
                const double inner = side == 0 ? origin.x() + bracket * 0.8 : origin.x() + node.width - bracket * 0.8;
                QPainterPath path(QPointF(inner, top));
                // The signed difference makes one formula serve both sides. For a bracket of 10 in
                // a box of width 100, the left control point is at 3 - 1.5 = 1.5 and the right one
                // at 97 + 1.5 = 98.5. The curve goes only halfway to them, to 4.75 and 95.25.
                path.quadTo(QPointF(outer - (inner - outer) * 0.3, (top + bottom) / 2.0), QPointF(inner, bottom));
                painter->drawPath(path);
            }
            painter->setFont(scaled(node.scale));
            painter->setPen(colour);
            // Starts at 1, as a comma belongs to the gap before a child and the first child has
            // none.
            for (std::size_t i = 1; i < node.children.size(); ++i) {
                const double x = node.places[i].x() - QFontMetricsF(scaled(node.scale)).horizontalAdvance(QLatin1Char(','))
                    - em(node.scale) * 0.15;
                painter->drawText(QPointF(origin.x() + x, origin.y()), QStringLiteral(","));
            }
        }
        // Children's places are relative to this node, so its origin is added before descending.
        for (std::size_t i = 0; i < node.children.size(); ++i)
            paint(*node.children[i], painter, origin + node.places[i], colour, bars);
    }

private:
    // The base font must be sized in points, since pointSizeF() returns -1 for a font sized in
    // pixels.
    QFont scaled(double scale) const
    {
        QFont font = baseFont;
        font.setPointSizeF(baseFont.pointSizeF() * scale);
        return font;
    }

    QFont baseFont;
};

// Builds the tree with a stack of the elements still open; the last one is the parent of whatever
// comes next. Returns null when the text is not well-formed or has no element.
std::unique_ptr<Node> parse(const QString& text)
{
    QXmlStreamReader reader(text);
    std::unique_ptr<Node> root;
    std::vector<Node*> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto node = std::make_unique<Node>();
            // The local name, so a namespace prefix does not matter: m:mi is treated as mi.
            node->tag = reader.name().toString();
            node->columnAlign = reader.attributes().value(QStringLiteral("columnalign")).toString();
            node->mathVariant = reader.attributes().value(QStringLiteral("mathvariant")).toString();
            // Ownership moves to the parent below, but the node stays at the same address, so the
            // stack can refer to it.
            Node* raw = node.get();
            if (open.empty()) {
                if (root)
                    return nullptr; // a second root element
                root = std::move(node);
            } else {
                open.back()->children.push_back(std::move(node));
            }
            open.push_back(raw);
        } else if (reader.isEndElement()) {
            // The reader reports an end only for an element it has started, so the stack is not
            // empty here.
            open.pop_back();
        } else if (reader.isCharacters() && !open.empty() && isToken(open.back()->tag)) {
            // Appended, as one element's text can arrive in several pieces. Text outside tokens,
            // such as indentation, is skipped.
            open.back()->text += reader.text().toString().trimmed();
        }
    }
    // An error also ends the loop, so a half-built tree can exist here; it is dropped, not shown
    // in part.
    if (reader.hasError() || !root)
        return nullptr;
    return root;
}

} // namespace

MathMLLayout::MathMLLayout(const QString& text, const QFont& font)
    : root(text.isEmpty() ? nullptr : parse(text))
    , baseFont(font)
{
    // The only layout pass; the later methods just read its result.
    if (root)
        Layouter(baseFont).layout(*root, 1.0);
}

MathMLLayout::~MathMLLayout() = default;

QSizeF MathMLLayout::size() const
{
    if (!root)
        return QSizeF();
    // Rounded up so that no fraction of a pixel is cut off: a width of 40.2 becomes 50.2 with both
    // margins and then 51.
    return QSizeF(std::ceil(root->width + 2.0 * margin), std::ceil(root->ascent + root->descent + 2.0 * margin));
}

void MathMLLayout::draw(QPainter& painter, const QColor& colour) const
{
    // Puts the baseline one ascent below the top margin: an ascent of 14 gives y = 19, and the box
    // starts at 5.
    if (root)
        Layouter(baseFont).paint(*root, &painter, QPointF(margin, margin + root->ascent), colour, nullptr);
}

QPixmap MathMLLayout::picture(const QColor& background, const QColor& foreground) const
{
    const QSize pixels = size().toSize();
    if (!root || pixels.isEmpty())
        return QPixmap();
    QPixmap result(pixels);
    // A new pixmap has undefined content, so it is filled before anything is drawn.
    result.fill(background);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter, foreground);
    return result;
}

QList<QLineF> MathMLLayout::fractionBars() const
{
    QList<QLineF> bars;
    // The same origin as in draw(), so the bars are in the picture's coordinates; the colour is
    // unused without a painter.
    if (root)
        Layouter(baseFont).paint(*root, nullptr, QPointF(margin, margin + root->ascent), QColor(), &bars);
    return bars;
}

} // namespace Vermalia
