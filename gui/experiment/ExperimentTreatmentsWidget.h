#pragma once

// GUI thread only. The common part of the experiment's drug and RNAi tables:
// it edits the experiment's treatments in place and owns neither the
// experiment nor the database. Treatments are held as their records' common
// bases; each kind says what its treatment's drug or RNAi is.

#include <QGroupBox>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QPushButton;
class QSqlQueryModel;
class QTableWidget;

namespace Vermalia {

class DB;
class DBElement;
class Experiment;
class NamedElement;
struct NameDialog;

// A table of one treatment per row, the first column a combo box over every
// stored item of the kind ("Drug" or "RNAi"), with the buttons Add, Remove,
// Edit and New beside it.
class ExperimentTreatmentsWidget : public QGroupBox
{
    Q_OBJECT

public:
    ~ExperimentTreatmentsWidget() override;

    QComboBox* comboOfRow(int row) const;

    QTableWidget* table;
    QPushButton* addButton;
    QPushButton* removeButton;
    QPushButton* editButton;
    QPushButton* newButton;

protected:
    // An empty table with the column headers; listTable names the items'
    // table. A new treatment's row becomes current at currentColumn.
    ExperimentTreatmentsWidget(const QString& title, const QStringList& headers, const QString& listTable,
                               int currentColumn, Experiment* experiment, DB* db, QWidget* parent);
    // After the rows of the stored treatments: sorting on, sizes, layout.
    void finishTable(const QList<int>& widths);

    // What each kind adds: its treatment's item, the item of an id (a new
    // unstored one for 0), the experiment's treatments of the kind, and the
    // name dialog of the kind.
    virtual NamedElement* itemOf(DBElement* treatment) const = 0;
    virtual void setItem(DBElement* treatment, int id) = 0;
    virtual NamedElement* newItem(int id) const = 0;
    virtual DBElement* addToExperiment(NamedElement* item) = 0;
    virtual void removeFromExperiment(DBElement* treatment) = 0;
    virtual QList<DBElement*> treatments() const = 0;
    virtual NameDialog nameDialog(bool creating) const = 0;
    // A row for treatment at the end; returns its row. withTimes: it shows
    // the treatment's stored values (a new treatment has none yet).
    virtual int appendRow(DBElement* treatment, bool withTimes) = 0;
    // The row is about to go: the kind forgets what it keeps of it.
    virtual void forgetRow(int) {}

    DBElement* treatmentAt(int row) const;
    // The combo box of a new row at row, pointed at treatment's item.
    QComboBox* insertCombo(int row, DBElement* treatment);

    // The slots' work, shared by both kinds.
    void removeCurrent();
    // The first listed item as a new treatment; without any, the warning.
    void addFirstListed(const QString& emptyTitle, const QString& emptyText);
    void createItem();
    void editCurrent();
    void changeItem(QComboBox* combo, int row);

    QSqlQueryModel* const listModel;
    Experiment* experiment;
    DB* db;

private:
    // Adds a treatment on item (taken over) as a new current last row.
    void addTreatment(NamedElement* item);
    // Reruns the list and points every combo box at its treatment's item.
    void refreshCombos();

    const int currentColumn;
    QHash<QComboBox*, DBElement*> comboTreatments;
    bool refreshing = false;
};

} // namespace Vermalia
