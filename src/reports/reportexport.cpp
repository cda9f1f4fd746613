/*
 * Puts the permission question and the save dialog in front of an export, so callers check allowed
 * first and stop on an empty path.
 */
#include "reports/reportexport.h"

#include "app/permissiongate.h"

#include <QFileDialog>

namespace ReportExport {

bool allowed(QWidget* parent)
{
    return checkPermission(parent, Permission::ExportReports, QStringLiteral("export reports"));
}

QString askSavePath(QWidget* parent, const QString& caption, const QString& suggestion, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggestion, filter);
}

} // namespace ReportExport
