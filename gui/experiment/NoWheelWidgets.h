#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

class QEvent;

namespace Vermalia {

// Input widgets that refuse wheel events, so that wheeling over them scrolls
// the scroll area they stand in instead of changing their value. Every other
// event is handled as by the base class.

class ComboBoxNoWheel : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBoxNoWheel(QWidget* parent = nullptr) : QComboBox(parent) {}

protected:
    bool event(QEvent* event) override;
};

class SpinBoxNoWheel : public QSpinBox
{
    Q_OBJECT

public:
    explicit SpinBoxNoWheel(QWidget* parent = nullptr) : QSpinBox(parent) {}

protected:
    bool event(QEvent* event) override;
};

class DoubleSpinBoxNoWheel : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit DoubleSpinBoxNoWheel(QWidget* parent = nullptr) : QDoubleSpinBox(parent) {}

protected:
    bool event(QEvent* event) override;
};

} // namespace Vermalia
