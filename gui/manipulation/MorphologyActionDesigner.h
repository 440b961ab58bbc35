#pragma once

// GUI thread only. The designer does not own the morphology action it edits
// (it may be null); a morphology chosen or stored here is handed to the
// action, which owns it. The database is not owned.

#include "gui/manipulation/MorphologyChooser.h"

namespace Vermalia {

class MorphologyAction;

// Chooses the morphology of a manipulation's starting piece. The buttons work
// only while an action is set.
class MorphologyActionDesigner : public MorphologyChooser
{
    Q_OBJECT

public:
    explicit MorphologyActionDesigner(DB* db, QWidget* parent = nullptr);
    ~MorphologyActionDesigner() override;

    MorphologyAction* morphologyAction() const { return action; }

public slots:
    void setMorphologyAction(MorphologyAction* action);
    // Clears the drawing and forgets the action.
    void clear();

private:
    MorphologyAction* action = nullptr;
    // What the chooser stores while no action is set (slots called directly).
    std::unique_ptr<Morphology> orphan;
};

} // namespace Vermalia
