/*
 * A form that creates or edits one schedule; a negative id means a new one. The constructor builds
 * the widgets, loads the stored record when there is an id, then shows only the rows the chosen
 * type uses. The primary button runs validate(), which accepts the dialog once the form passes.
 * Nothing is stored here: the caller runs the dialog and, if it was accepted, takes the result
 * from getSchedule() and passes it to the manager. Combo boxes keep the stored value as item data,
 * apart from the text shown, and both loading and reading go by that data.
 */
#include "messaging/scheduleeditordialog.h"

#include "app/plainmessage.h"
#include "messaging/scheduleform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QFormLayout* formIn(QGroupBox* group)
{
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

QLabel* secondaryNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setProperty("kind", QStringLiteral("secondary"));
    note->setStyleSheet(QStringLiteral("font-size:10px;"));
    note->setWordWrap(true);
    return note;
}

} // namespace

ScheduleEditorDialog::ScheduleEditorDialog(ScheduleManager* manager, int scheduleId, QWidget* parent)
    : BaseDialog(scheduleId < 0 ? QStringLiteral("Add Schedule") : QStringLiteral("Edit Schedule"), parent,
                 QSize(600, 700))
    , m_manager(manager)
    , m_scheduleId(scheduleId)
{
    setupUi();
    if (m_scheduleId >= 0)
        loadSchedule();
    // Needed even after loading: a schedule of the first type leaves the combo's index unchanged,
    // so no signal comes and the rows would not be set.
    updateVisibility();
}

