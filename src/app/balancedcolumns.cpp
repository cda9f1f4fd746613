/*
 * Measures the visible columns, hands their natural widths and the viewport width to
 * balancedColumnWidths and applies the result. Model changes and view resizes don't do this
 * directly: they go through schedule, which merges a burst of them into one rebalance. Two flags
 * tell the code's own resizing from a user's drag, and a drag ends the balancing for good.
 */
#include "app/balancedcolumns.h"

#include "app/columnwidths.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

namespace {
// Room around a column's content.
constexpr int kContentMargin = 12;
}

// The balancer is a direct child of the view, so the view owns it and findChild can detect it on a
// second call.
void BalancedColumns::attach(QTableView* view, int minimumWidth)
{
    if (!view)
        return;
    if (view->findChild<BalancedColumns*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new BalancedColumns(view, minimumWidth);
}

BalancedColumns::BalancedColumns(QTableView* view, int minimumWidth)
    : QObject(view)
    , view(view)
    , minimumWidth(minimumWidth)
{
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);

    view->viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);

    // sectionResized is emitted for a drag and for resizeSection alike. Only a change made while
    // the mouse is down on the header, outside rebalance, counts as the user's.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!rebalancing && headerPressed)
            userResized = true;
    });

    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &BalancedColumns::schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &BalancedColumns::schedule);
        connect(model, &QAbstractItemModel::modelReset, this, &BalancedColumns::schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &BalancedColumns::schedule);
        connect(model, &QAbstractItemModel::dataChanged, this, &BalancedColumns::schedule);
        connect(model, &QAbstractItemModel::columnsInserted, this, &BalancedColumns::schedule);
    }
    schedule();
}

void BalancedColumns::schedule()
{
    if (scheduled || userResized)
        return;
    scheduled = true;
    // A zero timer fires once pending events are handled, so 100 inserted rows cost one
    // measurement.
    QTimer::singleShot(0, this, [this] {
        scheduled = false;
        rebalance();
    });
}

bool BalancedColumns::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == view->viewport())
            schedule();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (watched == view->horizontalHeader()->viewport())
            headerPressed = event->type() == QEvent::MouseButtonPress;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void BalancedColumns::rebalance()
{
    if (userResized || !view->model())
        return;
    QHeaderView* header = view->horizontalHeader();
    const int count = header->count();
    // Set before any resizing, because resizeColumnToContents and resizeSection both emit
    // sectionResized.
    rebalancing = true;
    if (count < 1) {
        rebalancing = false;
        return;
    }

    QList<int> columns;
    QList<int> natural;
    for (int column = 0; column < count; ++column) {
        if (view->isColumnHidden(column))
            continue;
        view->resizeColumnToContents(column);
        columns << column;
        // Content of 80 px with a minimum of 100 gives max(92, 100) = 100.
        natural << qMax(header->sectionSize(column) + kContentMargin, minimumWidth);
    }
    if (!columns.isEmpty()) {
        // Hidden columns were skipped, so widths are matched to columns by list position, not by
        // column number.
        const QList<int> widths = balancedColumnWidths(natural, view->viewport()->width());
        for (qsizetype i = 0; i < columns.size(); ++i)
            header->resizeSection(columns[i], widths[i]);
    }
    rebalancing = false;
}
