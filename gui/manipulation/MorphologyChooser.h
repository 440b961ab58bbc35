#pragma once

// GUI thread only. The chooser shows a morphology it does not own. A
// morphology it loads or stores is handed to the adopter (the owner of the
// entry being edited, e.g. a morphology action), or kept by the chooser
// itself when no adopter is set. The database is not owned.

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QPushButton;
class QSqlQueryModel;
class QVBoxLayout;

namespace Vermalia {

class DB;
class Morphology;
class MorphologyView;

// Chooses the morphology of an entry: a combo box over every stored
// morphology, "Edit", "Copy" and "New" buttons that run the morphology form
// and store the morphology only when it is accepted, and a drawing of the
// morphology chosen.
class MorphologyChooser : public QWidget
{
    Q_OBJECT

public:
    using Adopter = std::function<void(Morphology*)>;

    enum class Arrangement {
        // Combo box, the button row, the drawing.
        Stacked,
        // Combo box above the drawing, beside it a column with the buttons
        // and a stretch, to which sideColumn() lets the owner add widgets.
        ViewBesideButtons,
    };

    // combo, when given, is used (and owned) instead of a plain combo box,
    // e.g. one that lets wheel events pass to a scroll area.
    explicit MorphologyChooser(DB* db, QWidget* parent = nullptr,
                               Arrangement arrangement = Arrangement::Stacked, QComboBox* combo = nullptr);
    ~MorphologyChooser() override;

    // Receives (and then owns) every morphology the chooser loads or stores.
    void setAdopter(Adopter adopter);

    DB* database() const { return db; }
    // The morphology shown, or null.
    Morphology* morphology() const { return morphology_; }
    QSqlQueryModel* listModel() const { return model; }
    // Side arrangement: the column under the buttons (null when stacked).
    QVBoxLayout* sideColumn() const { return side; }

    QComboBox* comboBox;
    QPushButton* editButton;
    QPushButton* copyButton;
    QPushButton* newButton;
    MorphologyView* view;

signals:
    // A morphology with this id was stored by the chooser.
    void morphologyChanged(int id);
    // The combo box replaced the morphology by another stored one.
    void morphologySelectedChanged();

public slots:
    // Selects the morphology's row (none when null or not stored) and shows it.
    void setMorphology(Morphology* morphology);
    // Clears the drawing and forgets the morphology.
    void clear();
    // The morphology form on an editable copy that keeps its Id.
    void editMorphology();
    // The morphology form on a new copy named with " - copy" appended.
    void copyMorphology();
    // The morphology form on a new, empty morphology.
    void newMorphology();
    void morphologyComboBoxChanged(int row);
    // Reruns the list query and selects the shown morphology's row again.
    void refreshList();
    // A morphology with this id was stored elsewhere: refreshes the list and,
    // when it is the one shown, reloads it from the database and adopts it.
    void morphologyStored(int id);

private:
    // Runs the form on morphology (owned); on acceptance stores it, refreshes
    // the list and adopts it, otherwise deletes it.
    void runForm(Morphology* morphology);
    void adopt(Morphology* morphology);
    void selectRowOf(int id);

    DB* db;
    QSqlQueryModel* model;
    QVBoxLayout* side = nullptr;
    Adopter adopter;
    std::unique_ptr<Morphology> kept;
    Morphology* morphology_ = nullptr;
    // Set while the program itself changes the combo box.
    bool updating = false;
};

} // namespace Vermalia
