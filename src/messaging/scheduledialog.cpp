/*
 * Shows the manager's schedules in a table and turns the buttons below it into calls on the
 * manager. The table is only a view: each row carries its schedule's id, the slots act on that id,
 * and after an attempted change refresh() rebuilds the rows from the manager. Slots that change or
 * send something ask for the settings permission first. The same refresh() also runs when the
 * manager signals that the reasons for not sending have changed, which can happen while an editor
 * or a question is open.
 */
#include "messaging/scheduledialog.h"

#include "app/balancedcolumns.h"
#include "app/colorscheme.h"
#include "app/permissiongate.h"
#include "app/plainmessage.h"
#include "messaging/scheduleeditordialog.h"
#include "messaging/schedulemanager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The type and report names can come back empty for a stored number they do not know; the table
// then shows "Unknown" in place of a blank cell.
QString shownName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

bool mayChange(QWidget* parent)
{
    return checkPermission(parent, Permission::AccessSettings, QStringLiteral("access settings"));
}

} // namespace

ScheduleDialog::ScheduleDialog(ScheduleManager* manager, QWidget* parent)
    : QDialog(parent)
    , m_manager(manager)
{
    setWindowTitle(QStringLiteral("Message Schedules"));
    resize(900, 550);
    // The widgets must exist before refresh(), which writes to the table and the notice and sets
    // the state of the buttons.
    setupUi();
    refresh();
    // A lock file found unusable, or mended, while the list is open.
    connect(m_manager, &ScheduleManager::notSendingChanged, this, &ScheduleDialog::refresh);
}

void ScheduleDialog::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* heading = new QLabel(QStringLiteral("Automated Report Schedules"), this);
    QFont font = heading->font();
    font.setPointSize(14);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    layout->addWidget(heading);

    // Why due schedules are not going out, when something outside the
    // program stops them.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setWordWrap(true);
    // The notice holds schedule names typed by users, so a name containing something like "<b>"
    // has to appear as typed and not be read as markup.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setProperty("kind", QStringLiteral("danger"));
    m_notice->hide();
    layout->addWidget(m_notice);

    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("scheduleTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Report"),
                                        QStringLiteral("Provider"), QStringLiteral("Recipients"),
                                        QStringLiteral("Status")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    BalancedColumns::attach(m_table, 60);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &ScheduleDialog::onSelectionChanged);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    // Passing nullptr as the kind leaves that property unset. Buttons appear in the order of the
    // calls, and the stretch added before Close pushes it to the right edge.
    const auto button = [this, buttons](const QString& text, const char* name, const char* kind) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        if (kind)
            b->setProperty("kind", QLatin1String(kind));
        buttons->addWidget(b);
        return b;
    };
    m_addButton = button(QStringLiteral("Add Schedule"), "addButton", "primary");
    m_editButton = button(QStringLiteral("Edit"), "editButton", nullptr);
    m_deleteButton = button(QStringLiteral("Delete"), "deleteButton", "danger");
    m_toggleButton = button(QStringLiteral("Toggle Active"), "toggleButton", nullptr);
    m_sendButton = button(QStringLiteral("Send Now"), "sendButton", "info");
    buttons->addStretch();
    QPushButton* close = button(QStringLiteral("Close"), "closeButton", nullptr);
    layout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, &ScheduleDialog::onAdd);
    connect(m_editButton, &QPushButton::clicked, this, &ScheduleDialog::onEdit);
    connect(m_deleteButton, &QPushButton::clicked, this, &ScheduleDialog::onDelete);
    connect(m_toggleButton, &QPushButton::clicked, this, &ScheduleDialog::onToggleActive);
    connect(m_sendButton, &QPushButton::clicked, this, &ScheduleDialog::onSendNow);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Rebuilds every row, which drops the selection; the closing onSelectionChanged() call then brings
