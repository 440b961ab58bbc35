// The dataset schema: every table of a dataset file. The program itself never
// creates tables; tests and the dataset builder make fresh files from it.
#pragma once

#include <QString>
#include <QStringList>

namespace Vermalia {

class DB;

// The complete CREATE TABLE script (schema.sql, embedded at build time).
QString datasetSchemaSql();
// The script split into single statements (comments and blank lines dropped).
QStringList datasetSchemaStatements();
// Runs every statement on db inside one transaction; false on the first failure
// (then nothing is created).
bool createDatasetSchema(DB* db);

} // namespace Vermalia
