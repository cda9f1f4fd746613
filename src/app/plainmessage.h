#pragma once

#include <QMessageBox>
#include <QString>

// A modal message box whose text is shown as plain text, for messages that
// carry outside text (product and cart names). Returns the button pressed.
QMessageBox::StandardButton plainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                         const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
