#pragma once

#include <QByteArray>
#include <QString>

// ESC/POS byte streams for receipt printers: reset, code table 19 (PC858),
// optional drawer pulse, the text, an optional printer-drawn QR code, feed
// and an optional partial cut.
namespace EscPos {

QByteArray buildReceipt(const QString& text, bool cut, bool openDrawer, const QString& qrData);

// The text in code page 858, one byte per user-perceived character: every
// character the code page has prints as itself, anything else as "?".
QByteArray encodeText(const QString& text);

// GS ( k commands that make the printer draw data as a QR code (model 2,
// level M); empty when data is empty or longer than 700 UTF-8 bytes.
QByteArray qrCommands(const QString& data);

} // namespace EscPos
