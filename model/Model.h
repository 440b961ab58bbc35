#pragma once

// A Model owns its products and links: clear(), removeProduct() and the
// destructor delete them. Pointers handed out (product(), linksTo(), ...) stay
// valid until the model is cleared, read again or the item is removed.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class QTextStream;

namespace Vermalia {

class ModelLink;
class ModelProd;

// Products 0 to 3 are the anchors every model has (the head, trunk and tail
// products and the wound signal); treatment products follow them.
constexpr int anchorProductCount = 4;

// One regulatory network: products and directed links, in the order of its
// one-line text form "(prod|prod*link|link)".
class Model
{
public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Deletes every product, then every link.
    void clear();
    // Replaces the content by an exact copy of other's products and links
    // (unlike the text form, which rounds the doubles).
    void copyFrom(const Model& other);

    // First product with this id, or null; stores its list position in index.
    ModelProd* product(int id, int* index = nullptr) const;
    QSet<int> productIds() const;
    // Links whose target is id, in link order (not owned).
    QList<ModelLink*> linksTo(int id) const;
    // target -> regulators, in link order.
    QMap<int, QList<int>> regulatorsByTarget() const;

    // The anchors 0 .. count-1 and every product that regulates them directly
    // or through a chain of links.
    QSet<int> usedProducts(int count) const;
    // Links whose two ends are both used products.
    QList<ModelLink*> linksWithin(int count) const;
    // Sum of 2 per diffusing and 1 per other product, plus one per link.
    int complexity() const;
    int complexityWithin(int count) const;

    // The invariants the simulation relies on: products 0 to 3 exist, ids are
    // non-negative and unique, every link names existing products. On failure
    // returns false and a sentence for the user in message.
    bool checkInvariants(QString* message = nullptr) const;

    // Deletes the product at list position index and every link touching its id.
    void removeProduct(int index);

    // Doubles are written as "%g" with 6 significant digits in the C locale.
    QString toString() const;
    void write(QTextStream& stream) const;
    // Replaces the content by the model read from text. Returns false when the
    // text ended before the closing ")"; what was read completely is kept.
    bool fromString(const QString& text);
    bool read(QTextStream& stream);

    QList<ModelProd*> products;
    QList<ModelLink*> links;
};

} // namespace Vermalia
