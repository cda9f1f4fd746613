/*
 * Encodes text as a QR code in byte mode and renders it as an image or a PNG data URI. encode()
 * picks the smallest version that holds the bytes, builds the data codewords, adds error
 * correction and interleaves the blocks, then lays the result on a Grid. The order on the grid
 * matters: function patterns reserve their modules first, codewords fill what is left, and only
 * then are the eight masks tried and the one with the lowest penalty kept. Grid and QrCode share
 * one layout, a byte per module, row by row.
 */
#include "output/qrcode.h"

#include <QBuffer>
#include <QPainter>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// encode() tries versions in this range only. The two tables below are indexed directly by
// version, so raising the maximum needs new entries in both.
constexpr int kMinVersion = 1;
constexpr int kMaxVersion = 20;

// Level M error correction, indexed by version (entry 0 unused).
constexpr std::array<int, kMaxVersion + 1> kEccCodewordsPerBlock = {
    0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26};
constexpr std::array<int, kMaxVersion + 1> kEccBlocks = {
    0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16};

// Counts the modules left for codewords once the function patterns are taken off, in whole bytes.
// Version 1 has 208 bits, so 26 codewords; version 2 has 384 - 25 = 359 bits, so 44 codewords and
// 7 modules left over. From version 7 on, the two version blocks take another 36 modules.
int rawCodewords(int v)
{
    int bits = (16 * v + 128) * v + 64;
    if (v >= 2) {
        const int a = v / 7 + 2;
        bits -= (25 * a - 10) * a - 55;
        if (v >= 7)
            bits -= 36;
    }
    return bits / 8;
}

// What remains for data after error correction: 26 - 1 * 10 = 16 codewords in version 1.
int dataCodewords(int v)
{
    return rawCodewords(v) - kEccBlocks[v] * kEccCodewordsPerBlock[v];
}

// Width of the length field in byte mode. encode() and buildDataCodewords() must both take it from
// here, or the version chosen would not fit the stream written.
int countBits(int v)
{
    return v <= 9 ? 8 : 16;
}

// GF(256) with the reducing polynomial 0x11D.
quint8 gfMultiply(quint8 x, quint8 y)
{
    // Works from the top bit of y down, doubling z and adding x where the bit is set. A doubling
    // that passes 255 is reduced at once, so z stays within a byte: 0x80 times 2 gives 0x100 ^
    // 0x11D = 0x1D.
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<quint8>(z);
}

// Coefficients of the generator polynomial of the given degree, highest
// power first, leading 1 left out.
std::vector<quint8> rsGenerator(int degree)
{
    std::vector<quint8> result(degree, 0);
    // Starts as the polynomial 1; each round multiplies it by (x - root), where subtraction is
    // XOR, and root runs through the powers of 2. Degree 2 ends as {3, 2}, that is x^2 + 3x + 2.
    // The degree must be at least 1.
    result[degree - 1] = 1;
    quint8 root = 1;
    for (int i = 0; i < degree; ++i) {
        for (int j = 0; j < degree; ++j) {
            result[j] = gfMultiply(result[j], root);
            if (j + 1 < degree)
                result[j] ^= result[j + 1];
        }
        root = gfMultiply(root, 0x02);
    }
    return result;
}

// Long division with rem as a shift register: each data byte cancels the leading term, and what is
// left at the end is the error correction of the block, highest power first. gen must not be
// empty.
std::vector<quint8> rsRemainder(const std::vector<quint8>& data, const std::vector<quint8>& gen)
{
    std::vector<quint8> rem(gen.size(), 0);
    for (quint8 b : data) {
        const quint8 factor = b ^ rem.front();
        rem.erase(rem.begin());
        rem.push_back(0);
        for (size_t i = 0; i < rem.size(); ++i)
            rem[i] ^= gfMultiply(gen[i], factor);
    }
    return rem;
}

