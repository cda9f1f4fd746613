#pragma once

#include <QString>

class QWidget;

// The steps every export of figures shares.
namespace ReportExport {

// Asks Export Reports; shows "Access Denied" and answers false when refused.
bool allowed(QWidget* parent);

// The save dialog; an empty text when cancelled.
QString askSavePath(QWidget* parent, const QString& caption, const QString& suggestion, const QString& filter);

} // namespace ReportExport