void ScheduleEditorDialog::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(15, 15, 15, 15);

    auto* basic = new QGroupBox(QStringLiteral("Basic Information"), this);
    QFormLayout* basicForm = formIn(basic);
    m_name = new QLineEdit(basic);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("e.g., Daily Z-Report to Manager"));
    basicForm->addRow(QStringLiteral("Schedule Name*:"), m_name);
    m_type = new QComboBox(basic);
    m_type->setObjectName(QStringLiteral("typeCombo"));
    // Only these four types are offered for a new schedule. loadSchedule() adds an entry of its
    // own when a stored schedule has another type.
    for (ScheduleType t : {ScheduleType::Daily, ScheduleType::Weekly, ScheduleType::Monthly, ScheduleType::OnSalesThreshold})
        m_type->addItem(scheduleTypeName(int(t)), int(t));
    basicForm->addRow(QStringLiteral("Schedule Type*:"), m_type);
    m_report = new QComboBox(basic);
    m_report->setObjectName(QStringLiteral("reportCombo"));
    // Takes the report numbers to run from 0 to CustomReport without gaps, so CustomReport has to
    // stay the last one for a new report to be listed.
    for (int r = 0; r <= int(ReportType::CustomReport); ++r)
        m_report->addItem(reportTypeName(r), r);
    basicForm->addRow(QStringLiteral("Report Type*:"), m_report);
    layout->addWidget(basic);

    auto* time = new QGroupBox(QStringLiteral("Time Settings"), this);
    QFormLayout* timeForm = formIn(time);
    m_sendTime = new QTimeEdit(QTime(23, 0), time);
    m_sendTime->setObjectName(QStringLiteral("sendTimeField"));
    m_sendTime->setDisplayFormat(QStringLiteral("HH:mm"));
    m_dayOfWeek = new QSpinBox(time);
    m_dayOfWeek->setObjectName(QStringLiteral("dayOfWeekField"));
    m_dayOfWeek->setRange(1, 7);
    // A spin box shows this text in place of its minimum, so 1 reads "Monday" while 2 to 7 appear
    // as numbers. The hint below explains those.
    m_dayOfWeek->setSpecialValueText(QStringLiteral("Monday"));
    m_dayOfMonth = new QSpinBox(time);
    m_dayOfMonth->setObjectName(QStringLiteral("dayOfMonthField"));
    m_dayOfMonth->setRange(1, 31);
    // The label is made by hand so that it can be kept beside its field in m_timeRows;
    // updateVisibility() needs both to hide a whole row.
    const auto addRow = [this](QFormLayout* form, const QString& label, QWidget* field) {
        auto* title = new QLabel(label, field->parentWidget());
        form->addRow(title, field);
        m_timeRows.append({title, field});
    };
    addRow(timeForm, QStringLiteral("Send Time:"), m_sendTime);
    addRow(timeForm, QStringLiteral("Day of Week:"), m_dayOfWeek);
    QLabel* weekHint = secondaryNote(QStringLiteral("(1=Monday, 7=Sunday)"), time);
    timeForm->addRow(QString(), weekHint);
    // The hint has no label, hence the nullptr. It must stay the third entry, because
    // updateVisibility() finds it as index 2, after the send time and the day of week; a row added
    // before it would shift that index.
    m_timeRows.append({nullptr, weekHint});
    addRow(timeForm, QStringLiteral("Day of Month:"), m_dayOfMonth);
    layout->addWidget(time);

    auto* event = new QGroupBox(QStringLiteral("Event Settings"), this);
    QFormLayout* eventForm = formIn(event);
    m_threshold = new QDoubleSpinBox(event);
    m_threshold->setObjectName(QStringLiteral("thresholdField"));
    // Also bounds what is loaded: a stored value outside the range is pulled to the nearest limit,
    // and one with more decimals is rounded, so 1500.456 becomes 1500.46 and is saved that way.
    m_threshold->setRange(0, 999999999);
    m_threshold->setDecimals(2);
    m_threshold->setPrefix(QStringLiteral("KES "));
    addRow(eventForm, QStringLiteral("Sales Threshold:"), m_threshold);
    layout->addWidget(event);

    // The doubled "&&" shows as a single "&"; one alone would mark a keyboard shortcut.
    auto* provider = new QGroupBox(QStringLiteral("Provider && Recipients"), this);
    QFormLayout* providerForm = formIn(provider);
    m_provider = new QComboBox(provider);
    m_provider->setObjectName(QStringLiteral("providerCombo"));
    const QStringList providers = m_manager->getAvailableProviders();
    for (const QString& name : providers)
        m_provider->addItem(name, name);
    if (providers.isEmpty()) {
        // Added without item data, unlike a real provider. validate() reads that as no provider
        // chosen, so the form cannot be accepted with this entry.
        m_provider->addItem(QStringLiteral("No providers configured"));
        m_provider->setEnabled(false);
    }
    providerForm->addRow(QStringLiteral("Provider*:"), m_provider);
    m_providerNote = secondaryNote(QString(), provider);
    m_providerNote->setTextFormat(Qt::PlainText);
    m_providerNote->hide();
    providerForm->addRow(QString(), m_providerNote);
    m_recipients = new QTextEdit(provider);
    m_recipients->setObjectName(QStringLiteral("recipientsField"));
    m_recipients->setAcceptRichText(false);
    m_recipients->setMaximumHeight(100);
    m_recipients->setPlaceholderText(QStringLiteral(
        "Enter phone numbers or emails, one per line:\n+254712345678\n+254722000111\nowner@example.com"));
    providerForm->addRow(QStringLiteral("Recipients*:"), m_recipients);
    providerForm->addRow(QString(),
                         secondaryNote(QStringLiteral("Tip: Include country code for phone numbers (+254 for Kenya)"),
                                       provider));
    layout->addWidget(provider);

    auto* notes = new QGroupBox(QStringLiteral("Notes"), this);
    auto* notesLayout = new QVBoxLayout(notes);
    m_notes = new QTextEdit(notes);
    m_notes->setObjectName(QStringLiteral("notesField"));
    m_notes->setAcceptRichText(false);
    m_notes->setMaximumHeight(80);
    m_notes->setPlaceholderText(QStringLiteral("Optional notes about this schedule..."));
    notesLayout->addWidget(m_notes);
    layout->addWidget(notes);

    m_active = new QCheckBox(QStringLiteral("Schedule is Active"), this);
    m_active->setObjectName(QStringLiteral("activeBox"));
    m_active->setChecked(true);
    m_active->setProperty("bold", QStringLiteral("true"));
    layout->addWidget(m_active);
    layout->addStretch();

    m_primary = addFooter(layout, m_scheduleId < 0 ? QStringLiteral("Create Schedule") : QStringLiteral("Save Changes"),
                          Cancel);
    m_primary->setObjectName(QStringLiteral("primaryButton"));
    // Connected to validate() and not to accept(), so the dialog stays open with its entries while
    // something is wrong.
    connect(m_primary, &QPushButton::clicked, this, &ScheduleEditorDialog::validate);
    // Connected only after the combo is filled and all rows are recorded. Adding the first item
    // changes the current index, and updateVisibility() would then look for index 2 in an empty
    // list.
    connect(m_type, &QComboBox::currentIndexChanged, this, &ScheduleEditorDialog::onScheduleTypeChanged);
}

