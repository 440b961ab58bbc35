#pragma once

// GUI thread only. The widget edits its resultant morphology in place and
// does not own it; a morphology chosen or stored here is handed to the entry,
// which owns it. The database is not owned.

#include <QGroupBox>

class QPushButton;

namespace Vermalia {

class DB;
class DoubleSpinBoxNoWheel;
class MorphologyChooser;
class ResultantMorphology;

// One observed outcome of a result set: the morphology chooser (a no-wheel
// combo box over every stored morphology, "Edit", "Copy", "New" and the
// drawing) with the frequency and a "Remove" button.
class ResultantMorphologyWidget : public QGroupBox
{
    Q_OBJECT

public:
    ResultantMorphologyWidget(ResultantMorphology* resultant, DB* db, QWidget* parent = nullptr);
    ~ResultantMorphologyWidget() override;

    ResultantMorphology* resultantMorphology() const { return resultant; }

    MorphologyChooser* chooser;
    DoubleSpinBoxNoWheel* frequencySpin;
    QPushButton* removeButton;

signals:
    // A morphology with this id was stored from this widget.
    void morphologyChanged(int id);
    void removeMe(ResultantMorphologyWidget* widget);

public slots:
    // A morphology with this id was stored elsewhere in the form: the list is
    // refreshed, and the entry's morphology reloaded and redrawn when it is that one.
    void morphologyHasChanged(int id);
    void freqChanged(double frequency);
    void editMorphology();
    void copyMorphology();
    void newMorphology();
    void morphologyComboBoxChanged(int row);
    void removeResultantMorphology();

private:
    void relayStored(int id);

    ResultantMorphology* resultant;
    DB* db;
    bool relaying = false;
};

} // namespace Vermalia
