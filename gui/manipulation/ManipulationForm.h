#pragma once

// The form edits its manipulation in place (name, action tree, areas, joins,
// morphology choices) and never writes the manipulation to the database; the
// caller submits it when the form is accepted and discards it otherwise.
// Morphologies accepted in the morphology form are stored at once. Neither
// the manipulation nor the database is owned.

#include "gui/morphology/RecordForm.h"

#include <QList>

class QLabel;

namespace Vermalia {

class CropDesigner;
class IrradiationDesigner;
class JoinDesigner;
class Manipulation;
class ManipulationAction;
class ManipulationGraphView;
class ManipulationView;
class MorphologyActionDesigner;
class RemoveDesigner;

// The record dialog of a manipulation: its name, its action graph and beside
// it one panel at a time: the resulting piece, or the designer of the
// selected action.
class ManipulationForm : public RecordForm
{
    Q_OBJECT

public:
    // manipulation must not be null.
    ManipulationForm(Manipulation* manipulation, DB* db, QWidget* parent = nullptr);
    ~ManipulationForm() override;

    Manipulation* manipulation;
    ManipulationGraphView* graph;
    ManipulationView* resultView;
    MorphologyActionDesigner* morphologyDesigner;
    RemoveDesigner* removeDesigner;
    CropDesigner* cropDesigner;
    JoinDesigner* joinDesigner;
    IrradiationDesigner* irradiationDesigner;

    // The six panels in the order: resultant piece, morphology selector,
    // remove, crop, join, irradiation. Each is a label above its widget.
    QList<QWidget*> panels;
    // The panel shown (exactly one is).
    QWidget* currentPanel() const;

signals:
    // A morphology with this id was stored from the form.
    void morphologyChanged(int id);

public slots:
    void morphologyHasChanged(int id);
    // Shows the panel of the action (the resulting piece for null) and
    // clears the others.
    void actionSelecChanged(ManipulationAction* action);

protected:
    QString recordName() const override;
    void applyName(const QString& name) override;

private:
    QWidget* makePanel(const QString& title, QWidget* content);
    void showPanel(int index);
    void clearPanel(int index);
};

} // namespace Vermalia
