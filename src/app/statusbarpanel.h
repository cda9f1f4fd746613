#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class ShiftManager;

// The till window's status bar: the one-line status message at the left and,
// at the right, the clock, the shift, the terminal identity, the tax-invoice
// filing chip, three shortcut buttons and the signed-in user. Every label
// shows plain text, so outside text (product names, scanned codes) is never
// read as markup.
class StatusBarPanel : public QObject
{
    Q_OBJECT

public:
    // Fills `bar`, which must outlive this object (the panel is normally the
    // bar's child). `shifts` may be null: the shift item then reads as closed.
    StatusBarPanel(QStatusBar* bar, ShiftManager* shifts, QObject* parent = nullptr);

    static QString clockText(const QDateTime& moment);

    QLabel* statusLabel() const { return m_status; }
    QLabel* clockLabel() const { return m_clock; }
    QLabel* shiftLabel() const { return m_shift; }
    QLabel* terminalLabel() const { return m_terminal; }
    QPushButton* etimsChip() const { return m_etimsChip; }
    QLabel* currentUserLabel() const { return m_user; }
    QTimer* clockTimer() const { return m_clockTimer; }

    // Appends the signed-in user's label as the last permanent item and
    // fills it; later calls only refill it.
    void addCurrentUserLabel();

public slots:
    void setStatusMessage(const QString& text);
    void updateShiftLabel();
    void showCurrentUserInfo();
    // Shows the chip with `text`, or hides it when the text is empty. A chip
    // that needs attention is styled "danger", otherwise "info".
    void showEtimsChip(const QString& text, bool needsAttention);

signals:
    void inventoryRequested();
    void salesHistoryRequested();
    void analyticsRequested();
    void etimsChipClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateClock();
    QLabel* addPermanentLabel(const QString& text);
    QPushButton* addShortcutButton(const QString& text, const QString& kind);

    QStatusBar* m_bar = nullptr;
    ShiftManager* m_shifts = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_shift = nullptr;
    QLabel* m_terminal = nullptr;
    QLabel* m_terminalSeparator = nullptr;
    QPushButton* m_etimsChip = nullptr;
    QLabel* m_user = nullptr;
    QTimer* m_clockTimer = nullptr;
};
