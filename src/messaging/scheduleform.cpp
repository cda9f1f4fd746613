/*
 * Reads and checks what was typed into the schedule form, without touching a widget. validate goes
 * through the input in a fixed order and hands back the first failure with a message and the field
 * to focus; it uses parseRecipients to split the lines and isValidRecipient to judge each one. No
 * result depends on an earlier call.
 */
#include "messaging/scheduleform.h"

#include <QRegularExpression>

namespace ScheduleForm {

QStringList parseRecipients(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

bool isValidRecipient(const QString& recipient)
{
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9][0-9 ().-]*[0-9]$"));
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (email.match(recipient).hasMatch())
        return true;
    if (!phone.match(recipient).hasMatch())
        return false;
    // The pattern settles only the shape, so the digits are counted apart: "+1 (555) 010-0199" has
    // 11 and passes, "12-34" has 4 and fails.
    int digits = 0;
    for (const QChar c : recipient)
        digits += c.isDigit() ? 1 : 0;
    return digits >= 7 && digits <= 15;
}

Check validate(const QString& name, const QString& recipientsText, bool providerAvailable)
{
    if (name.trimmed().isEmpty())
        return {false, QStringLiteral("Please enter a schedule name."), Field::Name};
    // A line of blanks counts as typed here but is dropped by parseRecipients, so it gets the
    // "valid recipients" message and not the "at least one" message.
    bool anyLine = false;
    for (const QString& line : recipientsText.split(u'\n'))
        anyLine = anyLine || !line.isEmpty();
    if (!anyLine)
        return {false, QStringLiteral("Please enter at least one recipient."), Field::Recipients};
    const QStringList recipients = parseRecipients(recipientsText);
    if (recipients.isEmpty())
        return {false, QStringLiteral("Please enter valid recipients."), Field::Recipients};
    for (const QString& recipient : recipients) {
        // Tested before the recipient's form, because the e-mail pattern lets a comma through and
        // the table joins recipients with commas.
        if (recipient.contains(u','))
            return {false,
                    QStringLiteral("'%1' holds a comma. Put each recipient on a line of its own.").arg(recipient),
                    Field::Recipients};
        if (!isValidRecipient(recipient))
            return {false,
                    QStringLiteral("'%1' is not a phone number or an e-mail address.").arg(recipient),
                    Field::Recipients};
    }
    if (!providerAvailable)
        return {false,
                QStringLiteral("No messaging providers are configured.\n\nPlease configure a provider "
                               "(WhatsApp, SMS, etc.) first."),
                Field::Provider};
    return {};
}

bool isOfferedType(int type)
{
    return type == int(ScheduleType::Daily) || type == int(ScheduleType::Weekly) ||
           type == int(ScheduleType::Monthly) || type == int(ScheduleType::OnSalesThreshold);
}

} // namespace ScheduleForm
