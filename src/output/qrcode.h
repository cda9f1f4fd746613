#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// One QR Code Model 2 symbol: byte mode, error correction level M, the
// smallest of versions 1 to 20 that holds the text. A text that does not fit
// gives the empty code (all fields 0, no modules).
struct QrCode
{
    int size = 0;      // modules per side, 4 * version + 17
    int version = 0;   // 1 .. 20
    int mask = 0;      // 0 .. 7
    QByteArray modules; // size * size entries, row by row, 1 dark / 0 light

    static QrCode encode(const QString& text);

    bool dark(int x, int y) const;

    // White square image, each dark module a black scale x scale square;
    // border is the light margin in modules. Null image for an empty code.
    QImage toImage(int scale, int border) const;

    // "data:image/png;base64,..." of toImage(); empty for an empty code.
    QString toPngDataUri(int scale, int border) const;
};
