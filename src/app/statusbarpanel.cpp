/*
 * Builds the items of the till window's status bar and keeps their text current. The constructor
 * adds them in their order from left to right, and the bar becomes the owner of the widgets. The
 * clock refreshes itself through a timer, while the shift, user and chip change when their slots
 * are called. Button clicks are passed on as signals, so the panel opens no window itself.
 */
#include "app/statusbarpanel.h"

#include "access/user.h"
#include "access/usermanager.h"
#include "selling/shiftmanager.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QEvent>
#include <QTimer>

namespace {

const QString separatorText = QStringLiteral(" | ");

// The format is set before the text, so the text is never interpreted as markup. The label has no
// parent yet; adding it to the bar gives it an owner.
QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

StatusBarPanel::StatusBarPanel(QStatusBar* bar, ShiftManager* shifts, QObject* parent)
    : QObject(parent), m_bar(bar), m_shifts(shifts)
{
    m_status = plainLabel(tr("Ready"));
    m_bar->addWidget(m_status);

    addPermanentLabel(separatorText);
    m_clock = addPermanentLabel(QString());
    m_shift = addPermanentLabel(QString());
    m_terminalSeparator = addPermanentLabel(separatorText);
    m_terminal = addPermanentLabel(QString());
    m_terminal->hide();
    // Without a terminal line the separator would stand beside the divider.
    m_terminalSeparator->hide();
    // The terminal label is handed out through terminalLabel(), so others can show or hide it;
    // watching its events keeps the separator in step with it.
    m_terminal->installEventFilter(this);

    m_etimsChip = new QPushButton;
    m_etimsChip->setCursor(Qt::PointingHandCursor);
    // A starting value: showEtimsChip sets the kind again each time it is given text.
    m_etimsChip->setProperty("kind", QStringLiteral("warning"));
    m_etimsChip->setToolTip(
        tr("KRA eTIMS: invoices waiting to be filed, or needing attention. Click to open the queue."));
    m_etimsChip->hide();
    m_bar->addPermanentWidget(m_etimsChip);
    connect(m_etimsChip, &QPushButton::clicked, this, &StatusBarPanel::etimsChipClicked);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_bar->addPermanentWidget(divider);

    connect(addShortcutButton(tr("Inventory"), QStringLiteral("info")), &QPushButton::clicked, this,
            &StatusBarPanel::inventoryRequested);
    connect(addShortcutButton(tr("Sales"), QStringLiteral("info")), &QPushButton::clicked, this,
            &StatusBarPanel::salesHistoryRequested);
    connect(addShortcutButton(tr("Analytics"), QStringLiteral("primary")), &QPushButton::clicked,
            this, &StatusBarPanel::analyticsRequested);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &StatusBarPanel::updateClock);
    m_clockTimer->start();
    // The first timeout comes a second after the start, so the clock would be blank until then.
    updateClock();
    // The shift is not on the timer; after this first fill, the label changes when
    // updateShiftLabel is called again.
    updateShiftLabel();
}

bool StatusBarPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The ToParent events follow the label's own show() and hide() and arrive even while the
    // window is not on screen. Plain show events would miss a label shown before its window.
    if (watched == m_terminal && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        m_terminalSeparator->setVisible(event->type() == QEvent::ShowToParent);
    return QObject::eventFilter(watched, event);
}

QString StatusBarPanel::clockText(const QDateTime& moment)
{
    // "hh" without an AM/PM mark counts from 00 to 23, so five past two in the afternoon starts
    // with 14:05.
    return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void StatusBarPanel::addCurrentUserLabel()
{
    // Made on the first call and not in the constructor, so permanent items added to the bar in
    // between stand to its left. The check keeps a second call from adding another label.
    if (!m_user) {
        m_user = addPermanentLabel(QString());
        m_user->setObjectName(QStringLiteral("currentUserLabel"));
    }
    showCurrentUserInfo();
}

void StatusBarPanel::setStatusMessage(const QString& text)
{
    m_status->setText(text);
}

void StatusBarPanel::updateShiftLabel()
{
    // One read: the open shift is looked up in the file each time.
    const ShiftRecord shift = m_shifts ? m_shifts->currentShift() : ShiftRecord();
    if (shift.isOpen)
        m_shift->setText(tr("Shift open: %1").arg(shift.cashierName));
    else
        m_shift->setText(tr("No shift open"));
}

void StatusBarPanel::showCurrentUserInfo()
{
    // The label may not exist yet, so this slot can be called before addCurrentUserLabel and then
    // does nothing.
    if (!m_user)
        return;
    const UserManager* users = UserManager::instance();
    if (users->isLoggedIn()) {
        const User user = users->getCurrentUser();
        // Both values go in with one arg() call. With two chained calls, a "%2" inside the full
        // name would be replaced by the role.
        m_user->setText(QStringLiteral("%1 (%2)").arg(user.fullName, RoleManager::roleToString(user.role)));
    } else {
        m_user->setText(tr("Not logged in"));
    }
}

void StatusBarPanel::showEtimsChip(const QString& text, bool needsAttention)
{
    m_etimsChip->setVisible(!text.isEmpty());
    // The hidden chip keeps its last text and kind, which are set afresh the next time text
    // arrives.
    if (text.isEmpty())
        return;
    m_etimsChip->setText(text);
    m_etimsChip->setProperty("kind", needsAttention ? QStringLiteral("danger") : QStringLiteral("info"));
    // A new kind only takes effect once the style is applied again.
    m_etimsChip->style()->unpolish(m_etimsChip);
    m_etimsChip->style()->polish(m_etimsChip);
}

void StatusBarPanel::updateClock()
{
    m_clock->setText(clockText(QDateTime::currentDateTime()));
}

// Permanent items line up in the order they are added, so the order of calls in the constructor is
// the order on screen.
QLabel* StatusBarPanel::addPermanentLabel(const QString& text)
{
    QLabel* label = plainLabel(text);
    m_bar->addPermanentWidget(label);
    return label;
}

// Returns the button so that the caller can connect its click to the matching signal.
QPushButton* StatusBarPanel::addShortcutButton(const QString& text, const QString& kind)
{
    auto* button = new QPushButton(text);
    button->setProperty("kind", kind);
    button->setCursor(Qt::PointingHandCursor);
    m_bar->addPermanentWidget(button);
    return button;
}
