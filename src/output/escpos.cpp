#include "output/escpos.h"

#include <QHash>
#include <QTextBoundaryFinder>

namespace {

constexpr int kMaxQrBytes = 700;

// The upper half of code page 858, byte 0x80 first: what the printer draws
// for each byte, so every character it has reaches the roll.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

const QHash<char16_t, char>& codePage858()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> byCharacter;
        byCharacter.reserve(128);
        for (int i = 0; i < 128; ++i)
            byCharacter.insert(kUpperHalf[i], static_cast<char>(0x80 + i));
        return byCharacter;
    }();
    return table;
}

} // namespace

namespace EscPos {

namespace {

char byteFor(char16_t c)
{
    if (c == 0x09 || c == 0xA0)
        return ' ';
    if (c == 0x0A || (c >= 0x20 && c <= 0x7E))
        return static_cast<char>(c);
    if (c == 0x2013 || c == 0x2014)
        return '-';
    if (c == 0x2018 || c == 0x2019)
        return '\'';
    if (c == 0x201C || c == 0x201D)
        return '"';
    // One column, as the layout counted it.
    if (c == 0x2026)
        return '.';
    const auto& table = codePage858();
    if (const auto it = table.constFind(c); it != table.constEnd())
        return it.value();
    return '?';
}

} // namespace

QByteArray encodeText(const QString& text)
{
    // The layout counts user-perceived characters; the roll prints one byte
    // for each. Composed first, so an accent typed as a combining mark
    // joins its letter; whatever still takes more than one code unit (an
    // emoji, a letter with a mark that has no composed form) is one "?".
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray out;
    out.reserve(composed.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, composed);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QStringView grapheme = QStringView(composed).mid(start, end - start);
        start = end;
        if (grapheme.size() == 1) {
            out.append(byteFor(grapheme.front().unicode()));
        } else if (grapheme == u"\r\n") {
            // One cluster, but the line break in it must stay.
            out.append("?\n");
        } else {
            out.append('?');
        }
    }
    return out;
}

QByteArray qrCommands(const QString& data)
{
    const QByteArray bytes = data.toUtf8();
    const qsizetype n = bytes.size();
    if (n == 0 || n > kMaxQrBytes)
        return {};
    const qsizetype stored = n + 3;
    QByteArray out;
    out.append("\x1B\x61\x01", 3);                         // centre
    out.append("\x1D\x28\x6B\x04\x00\x31\x41\x32\x00", 9); // model 2
    out.append("\x1D\x28\x6B\x03\x00\x31\x43\x05", 8);     // module size 5
    out.append("\x1D\x28\x6B\x03\x00\x31\x45\x31", 8);     // level M
    out.append("\x1D\x28\x6B", 3);
    out.append(static_cast<char>(stored & 0xFF));
    out.append(static_cast<char>((stored >> 8) & 0xFF));
    out.append("\x31\x50\x30", 3);                         // store the data
    out.append(bytes);
    out.append("\x1D\x28\x6B\x03\x00\x31\x51\x30", 8);     // print it
    out.append("\x1B\x61\x00", 3);                         // left again
    return out;
}

QByteArray buildReceipt(const QString& text, bool cut, bool openDrawer, const QString& qrData)
{
    QByteArray out;
    out.append("\x1B\x40", 2);     // initialise
    out.append("\x1B\x74\x13", 3); // code table 19, PC858
    if (openDrawer)
        out.append("\x1B\x70\x00\x19\xFA", 5); // pin 2, 50 ms on, 500 ms off
    out.append(encodeText(text));
    const QByteArray qr = qrCommands(qrData);
    if (!qr.isEmpty()) {
        out.append('\n');
        out.append(qr);
    }
    out.append("\n\n\n", 3);
    if (cut)
        out.append("\x1D\x56\x42\x00", 4); // feed and partial cut
    return out;
}

} // namespace EscPos
