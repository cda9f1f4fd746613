/*
 * Converts between local days or moments and UTC stamp text, using one format string for writing
 * and for the first attempt at reading.
 */
#include "data/localdays.h"

#include <QTimeZone>

namespace {
const char kStampFormat[] = "yyyy-MM-dd HH:mm:ss";
}

StampRange localDaysAsUtc(const QDate& from, const QDate& to)
{
    const auto startOf = [](const QDate& day) { return utcStampText(day.startOfDay(Qt::LocalTime)); };
    // At UTC+3, 10 March alone runs from 9 March 21:00:00 up to 10 March 21:00:00.
    return {startOf(from), startOf(to.addDays(1))};
}

QString utcStampText(const QDateTime& moment)
{
    return moment.toUTC().toString(QLatin1String(kStampFormat));
}

QDateTime parseUtcStamp(const QString& text)
{
    QDateTime moment = QDateTime::fromString(text.left(19), QLatin1String(kStampFormat));
    if (moment.isValid()) {
        // Relabels the parsed clock digits as UTC; toUTC() here would shift them from local time.
        moment.setTimeZone(QTimeZone::utc());
        return moment;
    }
    // An ISO text with its own offset keeps it; one without is UTC.
    moment = QDateTime::fromString(text, Qt::ISODate);
    if (moment.isValid() && moment.timeSpec() == Qt::LocalTime)
        moment.setTimeZone(QTimeZone::utc());
    return moment.isValid() ? moment.toUTC() : QDateTime();
}