void ScheduleEditorDialog::loadSchedule()
{
    const MessageSchedule s = m_manager->getSchedule(m_scheduleId);
    if (s.id < 0) {
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Schedule not found!"));
        // This runs inside the constructor, before the caller's exec(), where a direct reject()
        // would be lost. The zero timer fires once the event loop runs and closes the dialog then.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    m_name->setText(s.name);
    int typeIndex = m_type->findData(s.type);
    if (typeIndex < 0) {
        // A kind this form does not offer (on shift close, custom) stays as
        // stored: shown, not changeable here.
        m_type->addItem(scheduleTypeName(s.type).isEmpty() ? QStringLiteral("Unknown") : scheduleTypeName(s.type),
                        s.type);
        // The new entry is the last one. Disabling the combo does not affect its current data, so
        // getSchedule() still returns the stored type number.
        typeIndex = m_type->count() - 1;
        m_type->setEnabled(false);
    }
    m_type->setCurrentIndex(typeIndex);
    const int reportIndex = m_report->findData(s.reportType);
    if (reportIndex >= 0)
        m_report->setCurrentIndex(reportIndex);
    // A record without a valid time leaves the field at its starting value of 23:00.
    if (s.sendTime.isValid())
        m_sendTime->setTime(s.sendTime);
    m_dayOfWeek->setValue(s.dayOfWeek);
    m_dayOfMonth->setValue(s.dayOfMonth);
    m_threshold->setValue(s.salesThreshold);
    int providerIndex = m_provider->findData(s.providerName);
    if (providerIndex < 0 && !s.providerName.isEmpty()) {
        // A provider that is not loaded now is kept, and marked as such.
        if (!m_provider->isEnabled()) {
            // A disabled combo means it holds only the "No providers configured" entry, which has
            // to go before the combo can be used again.
            m_provider->clear();
            m_provider->setEnabled(true);
        }
        // The suffix is only in the text shown. For a stored "WhatsApp (Twilio)" the entry reads
        // "WhatsApp (Twilio) (not loaded)", but its data is the plain name, so saving writes back
        // the same provider and validate() accepts it.
        m_provider->addItem(QStringLiteral("%1 (not loaded)").arg(s.providerName), s.providerName);
        providerIndex = m_provider->count() - 1;
        m_providerNote->setText(QStringLiteral("%1 is not loaded on this till; the schedule keeps it.").arg(s.providerName));
        m_providerNote->show();
    }
    if (providerIndex >= 0)
        m_provider->setCurrentIndex(providerIndex);
    // One recipient per line, the layout the field asks for and getSchedule() hands to the parser.
    m_recipients->setPlainText(s.recipients.join(u'\n'));
    m_notes->setPlainText(s.notes);
    m_active->setChecked(s.isActive);
}

void ScheduleEditorDialog::onScheduleTypeChanged(int)
{
    updateVisibility();
}

// Sets each row from the type now selected. Daily shows the send time alone, Weekly adds the day
// of week and its hint, Monthly adds the day of month, and the sales threshold type shows only the
// amount. Hidden fields keep their values, so switching the type back and forth loses no entry.
void ScheduleEditorDialog::updateVisibility()
{
    const int type = m_type->currentData().toInt();
    // Relies on Daily, Weekly and Monthly being neighbours in the enum, with no untimed type
    // numbered between them.
    const bool timed = type >= int(ScheduleType::Daily) && type <= int(ScheduleType::Monthly);
    const auto show = [this](QWidget* field, bool visible) {
        // Finds the row by its field pointer, so a field that was never added to m_timeRows would
        // be left as it is without notice.
        for (const auto& [label, widget] : std::as_const(m_timeRows)) {
            if (widget != field)
                continue;
            widget->setVisible(visible);
            if (label)
                label->setVisible(visible);
        }
    };
    show(m_sendTime, timed);
    show(m_dayOfWeek, type == int(ScheduleType::Weekly));
    show(m_timeRows.at(2).second, type == int(ScheduleType::Weekly));
    show(m_dayOfMonth, type == int(ScheduleType::Monthly));
    show(m_threshold, type == int(ScheduleType::OnSalesThreshold));
    // A group left without a field is hidden with them.
    m_sendTime->parentWidget()->setVisible(timed);
    // The group is the parent of the threshold field, which works only while the field is created
    // with the group as its parent.
    m_threshold->parentWidget()->setVisible(type == int(ScheduleType::OnSalesThreshold));
}

// Can be called as often as needed, since it changes neither the form nor the manager. Fields
// hidden for the type are written as well: a daily schedule still carries the day of week and the
// threshold from their spin boxes.
MessageSchedule ScheduleEditorDialog::getSchedule() const
{
    // An edit starts from the stored record, so values with no field in this form, such as the
    // creation date and creator, are carried over and not reset.
    MessageSchedule s = m_scheduleId >= 0 ? m_manager->getSchedule(m_scheduleId) : MessageSchedule{};
    s.name = m_name->text().trimmed();
    s.type = m_type->currentData().toInt();
    s.reportType = m_report->currentData().toInt();
    s.sendTime = m_sendTime->time();
    s.dayOfWeek = m_dayOfWeek->value();
    s.dayOfMonth = m_dayOfMonth->value();
    s.salesThreshold = m_threshold->value();
    s.providerName = m_provider->currentData().toString();
    s.recipients = ScheduleForm::parseRecipients(m_recipients->toPlainText());
    s.notes = m_notes->toPlainText().trimmed();
    s.isActive = m_active->isChecked();
    // Creation details are set for a new schedule only; on an edit they would overwrite the
    // original ones.
    if (m_scheduleId < 0) {
        s.createdDate = QDateTime::currentDateTime();
        s.createdBy = QStringLiteral("User");
    }
    return s;
}

void ScheduleEditorDialog::validate()
{
    // The provider is judged by its item data and not by the visible text, so the "No providers
    // configured" entry counts as none.
    const ScheduleForm::Check check = ScheduleForm::validate(m_name->text(), m_recipients->toPlainText(),
                                                             !m_provider->currentData().toString().isEmpty());
    if (check.ok) {
        accept();
        return;
    }
    plainMessage(this, QMessageBox::Warning, QStringLiteral("Validation Error"), check.message);
    // Puts the cursor in the field to correct. For a problem elsewhere the focus is left alone.
    if (check.focus == ScheduleForm::Field::Name)
        m_name->setFocus();
    else if (check.focus == ScheduleForm::Field::Recipients)
        m_recipients->setFocus();
}
