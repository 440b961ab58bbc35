#pragma once

// GUI thread only. The list edits the experiment's result sets in place and
// owns neither the experiment nor the database; it owns its result set
// widgets through the widget tree.

#include <QList>
#include <QScrollArea>

namespace Vermalia {

class DB;
class Experiment;
class ResultSet;
class ResultSetWidget;

// The scrolling list of every result set of an experiment, ordered by
// regeneration period, never empty, with the validation the experiment form
// runs before it accepts.
class ResultSetsWidget : public QScrollArea
{
    Q_OBJECT

public:
    ResultSetsWidget(Experiment* experiment, DB* db, QWidget* parent = nullptr);
    ~ResultSetsWidget() override;

    // True when the result sets may be accepted; otherwise a warning box has
    // told the first problem.
    bool validate();

    // In display order.
    const QList<ResultSetWidget*>& resultSetWidgets() const { return widgets; }
    // "Result set", followed by a space and A, B, ... when there are several.
    static QString resultSetTitle(int position, int count);

signals:
    void morphologyChanged(int id);

public slots:
    // Relays a stored morphology to every result set widget (and up), once.
    void morphologyHasChanged(int id);
    void newResultSet();
    void copyResultSet(ResultSetWidget* widget);
    void removeResultSet(ResultSetWidget* widget);
    void updateResultsWidgets();
    void scrollToBottom();

private:
    ResultSetWidget* addWidget(ResultSet* set);
    void scrollToBottomLater();

    Experiment* experiment;
    DB* db;
    QWidget* inner;
    QList<ResultSetWidget*> widgets;
    bool relaying = false;
};

} // namespace Vermalia
