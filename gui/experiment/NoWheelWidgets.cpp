#include "gui/experiment/NoWheelWidgets.h"

#include <QEvent>

namespace Vermalia {

namespace {

// An ignored wheel event that is reported as not handled goes on to the parent.
bool refuseWheel(QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    event->ignore();
    return true;
}

} // namespace

bool ComboBoxNoWheel::event(QEvent* event)
{
    if (refuseWheel(event))
        return false;
    return QComboBox::event(event);
}

bool SpinBoxNoWheel::event(QEvent* event)
{
    if (refuseWheel(event))
        return false;
    return QSpinBox::event(event);
}

bool DoubleSpinBoxNoWheel::event(QEvent* event)
{
    if (refuseWheel(event))
        return false;
    return QDoubleSpinBox::event(event);
}

} // namespace Vermalia
