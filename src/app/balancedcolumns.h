#pragma once

#include <QObject>

class QTableView;

// Keeps a table's columns at their content width plus a margin and shares
// any spare view width out among them, following the data and the view's
// size, until the user drags a column divider; from then on the user's
// widths stay.
class BalancedColumns : public QObject {
    Q_OBJECT
public:
    // Gives the view its balancer once; a second call changes nothing.
    // Call right after setting the model: the balancer follows the model the
    // view has at that moment.
    static void attach(QTableView* view, int minimumWidth);

    BalancedColumns(QTableView* view, int minimumWidth);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Queues one rebalance for the next turn of the event loop.
    void schedule();
    void rebalance();

private:
    QTableView* view;
    int minimumWidth;
    bool scheduled = false;
    bool rebalancing = false;
    bool headerPressed = false;
    bool userResized = false;
};
