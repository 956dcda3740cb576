/*
 * Hosts report tests on a main window over a fresh database: the constructor runs FormCreate,
 * keeps its result in Created for tests to assert on, and clears the recorded message boxes so
 * tests see only their own. Insert helpers build TELS, CUSTOMER and LOG rows as SQL text and run
 * it through the fixture's database. Static readers start external programs (pdftotext, a headless
 * soffice and a Python script) and return what they print, so exported files are checked as
 * independent readers see them.
 */
#pragma once
// A main window over a fresh database as the host of the report windows,
// with helpers that put rows in and read files back.
#include "main_fixture.h"

#include "clock_u.h"

#include <QApplication>
#include <QLabel>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

struct TReportFixture : TMainFixture
{
    // The result is stored rather than asserted because ASSERT cannot be used in a constructor.
    explicit TReportFixture(const QByteArray& ini = QByteArray()) : TMainFixture(ini)
    {
        Created = frm->FormCreate();
        rec.Shown.clear();
    }
    bool Created = false;

    void Sql(const QString& sql) { dm->ExecSql(sql); }
    void Tel(const QString& no, const QString& caller, const QString& custTelNon = QString())
    {
        Sql(QStringLiteral("insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME) values ('%1', '%2', '%3', '')")
                .arg(no, custTelNon, caller));
    }
    void Cust(int custNo, const QString& telNon, const QString& name)
    {
        // custNo fills %1 first; then telNon, the third argument, fills every %3, so CUST_TEL and
        // CUST_TEL_NON get the same number.
        Sql(QStringLiteral("insert into CUSTOMER (CUST_NO, CUST_NAME, CUST_TEL, CUST_TEL_NON, SEX) values (%1, '%2', '%3', "
                           "'%3', 1)")
                .arg(custNo)
                .arg(name, telNon));
    }
    // count calls from no at dt (one second apart).
    void Calls(const QString& no, int count, const QString& dt = QStringLiteral("2024/01/15 10:00:00"),
               const QString& type = QStringLiteral("着信"), const QString& memo = QString())
    {
        // Row i is placed i/86400 of a day, one second, after dt; numbers come from SEQ_LOG_NO.
        for (int i = 0; i < count; ++i)
            Sql(QStringLiteral("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_MEMO, PORT_NO) values "
                               "(gen_id(SEQ_LOG_NO, 1), cast('%1' as date) + %2 / 86400.0, '%3', '%4', '%5', 1)")
                    .arg(dt)
                    .arg(i)
                    .arg(no, type, memo));
    }
    // Output of a program (stdout), with its exit code.
    static QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(120000);
        // A crashed program reports -1 instead of an exit code that would mean nothing.
        if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Standard error follows standard output, so a failing comparison also shows the program's
        // complaints.
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    }
    static QString PdfText(const QString& pdf)
    {
        return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    }
    // A workbook as LibreOffice reads it: its first sheet as UTF-8 CSV
    // (LF line ends), converted headless with a profile of its own.
    static QString OfficeCsv(const QString& path)
    {
        // Both the converted file and a fresh LibreOffice profile live in a temporary directory
        // under the test root, removed when tmp goes out of scope.
        QTemporaryDir tmp(TestEnv::Root() + QStringLiteral("/office-XXXXXX"));
        const QString dir = tmp.path();
        Run(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"), QStringLiteral("--headless"),
             QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
             QStringLiteral("--outdir"), dir, path});
        // soffice names its output after the input's base name with a .csv suffix; when it is
        // missing the result is an empty string.
        QFile f(dir + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".csv"));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(f.readAll()).remove(u'\r');
    }
    static QJsonObject Sheet(const QString& path, int limit = 100)
    {
        // The script prints JSON; empty or invalid output yields an empty object.
        const QString json = Run(QStringLiteral("/usr/bin/python3"),
                                 {TestEnv::SourceDir() + QStringLiteral("/tests/reports/read_sheet.py"), path,
                                  QString::number(limit)});
        return QJsonDocument::fromJson(json.toUtf8()).object();
    }
};