// Splits the data into blocks, computes error correction for each and interleaves both, so that
// damage in one spot is spread over several blocks. data must hold exactly dataCodewords(v) bytes,
// because the blocks are cut from it without a bounds check.
std::vector<quint8> addEccAndInterleave(const std::vector<quint8>& data, int v)
{
    const int blocks = kEccBlocks[v];
    const int ecc = kEccCodewordsPerBlock[v];
    const int raw = rawCodewords(v);
    // When the codewords do not divide evenly, the last blocks take one data byte more. Version 8
    // has 242 codewords in 4 blocks with 22 for correction each: two blocks of 38 data bytes, then
    // two of 39.
    const int shortBlocks = blocks - raw % blocks;
    const int shortDataLen = raw / blocks - ecc;

    const std::vector<quint8> gen = rsGenerator(ecc);
    std::vector<std::vector<quint8>> dataBlocks;
    std::vector<std::vector<quint8>> eccBlocks;
    size_t pos = 0;
    for (int i = 0; i < blocks; ++i) {
        const int len = shortDataLen + (i < shortBlocks ? 0 : 1);
        std::vector<quint8> block(data.begin() + pos, data.begin() + pos + len);
        pos += len;
        eccBlocks.push_back(rsRemainder(block, gen));
        dataBlocks.push_back(std::move(block));
    }

    std::vector<quint8> out;
    out.reserve(raw);
    // Runs one step past the short length; in that last round only the longer blocks still have a
    // byte to give.
    for (int i = 0; i <= shortDataLen; ++i)
        for (const auto& block : dataBlocks)
            if (i < static_cast<int>(block.size()))
                out.push_back(block[i]);
    for (int i = 0; i < ecc; ++i)
        for (const auto& block : eccBlocks)
            out.push_back(block[i]);
    return out;
}

// The symbol while it is being drawn. isFunction marks modules that carry patterns or format data;
// codewords and masks leave those alone, so every such module must be set before drawCodewords()
// runs.
class Grid
{
public:
    explicit Grid(int size)
        : size(size), modules(size * size, 0), isFunction(size * size, false)
    {
    }

    void setFunction(int x, int y, bool isDark)
    {
        modules[y * size + x] = isDark ? 1 : 0;
        isFunction[y * size + x] = true;
    }

    bool get(int x, int y) const { return modules[y * size + x] != 0; }

    void drawFunctionPatterns(int version)
    {
        // The timing lines run edge to edge and the finders drawn next overwrite their ends.
        // Alignment patterns that cross a timing line agree with it, since their centres lie on
        // even coordinates.
        for (int i = 0; i < size; ++i) {
            setFunction(6, i, i % 2 == 0);
            setFunction(i, 6, i % 2 == 0);
        }
        drawFinder(3, 3);
        drawFinder(size - 4, 3);
        drawFinder(3, size - 4);

        const std::vector<int> align = alignmentPositions(version);
        const int n = static_cast<int>(align.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // These three corners are already taken by finders.
                const bool onFinder = (i == 0 && j == 0) || (i == 0 && j == n - 1)
                    || (i == n - 1 && j == 0);
                if (!onFinder)
                    drawAlignment(align[i], align[j]);
            }

        // The mask is not known yet; this call only reserves the modules so that no codeword bit
        // lands there.
        drawFormatBits(0);
        drawVersion(version);
    }

    void drawFormatBits(int mask)
    {
        // Ten check bits are computed by polynomial division and appended to the value. The final
        // XOR keeps the field from being blank: mask 0 would otherwise give all zeros, and now
        // gives 0x5412.
        const int value = mask; // level M has the level bits 00
        int rem = value;
        for (int i = 0; i < 10; ++i)
            rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const int bits = ((value << 10) | rem) ^ 0x5412;
        auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };

        // First copy, around the top left finder. It steps over row 6 and column 6, which belong
        // to the timing lines.
        for (int i = 0; i <= 5; ++i)
            setFunction(8, i, bit(i));
        setFunction(8, 7, bit(6));
        setFunction(8, 8, bit(7));
        setFunction(7, 8, bit(8));
        for (int i = 9; i < 15; ++i)
            setFunction(14 - i, 8, bit(i));

