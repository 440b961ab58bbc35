#pragma once

// GUI thread only. The widget edits its result set in place and does not own
// it; it owns its resultant morphology widgets through the widget tree. The
// database is not owned.

#include <QGroupBox>
#include <QList>

class QHBoxLayout;
class QPushButton;

namespace Vermalia {

class DB;
class DoubleSpinBoxNoWheel;
class ResultSet;
class ResultantMorphology;
class ResultantMorphologyWidget;
class SpinBoxNoWheel;

// One result set: the number of worms, the regeneration period and a row of
// resultant morphology widgets, with "Add morph.", "Remove", "Copy" and "New".
class ResultSetWidget : public QGroupBox
{
    Q_OBJECT

public:
    // position is the widget's place in the list (its title is set by the list).
    ResultSetWidget(ResultSet* resultSet, int position, DB* db, QWidget* parent = nullptr);
    ~ResultSetWidget() override;

    ResultSet* resultSet() const { return set; }
    const QList<ResultantMorphologyWidget*>& resultantWidgets() const { return resultants; }

    SpinBoxNoWheel* numSpin;
    DoubleSpinBoxNoWheel* periodSpin;
    QPushButton* addMorphButton;
    QPushButton* removeButton;
    QPushButton* copyButton;
    QPushButton* newButton;
    // Holds the resultant morphology widgets side by side.
    QWidget* frame;

signals:
    void morphologyChanged(int id);
    void copyMe(ResultSetWidget* widget);
    void removeMe(ResultSetWidget* widget);
    void newResultSet();

public slots:
    // Relays a stored morphology to every resultant widget (and up), once.
    void morphologyHasChanged(int id);
    void nChanged(int num);
    void regPeriodChanged(double period);
    void copyResultSet();
    void removeResultSet();
    // A new entry on the default morphology, shown last.
    void addResultantMorphology();
    void removeResultantMorphology(ResultantMorphologyWidget* widget);

private:
    ResultantMorphologyWidget* addWidget(ResultantMorphology* resultant);
    void relayout();

    ResultSet* set;
    DB* db;
    QList<ResultantMorphologyWidget*> resultants;
    bool relaying = false;
};

} // namespace Vermalia
