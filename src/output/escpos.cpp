#include "output/escpos.h"

#include <QHash>
#include <QTextBoundaryFinder>

namespace {

constexpr int kMaxQrBytes = 700;

const QHash<char16_t, char>& codePage858()
{
    static const QHash<char16_t, char> table = {
        {u'Ç', '\x80'}, {u'ü', '\x81'}, {u'é', '\x82'}, {u'â', '\x83'}, {u'ä', '\x84'},
        {u'à', '\x85'}, {u'å', '\x86'}, {u'ç', '\x87'}, {u'ê', '\x88'}, {u'ë', '\x89'},
        {u'è', '\x8A'}, {u'ï', '\x8B'}, {u'î', '\x8C'}, {u'ì', '\x8D'}, {u'Ä', '\x8E'},
        {u'Å', '\x8F'}, {u'É', '\x90'}, {u'æ', '\x91'}, {u'Æ', '\x92'}, {u'ô', '\x93'},
        {u'ö', '\x94'}, {u'ò', '\x95'}, {u'û', '\x96'}, {u'ù', '\x97'}, {u'ÿ', '\x98'},
        {u'Ö', '\x99'}, {u'Ü', '\x9A'}, {u'ø', '\x9B'}, {u'£', '\x9C'}, {u'Ø', '\x9D'},
        {u'×', '\x9E'}, {u'ƒ', '\x9F'}, {u'á', '\xA0'}, {u'í', '\xA1'}, {u'ó', '\xA2'},
        {u'ú', '\xA3'}, {u'ñ', '\xA4'}, {u'Ñ', '\xA5'}, {u'¿', '\xA8'}, {u'®', '\xA9'},
        {u'¡', '\xAD'}, {u'©', '\xB8'}, {u'¢', '\xBD'}, {u'¥', '\xBE'}, {u'€', '\xD5'},
        {u'ß', '\xE1'}, {u'±', '\xF1'}, {u'°', '\xF8'}, {u'·', '\xFA'},
    };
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