        // Second copy, split between the top right and bottom left finders, so the format survives
        // damage to one corner. The module set last is dark whatever the mask.
        for (int i = 0; i < 8; ++i)
            setFunction(size - 1 - i, 8, bit(i));
        for (int i = 8; i < 15; ++i)
            setFunction(8, size - 15 + i, bit(i));
        setFunction(8, size - 8, true);
    }

    void drawCodewords(const std::vector<quint8>& codewords)
    {
        const size_t totalBits = codewords.size() * 8;
        size_t i = 0;
        // Fills column pairs from the right edge leftwards, alternately upwards and downwards. The
        // pair that would start at the vertical timing line moves one column left, so later pairs
        // do not straddle it.
        for (int right = size - 1; right >= 1; right -= 2) {
            if (right == 6)
                right = 5;
            for (int vert = 0; vert < size; ++vert) {
                for (int j = 0; j < 2; ++j) {
                    const int x = right - j;
                    const bool upward = ((right + 1) & 2) == 0;
                    const int y = upward ? size - 1 - vert : vert;
                    // Modules beyond the last bit stay light, such as the 7 left over in version
                    // 2; the mask still applies to them.
                    if (!isFunction[y * size + x] && i < totalBits) {
                        modules[y * size + x] = (codewords[i >> 3] >> (7 - (i & 7))) & 1;
                        ++i;
                    }
                }
            }
        }
    }

    // XOR makes this its own inverse: a second call with the same mask restores the grid, which
    // encode() relies on while comparing masks.
    void applyMask(int mask)
    {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (isFunction[y * size + x])
                    continue;
                if (maskHits(mask, x, y))
                    modules[y * size + x] ^= 1;
            }
    }

    // Sums the four penalty rules for the grid as it stands, so mask and format bits must be in
    // place first. Lower is better.
    long penaltyScore() const
    {
        long result = 0;
        for (int line = 0; line < size; ++line) {
            result += linePenalty([&](int i) { return get(i, line); });
            result += linePenalty([&](int i) { return get(line, i); });
        }
        // Overlapping squares count separately, so a 3 by 3 area of one colour holds four of them
        // and costs 12.
        for (int y = 0; y + 1 < size; ++y)
            for (int x = 0; x + 1 < size; ++x) {
                const bool c = get(x, y);
                if (c == get(x + 1, y) && c == get(x, y + 1) && c == get(x + 1, y + 1))
                    result += 3;
            }
        long darkCount = 0;
        for (quint8 m : modules)
            darkCount += m;
        const long total = static_cast<long>(size) * size;
        // Ten points for each full 5 percent by which the dark share strays from half. With 250
        // dark of 441 modules the share is about 57 percent: 590 / 441 rounds up to 2, less 1
        // gives k = 1.
        long k = (std::labs(darkCount * 20 - total * 10) + total - 1) / total - 1;
        if (k < 0)
            k = 0;
        result += 10 * k;
        return result;
    }

    int size;
    std::vector<quint8> modules;
    std::vector<bool> isFunction;

private:
    static bool maskHits(int mask, int x, int y)
    {
        switch (mask) {
        case 0: return (x + y) % 2 == 0;
        case 1: return y % 2 == 0;
        case 2: return x % 3 == 0;
        case 3: return (x + y) % 3 == 0;
        case 4: return (x / 3 + y / 2) % 2 == 0;
        case 5: return (x * y % 2) + (x * y % 3) == 0;
        case 6: return ((x * y % 2) + (x * y % 3)) % 2 == 0;
        case 7: return ((x + y) % 2 + x * y % 3) % 2 == 0;
        default: return false;
        }
    }

    void drawFinder(int cx, int cy)
    {
        // Covers one ring more than the pattern itself, the light separator at distance 4. Toward
        // the symbol's edge that ring falls outside and is skipped. Distance 2 is the light ring
        // between core and frame.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = cx + dx;
                const int y = cy + dy;
                if (x < 0 || y < 0 || x >= size || y >= size)
                    continue;
                const int d = std::max(std::abs(dx), std::abs(dy));
                setFunction(x, y, d != 2 && d != 4);
            }
    }

    // Does no clipping; alignmentPositions() keeps the centres at least 6 modules from each edge.
    void drawAlignment(int cx, int cy)
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                setFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }

    void drawVersion(int version)
    {
        if (version < 7)
            return;
        // Twelve check bits follow the six version bits: version 7 gives 0x07C94. The two copies
        // mirror each other across the diagonal, beside the top right and bottom left finders.
        int rem = version;
        for (int i = 0; i < 12; ++i)
            rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
        const long bits = (static_cast<long>(version) << 12) | rem;
        for (int i = 0; i < 18; ++i) {
            const bool isDark = ((bits >> i) & 1) != 0;
            const int a = size - 11 + i % 3;
            const int b = i / 3;
            setFunction(a, b, isDark);
            setFunction(b, a, isDark);
        }
    }

    std::vector<int> alignmentPositions(int version) const
    {
        if (version == 1)
            return {};
        const int count = version / 7 + 2;
        const int step = 2 * ((8 * version + 3 * count + 5) / (4 * count - 4));
        std::vector<int> result(count);
        result[0] = 6;
        // Centres are placed from the far end in even steps, so an odd gap falls after the first
        // one. Version 7 gives 6, 22, 38 and version 15 gives 6, 26, 48, 70.
        for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step)
            result[i] = pos;
        return result;
    }

    // N1 (runs of five or more) and N3 (finder-like 1:1:3:1:1 with four
    // light modules on a side that lies inside the symbol) along one line.
    template<typename At>
    long linePenalty(At at) const
    {
        long result = 0;
        int run = 1;
        // Goes one past the end so that a run reaching the edge is closed and scored as well. A
        // run of 7 costs 3 + 2 = 5.
        for (int i = 1; i <= size; ++i) {
            if (i < size && at(i) == at(i - 1)) {
                ++run;
                continue;
            }
            if (run >= 5)
                result += 3 + (run - 5);
            run = 1;
        }
        static constexpr bool kPattern[7] = {true, false, true, true, true, false, true};
        for (int start = 0; start + 7 <= size; ++start) {
            bool match = true;
            for (int k = 0; k < 7 && match; ++k)
                match = at(start + k) == kPattern[k];
            if (!match)
                continue;
            // Each side is judged by itself, so a pattern with light modules on both sides costs
            // 80.
            if (start - 4 >= 0) {
                bool light = true;
                for (int k = start - 4; k < start; ++k)
                    light = light && !at(k);
                if (light)
                    result += 40;
            }
            if (start + 11 <= size) {
                bool light = true;
                for (int k = start + 7; k < start + 11; ++k)
                    light = light && !at(k);
                if (light)
                    result += 40;
            }
        }
        return result;
    }
};

