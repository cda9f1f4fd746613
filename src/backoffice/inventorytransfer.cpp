#include "backoffice/inventorytransfer.h"

#include "access/moneyformat.h"
#include "access/usermanager.h"
#include "backoffice/inventorystockwrite.h"
#include "data/boundquery.h"
#include "data/csvwriter.h"
#include "data/database.h"
#include "selling/inventorymanager.h"

#include <QFileInfo>
#include <QPrinter>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTextDocument>
#include <cmath>

namespace {

constexpr double kMoneyLimit = 9.2e18; // hundredths

// One record of an RFC 4180 file and the line it starts on.
struct Record
{
    int line = 0;
    QStringList fields;
    QString raw;
};

QList<Record> readRecords(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<Record> out;
    Record current;
    QString field;
    bool quoted = false;
    int line = 1;
    current.line = 1;
    qsizetype start = 0;
    auto finish = [&](qsizetype end) {
        current.fields << field;
        current.raw = text.mid(start, end - start);
        out.append(current);
        current = Record();
        field.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            current.fields << field;
            field.clear();
        } else if (c == u'\r' || c == u'\n') {
            finish(i);
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            current.line = line;
            start = i + 1;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !current.fields.isEmpty() || start < text.size())
        finish(text.size());
    return out;
}

// Undoes the spreadsheet guard the export puts before a formula-like text.
QString unguarded(const QString& cell)
{
    const QString t = cell.trimmed();
    if (t.size() >= 2 && t.at(0) == u'\'') {
        const QChar next = t.at(1);
        if (next == u'=' || next == u'+' || next == u'-' || next == u'@' || next == u'\t' || next == u'\r')
            return t.mid(1);
    }
    return t;
}

QString shortLine(const QString& raw)
{
    const QString t = raw.trimmed();
    return t.size() > 60 ? t.left(60) : t;
}

bool readReal(const QString& text, double* out)
{
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

bool decodeImportText(const QByteArray& bytes, QString* text, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
        return fail(QStringLiteral("The file is UTF-16 text. Save it from the spreadsheet as \"CSV UTF-8\" "
                                   "or \"CSV (Comma delimited)\" and import it again."));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (decoded.startsWith(QChar(0xFEFF)))
            decoded.remove(0, 1);
        *text = decoded;
        return true;
    }
    // Windows-1252: Latin-1 but for 0x80-0x9F; five of those are undefined.
    static const char16_t k80to9F[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    decoded.clear();
    decoded.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const char16_t u = b >= 0x80 && b <= 0x9F ? k80to9F[b - 0x80] : char16_t(b);
        if (u == 0)
            return fail(QStringLiteral("The file is neither UTF-8 nor Windows text (byte 0x%1). Save it from the "
                                       "spreadsheet as \"CSV UTF-8\" and import it again.")
                            .arg(b, 2, 16, QLatin1Char('0')));
        decoded += QChar(u);
    }
    *text = decoded;
    return true;
}

bool exportInventoryCsv(Database& database, const QString& path, QString* error, const TransferProgress& progress)
{
    QSqlQuery count(database.connection());
    const int total = count.exec(QStringLiteral("SELECT COUNT(*) FROM products WHERE is_active = 1")) && count.next()
                          ? count.value(0).toInt()
                          : 0;
    QSqlQuery q(database.connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, name, category, barcode, cost_price, profit_margin, price, "
                               "stock_quantity, reorder_level FROM products WHERE is_active = 1 ORDER BY name ASC"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    CsvWriter writer(path);
    if (!writer.open()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    writer.writeTextRow({QStringLiteral("Product ID"), QStringLiteral("Product Name"), QStringLiteral("Category"),
                         QStringLiteral("Barcode"), QStringLiteral("Cost Price"), QStringLiteral("Profit %"),
                         QStringLiteral("Selling Price"), QStringLiteral("Stock Quantity"), QStringLiteral("Status")});
    int done = 0;
    while (q.next()) {
        const int stock = q.value(7).toInt();
        const InventoryStatus status = InventoryManager::calculateStatus(stock, q.value(8).toInt());
        writer.writeRow({Csv::number(q.value(0).toLongLong()), Csv::text(q.value(1).toString()),
                         Csv::text(q.value(2).toString()), Csv::text(q.value(3).toString()),
                         Csv::money(q.value(4).toLongLong()), QString::number(q.value(5).toDouble(), 'g', 6),
                         Csv::money(q.value(6).toLongLong()), Csv::number(qint64(stock)),
                         Csv::text(InventoryManager::getStatusText(status))});
        if (progress && (++done % 1000 == 0))
            progress(done, total);
    }
    if (q.lastError().isValid()) {
        writer.cancel();
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (!writer.commit()) {
        if (error)
            *error = writer.lastError();
        return false;
    }
    if (progress)
        progress(total, total);
    return true;
}

ImportPlan parseInventoryCsv(const QString& text)
{
    ImportPlan plan;
    const QList<Record> records = readRecords(text);
    if (records.isEmpty())
        return plan;
    const bool exportLayout =
        records.first().fields.value(0).trimmed().compare(QStringLiteral("Product ID"), Qt::CaseInsensitive) == 0;
    // Positions of name, category, cost, profit, stock and barcode.
    const int pos[6] = {exportLayout ? 1 : 0, exportLayout ? 2 : 1, exportLayout ? 4 : 2,
                        exportLayout ? 5 : 3, exportLayout ? 7 : 4, exportLayout ? 3 : 5};
    const int needed = exportLayout ? 8 : 5;

    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record& rec = records.at(r);
        if (rec.raw.trimmed().isEmpty())
            continue;
        const int n = rec.line;
        auto refuse = [&](const QString& why) {
            ++plan.invalid;
            plan.details << QStringLiteral("Line %1: %2").arg(n).arg(why);
        };
        if (rec.fields.size() < needed) {
            ++plan.skipped;
            plan.details << QStringLiteral("Line %1: skipped (too few columns): %2").arg(n).arg(shortLine(rec.raw));
            continue;
        }
        const QString name = unguarded(rec.fields.at(pos[0]));
        QString category = unguarded(rec.fields.at(pos[1]));
        const QString barcode = rec.fields.size() > pos[5] ? unguarded(rec.fields.at(pos[5])) : QString();
        double cost = 0;
        double margin = 0;
        bool stockOk = false;
        const int stock = rec.fields.at(pos[4]).trimmed().toInt(&stockOk);
        if (name.isEmpty()) {
            refuse(QStringLiteral("the product name is empty"));
            continue;
        }
        if (!readReal(rec.fields.at(pos[2]), &cost)) {
            refuse(QStringLiteral("the cost price is not a number: %1").arg(rec.fields.at(pos[2]).trimmed()));
            continue;
        }
        if (!std::isfinite(cost)) {
            refuse(QStringLiteral("the cost price is not a finite number"));
            continue;
        }
        if (cost < 0) {
            refuse(QStringLiteral("the cost price is negative"));
            continue;
        }
        if (cost * 100.0 >= kMoneyLimit) {
            refuse(QStringLiteral("the cost price is beyond the money range"));
            continue;
        }
        if (!readReal(rec.fields.at(pos[3]), &margin) || !std::isfinite(margin)) {
            refuse(QStringLiteral("the profit % is not a finite number: %1").arg(rec.fields.at(pos[3]).trimmed()));
            continue;
        }
        const Money costCents = moneyFromMajor(cost);
        const double priceCents = double(costCents) * (100.0 + margin) / 100.0;
        if (priceCents < 0) {
            refuse(QStringLiteral("the selling price would be negative"));
            continue;
        }
        if (priceCents >= kMoneyLimit) {
            refuse(QStringLiteral("the selling price is beyond the money range"));
            continue;
        }
        if (!stockOk) {
            refuse(QStringLiteral("the stock quantity is not a whole number: %1").arg(rec.fields.at(pos[4]).trimmed()));
            continue;
        }
        if (stock < 0) {
            refuse(QStringLiteral("the stock quantity is negative"));
            continue;
        }
        if (category.isEmpty())
            category = QStringLiteral("Uncategorized");
        ImportLine line;
        line.line = n;
        line.exportId = exportLayout ? rec.fields.at(0).trimmed().toInt() : 0;
        line.product.name = name;
        line.product.category = category;
        line.product.costPrice = costCents;
        line.product.profitMargin = margin;
        line.product.price = derivedSellingPrice(costCents, margin, 0);
        line.product.stockQuantity = stock;
        line.product.barcode = barcode;
        line.product.reorderLevel = 20;
        line.product.taxRateBp = -1;
        plan.lines.append(line);
    }
    return plan;
}

namespace {

// A product on sale as the import compares it.
struct StoredMatch
{
    int id = 0;
    QString name;
    QString category;
    QString barcode;
    Money price = 0;
    int stock = 0;
    bool deletedHoldsBarcode = false; // a deleted product holds the line's barcode
};

// The catalogue read once at the start of an import, kept up to date with
// the lines written, so matching a line costs no query.
class ImportCatalogue
{
public:
    bool load(QSqlDatabase db, QString* error)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, name, category, barcode, price, stock_quantity, is_active FROM products"))) {
            *error = q.lastError().text();
            return false;
        }
        while (q.next()) {
            StoredMatch m;
            m.id = q.value(0).toInt();
            m.name = q.value(1).toString();
            m.category = q.value(2).toString();
            m.barcode = q.value(3).toString();
            m.price = q.value(4).toLongLong();
            m.stock = q.value(5).toInt();
            if (q.value(6).toBool())
                remember(m);
            else if (!m.barcode.isEmpty())
                m_deletedBarcodes.insert(m.barcode);
        }
        return true;
    }

    // The product a line stands for: by barcode, else by the export's id
    // with the same name, else by exact name and category; id 0 when none.
    StoredMatch find(const ImportLine& l) const
    {
        const Product& p = l.product;
        if (!p.barcode.isEmpty()) {
            const auto it = m_byBarcode.constFind(p.barcode);
            if (it != m_byBarcode.cend())
                return m_byId.value(it.value());
        }
        StoredMatch m;
        if (l.exportId > 0 && m_byId.value(l.exportId).name == p.name)
            m = m_byId.value(l.exportId);
        if (m.id == 0)
            m = m_byId.value(m_byNameCategory.value(key(p.category, p.name)));
        m.deletedHoldsBarcode = !p.barcode.isEmpty() && m_deletedBarcodes.contains(p.barcode);
        return m;
    }

    // After a line was written: the product as it now stands.
    void written(const StoredMatch& before, const Product& p, int id)
    {
        StoredMatch now = m_byId.value(id);
        if (before.id > 0) {
            if (m_byNameCategory.value(key(before.category, before.name)) == id)
                m_byNameCategory.remove(key(before.category, before.name));
            if (!p.barcode.isEmpty() && !now.barcode.isEmpty())
                m_byBarcode.remove(now.barcode);
        } else {
            now.id = id;
            now.stock = p.stockQuantity;
        }
        now.name = p.name;
        now.category = p.category;
        now.price = p.price;
        if (!p.barcode.isEmpty())
            now.barcode = p.barcode;
        m_deletedBarcodes.remove(p.barcode);
        remember(now);
    }

private:
    static QString key(const QString& category, const QString& name) { return category + QChar(1) + name; }

    void remember(const StoredMatch& m)
    {
        m_byId.insert(m.id, m);
        if (!m.barcode.isEmpty())
            m_byBarcode.insert(m.barcode, m.id);
        // The first product of a name and category stands for it.
        if (!m_byNameCategory.contains(key(m.category, m.name)))
            m_byNameCategory.insert(key(m.category, m.name), m.id);
    }

    QHash<int, StoredMatch> m_byId;
    QHash<QString, int> m_byBarcode;
    QHash<QString, int> m_byNameCategory;
    QSet<QString> m_deletedBarcodes;
};

} // namespace

ImportResult importInventory(Database& database, const ImportPlan& plan, const QString& adjustedBy,
                             const TransferProgress& progress)
{
    ImportResult result;
    result.skipped = plan.skipped;
    result.errors = plan.invalid;
    result.details = plan.details;
    const bool mayEdit = UserManager::instance()->hasPermission(Permission::EditProducts);
    QSqlDatabase db = database.connection();
    if (!db.transaction()) {
        result.fatal = db.lastError().text();
        return result;
    }
    PreparedStatements statements(db);
    ImportCatalogue catalogue;
    if (!catalogue.load(db, &result.fatal)) {
        db.rollback();
        return result;
    }
    const QString categorySql = QStringLiteral("INSERT OR IGNORE INTO categories (name) VALUES (?)");
    const QString insertSql = QStringLiteral("INSERT INTO products (name, category, cost_price, profit_margin, price, "
                                             "stock_quantity, reorder_level, barcode, tax_rate_bp) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)");
    const QString updateSql = QStringLiteral("UPDATE products SET name = ?, category = ?, cost_price = ?, "
                                             "profit_margin = ?, price = ?, barcode = COALESCE(?, barcode) "
                                             "WHERE id = ?");
    const QString freeBarcodeSql =
        QStringLiteral("UPDATE products SET barcode = NULL WHERE barcode = ? AND is_active = 0");
    QSet<QString> ensuredCategories;
    QStringList dbDetails;
    const int total = int(plan.lines.size());
    int done = 0;
    for (const ImportLine& l : plan.lines) {
        const Product& p = l.product;
        RowSavepoint row(statements);
        QString error;
        bool ok = row.isOpen();
        const StoredMatch match = catalogue.find(l);
        if (ok && match.id > 0 && !mayEdit) {
            ok = false;
            error = QStringLiteral("already in the catalogue as product #%1; updating it needs the Edit Products "
                                   "permission")
                        .arg(match.id);
        }
        if (ok && match.deletedHoldsBarcode) {
            // A deleted product's barcode is free to use again.
            QSqlQuery& q = statements.run(freeBarcodeSql, {p.barcode}, &ok);
            if (!ok)
                error = q.lastError().databaseText();
        }
        // Each category is made sure of once per import, not once per line.
        if (ok && !ensuredCategories.contains(p.category)) {
            QSqlQuery& q = statements.run(categorySql, {p.category}, &ok);
            if (!ok)
                error = q.lastError().databaseText();
        }
        int id = match.id;
        if (ok && match.id > 0) {
            const Money price = derivedSellingPrice(p.costPrice, p.profitMargin, match.price);
            QSqlQuery& q = statements.run(
                updateSql, {p.name, p.category, p.costPrice, p.profitMargin, price, textOrNull(p.barcode), match.id},
                &ok);
            if (!ok)
                error = q.lastError().databaseText();
        } else if (ok) {
            QSqlQuery& q = statements.run(insertSql,
                                          {p.name, p.category, p.costPrice, p.profitMargin, p.price, p.stockQuantity,
                                           p.reorderLevel, textOrNull(p.barcode)},
                                          &ok);
            if (ok)
                id = q.lastInsertId().toInt();
            else
                error = q.lastError().databaseText();
        }
        if (ok && match.id == 0 && p.stockQuantity != 0)
            ok = logOpeningStock(statements, id, p.name, p.stockQuantity, QStringLiteral("Imported"), adjustedBy, &error);
        if (ok && row.release()) {
            catalogue.written(match, p, id);
            ensuredCategories.insert(p.category);
            if (match.id > 0) {
                ++result.updated;
                if (p.stockQuantity != match.stock)
                    dbDetails << QStringLiteral("Line %1: updated %2; its stock stays %3 (the file says %4): stock "
                                                "is changed by a stock take or Adjust Stock")
                                     .arg(QString::number(l.line), p.name, QString::number(match.stock),
                                          QString::number(p.stockQuantity));
            } else {
                ++result.imported;
            }
        } else {
            ++result.errors;
            dbDetails << QStringLiteral("Line %1: not imported, %2 (%3)").arg(QString::number(l.line), error, p.name);
        }
        if (progress && (++done % 500 == 0))
            progress(done, total);
    }
    if (!db.commit()) {
        result.fatal = db.lastError().text();
        db.rollback();
        result.errors += result.imported + result.updated;
        result.imported = 0;
        result.updated = 0;
        return result;
    }
    result.details << dbDetails;
    if (progress)
        progress(total, total);
    return result;
}

QString importSummary(const ImportResult& result)
{
    QString text = QStringLiteral("Import complete:\n  Added: %1\n  Updated: %2\n  Refused: %3")
                       .arg(result.imported)
                       .arg(result.updated)
                       .arg(result.skipped + result.errors);
    if (!result.details.isEmpty())
        text += QStringLiteral("\n\nDetails:\n") + result.details.mid(0, 10).join(u'\n');
    return text;
}

QString inventoryReportHtml(const QList<Product>& products, const QDateTime& generated)
{
    QString html = QStringLiteral("<html><body><h1>Inventory Report</h1><p>Generated: %1</p>"
                                  "<table border='1' cellpadding='6'><tr><th>Product</th><th>Category</th>"
                                  "<th>Price</th><th>Stock</th><th>Status</th></tr>")
                       .arg(generated.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    html.reserve(html.size() + products.size() * 120);
    for (const Product& p : products) {
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(p.name.toHtmlEscaped(), p.category.toHtmlEscaped(), formatMoney(p.price).toHtmlEscaped(),
                         QString::number(p.stockQuantity),
                         InventoryManager::getStatusText(
                             InventoryManager::calculateStatus(p.stockQuantity, p.reorderLevel)));
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

bool printInventoryReport(const QString& html, QPrinter* printer, QString* error)
{
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(printer);
    if (printer->printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("The printer reported an error");
        return false;
    }
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        const QFileInfo file(printer->outputFileName());
        if (!file.exists() || file.size() == 0) {
            if (error)
                *error = QStringLiteral("The PDF file %1 was not written").arg(printer->outputFileName());
            return false;
        }
    }
    return true;
}
