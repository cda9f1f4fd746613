#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QTableWidgetItem;
class QWidget;

// Small builders shared by the account windows.

// A bold heading label in the given point size.
QLabel* headingLabel(const QString& text, int pointSize, QWidget* parent);

// Makes every label of the form as tall as its field and centres its text
// vertically, so labels sit level with padded, taller line edits. Call once
// all rows are added; the labels keep their horizontal alignment.
void levelFormLabels(QFormLayout* form);

// A table cell whose text is bold, centred and drawn in the given colour
// ("#rrggbb"), for status words such as "Active" or "Granted".
QTableWidgetItem* markedCell(const QString& text, const QString& colour);
