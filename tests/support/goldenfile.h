#pragma once

#include "support/testenv.h"

#include <QFile>

// Compares output with tests/output/data/<name>. Run a test with
// QUORVANE_UPDATE_GOLDEN=1 to write the file instead (then review the diff).
inline bool matchesGolden(const QByteArray& actual, const QString& name)
{
    const QString path = TestEnv::goldenPath(name);
    if (qEnvironmentVariableIntValue("QUORVANE_UPDATE_GOLDEN") == 1) {
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(actual) == actual.size();
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "missing golden file" << path;
        return false;
    }
    const QByteArray expected = in.readAll();
    if (expected == actual)
        return true;
    QFile got(path + QStringLiteral(".actual"));
    if (got.open(QIODevice::WriteOnly))
        got.write(actual);
    qWarning() << "output differs from" << path << "- written beside it as .actual";
    return false;
}