// Writes the byte-mode marker, the length and the bytes, then fills up to the version's capacity.
// The bytes must fit the version, as encode() makes sure; otherwise the terminator's length would
// be negative.
std::vector<quint8> buildDataCodewords(const QByteArray& bytes, int version)
{
    const int capacityBits = dataCodewords(version) * 8;
    std::vector<bool> bits;
    auto append = [&bits](quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back(((value >> i) & 1) != 0);
    };
    append(0x4, 4);
    append(static_cast<quint32>(bytes.size()), countBits(version));
    for (char c : bytes)
        append(static_cast<quint8>(c), 8);
    // The terminator is cut short when the symbol is nearly full. In version 1, 14 bytes use 124
    // of 128 bits and just leave room for its four zeros; 13 bytes end at 120 bits and need one
    // pad byte.
    append(0, std::min<int>(4, capacityBits - static_cast<int>(bits.size())));
    append(0, (8 - static_cast<int>(bits.size()) % 8) % 8);

    std::vector<quint8> out(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            out[i >> 3] |= static_cast<quint8>(1 << (7 - (i & 7)));
    // Pad bytes alternate between 0xEC and 0x11, starting with 0xEC.
    for (quint8 pad = 0xEC; static_cast<int>(out.size()) < dataCodewords(version);
         pad ^= 0xEC ^ 0x11)
        out.push_back(pad);
    return out;
}

} // namespace

QrCode QrCode::encode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const int n = static_cast<int>(bytes.size());

    int version = 0;
    for (int v = kMinVersion; v <= kMaxVersion; ++v) {
        // Marker, length field and data must fit. Version 1 takes up to 14 UTF-8 bytes and version
        // 20 up to 666; longer text returns a default-constructed code. Empty text still makes a
        // version 1 symbol.
        if (8 * dataCodewords(v) >= 4 + countBits(v) + 8 * n) {
            version = v;
            break;
        }
    }
    if (version == 0)
        return {};

    const std::vector<quint8> codewords = addEccAndInterleave(buildDataCodewords(bytes, version), version);

    Grid grid(4 * version + 17);
    grid.drawFunctionPatterns(version);
    grid.drawCodewords(codewords);

    int bestMask = 0;
    long bestScore = -1;
    for (int m = 0; m < 8; ++m) {
        grid.applyMask(m);
        // Drawn before scoring because the format bits differ by mask and count in the penalty.
        grid.drawFormatBits(m);
        const long score = grid.penaltyScore();
        // A tie keeps the lower mask number, so the same text gives the same symbol each time.
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            bestMask = m;
        }
        grid.applyMask(m);
    }
    grid.applyMask(bestMask);
    grid.drawFormatBits(bestMask);

    QrCode code;
    code.size = grid.size;
    code.version = version;
    code.mask = bestMask;
    code.modules = QByteArray(reinterpret_cast<const char*>(grid.modules.data()),
                              static_cast<qsizetype>(grid.modules.size()));
    return code;
}

// Anything outside the symbol counts as light, like the quiet zone around it.
bool QrCode::dark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= size || y >= size)
        return false;
    return modules.at(y * size + x) != 0;
}

QImage QrCode::toImage(int scale, int border) const
{
    if (size == 0 || scale <= 0 || border < 0)
        return {};
    // The border is counted in modules, not pixels: a version 1 code at scale 4 with border 4 is 4
    // * (21 + 8) = 116 pixels wide.
    const int side = scale * (size + 2 * border);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // With a pen, each rectangle would grow by its outline and spill into neighbouring modules.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (dark(x, y))
                painter.drawRect((border + x) * scale, (border + y) * scale, scale, scale);
    painter.end();
    return image;
}

// Returns an empty string when toImage() gives no image. Placed in a double-quoted src attribute,
// the result has the form that MimeMessage::inlineDataImages() turns into an inline part.
QString QrCode::toPngDataUri(int scale, int border) const
{
    const QImage image = toImage(scale, border);
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
