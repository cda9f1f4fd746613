#pragma once

#include "messaging/schedulemanager.h"

#include <QString>
#include <QStringList>

// The checks and the reading of the schedule editor's form, kept apart
// from its widgets.
namespace ScheduleForm {

// The recipients typed one per line: lines trimmed, blank ones dropped.
QStringList parseRecipients(const QString& text);

// True when the text is a phone number (digits with an optional leading
// "+", spaces, dashes, dots and brackets between them; 7 to 15 digits)
// or an e-mail address.
bool isValidRecipient(const QString& recipient);

enum class Field { None, Name, Recipients, Provider };

struct Check
{
    bool ok = true;
    QString message;
    Field focus = Field::None;
};

// The editor's checks, in order; the first failure wins.
Check validate(const QString& name, const QString& recipientsText, bool providerAvailable);

// The types the editor offers; any other stored type is kept as it is.
bool isOfferedType(int type);

} // namespace ScheduleForm