// the buttons in line with the new table, even when it is empty.
void ScheduleDialog::refresh()
{
    m_table->setRowCount(0);
    const ColorScheme& colors = ThemeManager::instance()->scheme();
    QStringList notices;
    for (const MessageSchedule& s : m_manager->getAllSchedules()) {
        const QString notSending = m_manager->notSendingReason(s.id);
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        auto* name = new QTableWidgetItem(s.name);
        // The id travels with the name cell, where currentId() reads it back. Column 0 must keep
        // it, or the slots lose track of which schedule a row stands for.
        name->setData(Qt::UserRole, s.id);
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, new QTableWidgetItem(shownName(scheduleTypeName(s.type))));
        m_table->setItem(row, 2, new QTableWidgetItem(shownName(reportTypeName(s.reportType))));
        m_table->setItem(row, 3, new QTableWidgetItem(s.providerName));
        m_table->setItem(row, 4, new QTableWidgetItem(QStringLiteral("%1 recipient(s)").arg(s.recipients.size())));
        // Only an active schedule can count as stopped. With a reason present, an active one shows
        // "Not sending" in the error colour, gets the reason as tooltip and adds a line such as
        // "Daily: reason" to the notice; a paused one with the same reason just shows "Paused" and
        // adds nothing.
        const bool stopped = s.isActive && !notSending.isEmpty();
        auto* status = new QTableWidgetItem(stopped      ? QStringLiteral("Not sending")
                                            : s.isActive ? QStringLiteral("Active")
                                                         : QStringLiteral("Paused"));
        status->setForeground(QColor(s.isActive && !stopped ? colors.success : colors.error));
        if (stopped) {
            status->setToolTip(notSending);
            notices.append(QStringLiteral("%1: %2").arg(s.name, notSending));
        }
        QFont bold = status->font();
        bold.setWeight(QFont::Bold);
        status->setFont(bold);
        status->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, 5, status);
    }
    m_table->resizeColumnsToContents();
    m_notice->setText(notices.join(u'\n'));
    m_notice->setVisible(!notices.isEmpty());
    onSelectionChanged();
}

void ScheduleDialog::onSelectionChanged()
{
    const bool selected = !m_table->selectedItems().isEmpty();
    // Add and Close need no row, so they are left out and stay enabled.
    for (QPushButton* b : {m_editButton, m_deleteButton, m_toggleButton, m_sendButton})
        b->setEnabled(selected);
}

// Gives -1 when there is no current row or it has no name cell. The slots are public and can be
// called without a button, so they test for this themselves.
int ScheduleDialog::currentId() const
{
    const int row = m_table->currentRow();
    if (row < 0 || !m_table->item(row, 0))
        return -1;
    return m_table->item(row, 0)->data(Qt::UserRole).toInt();
}

// Reads the manager's last error at the moment of the call, so it belongs directly after the
// failed change and before refresh() uses the manager again.
void ScheduleDialog::reportFailure()
{
    plainMessage(this, QMessageBox::Warning, QStringLiteral("Failed"),
                 QStringLiteral("The schedule could not be saved: %1").arg(m_manager->lastError()));
}

void ScheduleDialog::onAdd()
{
    if (!mayChange(this))
        return;
    ScheduleEditorDialog editor(m_manager, -1, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    // A negative result means the schedule was not stored. The list is refreshed either way, so it
    // shows what the manager really holds.
    if (m_manager->addSchedule(editor.getSchedule()) < 0)
        reportFailure();
    refresh();
}

void ScheduleDialog::onEdit()
{
    // Taken before the editor opens: the table may be rebuilt while the editor runs, and the
    // current row would then no longer tell which schedule is being edited. The id test comes
    // first, so no permission is asked for when nothing is selected.
    const int id = currentId();
    if (id < 0 || !mayChange(this))
        return;
    ScheduleEditorDialog editor(m_manager, id, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    MessageSchedule s = editor.getSchedule();
    // Ties the update to the schedule chosen at the start, whatever id the editor's record
    // carries.
    s.id = id;
    if (!m_manager->updateSchedule(s))
        reportFailure();
    refresh();
}

void ScheduleDialog::onDelete()
{
    const int id = currentId();
    if (id < 0 || !mayChange(this))
        return;
    // Copied before the question is shown, as a refresh during it would delete the table item.
    const QString name = m_table->item(m_table->currentRow(), 0)->text();
    if (plainMessage(this, QMessageBox::Question, QStringLiteral("Delete Schedule"),
                     QStringLiteral("Delete schedule '%1'?").arg(name), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    if (!m_manager->deleteSchedule(id))
        reportFailure();
    refresh();
}

void ScheduleDialog::onToggleActive()
{
    const int id = currentId();
    if (id < 0 || !mayChange(this))
        return;
    // The whole record is fetched from the manager and handed back with one flag flipped, so the
    // other fields keep their stored values. A row showing "Not sending" is still active, so
    // toggling it pauses it.
    MessageSchedule s = m_manager->getSchedule(id);
    s.isActive = !s.isActive;
    if (!m_manager->updateSchedule(s))
        reportFailure();
    refresh();
}

// Does not look at the schedule's status, so the request goes to the manager for a paused one too.
// The list is not rebuilt afterwards, and the selection stays.
void ScheduleDialog::onSendNow()
{
    const int id = currentId();
    if (id < 0 || !mayChange(this))
        return;
    if (m_manager->sendNow(id, QString()))
        QMessageBox::information(this, QStringLiteral("Sent"), QStringLiteral("Message dispatched successfully."));
    else
        QMessageBox::warning(this, QStringLiteral("Failed"), QStringLiteral("Could not send. Check provider configuration."));
}
