#pragma once

// Pieces shared by the drug and RNAi tables of the experiment form.

#include <QList>

class QComboBox;
class QGroupBox;
class QObject;
class QPushButton;
class QSqlQueryModel;
class QTableWidget;

namespace Vermalia {

class DB;

namespace internal {

// The list of table ordered by "Name" (an empty model without a database),
// owned by owner.
QSqlQueryModel* treatmentListModel(DB* db, const QString& table, QObject* owner);
// A combo box over column 1 of model, set to the row of id (none when absent).
QComboBox* treatmentCombo(QSqlQueryModel* model, DB* db, int id);
// Columns sized to their contents, then to widths; at least 50 x 100; it may
// shrink but not grow wider than its columns, and it grows in height.
void sizeTreatmentTable(QTableWidget* table, const QList<int>& widths);
// The table with the buttons in a column beside it, after a stretch.
void layOutTreatmentTable(QGroupBox* box, QTableWidget* table, const QList<QPushButton*>& buttons);

} // namespace internal
} // namespace Vermalia
