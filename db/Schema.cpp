/*
 * Turns the schema script into single statements and runs them as one transaction, because a
 * QSqlQuery on SQLite executes one statement at a time.
 */
#include "db/Schema.h"

#include "db/DB.h"

#include <QSqlQuery>

namespace Vermalia {

namespace internal {
const char* datasetSchemaText();
} // namespace internal

QString datasetSchemaSql()
{
    return QString::fromUtf8(internal::datasetSchemaText());
}

QStringList datasetSchemaStatements()
{
    // Line comments are dropped first so that a ';' inside one cannot split.
    QString text;
    const QStringList lines = datasetSchemaSql().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int comment = line.indexOf(QLatin1String("--"));
        // The line break goes back in so that words on neighbouring lines do not join.
        text += (comment >= 0 ? line.left(comment) : line) + QLatin1Char('\n');
    }
    QStringList statements;
    // Quotes are not recognised, so the script must not have ';' or '--' inside a string literal.
    const QStringList parts = text.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const QString statement = part.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
    }
    return statements;
}

bool createDatasetSchema(DB* db)
{
    if (!db || !db->isOpen())
        return false;
    if (!db->beginTransaction())
        return false;
    const QStringList statements = datasetSchemaStatements();
    for (const QString& statement : statements) {
        if (!db->exec(statement)->isActive()) {
            // Inside a caller's transaction this undoes the caller's earlier work too.
            db->rollback();
            return false;
        }
    }
    return db->commit();
}

} // namespace Vermalia
