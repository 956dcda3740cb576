// The national postal-code file into PREF_M, CITY_M and POST_M, and the
// lookup on it; from the library and from the command line.
#include "cp932_u.h"
#include "cust_fixture.h"
#include "postal_import_u.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {
// Path of the sample postal file in the source tree.
QString Sample()
{
    return TestEnv::SourceDir() + "/tests/customer/data/ken_all_sample.csv";
}

// The sample's raw bytes, from which the variant files below are made.
QByteArray SampleBytes()
{
    QFile f(Sample());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(Postal, ImportAndLookup)
{
    TCustFixture f;
    ASSERT_TRUE(f.started);
    // Postal lookup stays off until an import has been stored.
    EXPECT_FALSE(f.dm->PostalLookup);
    TPostalImport imp;
    int lastDone = 0;
    // OnProgress receives the lines done so far; the last call must report all 13 lines.
    imp.OnProgress = [&](int done, int) { lastDone = done; };
    imp.Parse(Sample());
    EXPECT_EQ(imp.Lines(), 13);
    EXPECT_EQ(lastDone, 13);
    imp.Store(*f.dm);
    EXPECT_TRUE(f.dm->PostalLookup);
    EXPECT_EQ(f.Count("select count(*) from POST_M"), 10); // continued and repeated codes once each
    EXPECT_EQ(f.Count("select count(*) from CITY_M"), 7);
    EXPECT_EQ(f.Count("select count(*) from PREF_M"), 5);
    struct Case { const char* code; const char* address; } cases[] = {
        {"1000005", "東京都千代田区丸の内"},     // the note in parentheses is not part of the address
        {"100-0005", "東京都千代田区丸の内"},
        {"100－0005", "東京都千代田区丸の内"},
        {"0660005", "北海道千歳市協和"},          // an area name continued over three lines
        {"0600000", "北海道札幌市中央区"},        // "以下に掲載がない場合"
        {"3890100", "長野県北佐久郡軽井沢町"},    // "…一円"
        {"4520961", "愛知県清須市"},              // one code, two areas
        {"0640941", "北海道札幌市中央区旭ケ丘"},
        {"9999999", ""},
    };
    // A plain, a hyphenated and a full-width-hyphenated code give the same address; an unknown
    // code gives an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(f.dm->GetPostAddress(QString::fromUtf8(c.code)), QString::fromUtf8(c.address)) << c.code;

    // Importing again replaces the rows; a bad line changes nothing.
    TPostalImport one;
    // The line at index 6, trimmed and given a CRLF, forms a one-line file. Storing it replaces
    // every earlier row, which leaves 1.
    one.ParseBytes(SampleBytes().split('\n').at(6).trimmed() + "\r\n");
    one.Store(*f.dm);
    EXPECT_EQ(f.Count("select count(*) from POST_M"), 1);
    QByteArray bad = SampleBytes();
    bad.replace("\"1000005\"", "\"100005\"");
    TPostalImport broken;
    try {
        broken.ParseBytes(bad);
        FAIL() << "a bad line was accepted";
    } catch (const EPostalFormat& e) {
        EXPECT_EQ(e.Line, 8);
        EXPECT_EQ(e.Message, QStringLiteral("8行目: 郵便番号が7桁の数字ではありません。"));
    }
    // A line with only three columns and a line holding one stray byte must both throw.
    for (const QByteArray& line : {QByteArray("01101,\"060\",\"0600000\"\r\n"), QByteArray("\x82\r\n")}) {
        TPostalImport p;
        EXPECT_THROW(p.ParseBytes(line), EPostalFormat);
    }
    // A failed parse stops before Store, so POST_M keeps its single row.
    EXPECT_EQ(f.Count("select count(*) from POST_M"), 1);
}

TEST(Postal, CommandLine)
{
    // The program is pointed at this fresh data root through KURUTEN_COMMON_APPDATA.
    const QString root = TestEnv::FreshDataRoot();
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.csv"));
    bad.open(QIODevice::WriteOnly);
    bad.write(SampleBytes() + "13101,\"100  \",\"1000006\",\"x\",\"y\",\"z\",\"Tokyo\",\"Chiyoda\",\"Yurakucho\",0,0\r\n");
    bad.close();
    auto run = [&](const QStringList& args, QString* err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KURUTEN_COMMON_APPDATA", root);
        // With DISPLAY removed, the command-line import must work without a display.
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(TestEnv::ProgramPath(), args);
        // Waits up to 120 s, then returns the exit code and passes stderr back through err.
        p.waitForFinished(120000);
        *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitCode();
    };
    QString err;
    EXPECT_EQ(run({"--import-postal", dir.filePath("bad.csv")}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("14行目: 列の数が11です(15列のはずです)。"))) << err.toStdString();
    EXPECT_EQ(run({"--import-postal", Sample()}, &err), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("郵便番号データ 登録: "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("13行から郵便番号10件を登録しました。"))) << err.toStdString();
    // Without a file path, the program exits with 1 and names the option in its message.
    EXPECT_EQ(run({"--import-postal"}, &err), 1);
    EXPECT_TRUE(err.contains("--import-postal"));
}

TEST(Postal, AFileWithoutUsableRowsChangesNothing)
{
    const QString root = TestEnv::FreshDataRoot();
    QTemporaryDir dir;
    // A line of the file in its published form.
    const auto line = [](const QString& pref, const QString& city, const char* code, const char* local = "13101") {
        return Cp932::Encode(QStringLiteral("%4,\"100  \",\"%1\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾏﾙﾉｳﾁ\",\"%2\",\"%3\",\"丸の内\","
                                            "0,0,1,0,0,0\r\n")
                                 .arg(QLatin1String(code), pref, city, QLatin1String(local)));
    };
    const QString tokyo = QStringLiteral("東京都"), chiyoda = QStringLiteral("千代田区");
    const auto run = [&](const QByteArray& content, QString* err) {
        const QString path = dir.filePath("ken_all.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KURUTEN_COMMON_APPDATA", root);
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(TestEnv::ProgramPath(), {"--import-postal", path});
        p.waitForFinished(120000);
        *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitCode();
    };
    // Rows of PREF_M, CITY_M and POST_M.
    const auto counts = [&] {
        // Opens the database fresh each time with its own settings, so it reads what the separate
        // process stored.
        TMsgRecorder rec;
        TSettings s(root, TEnvValues());
        s.Initialize();
        TdmCmn dm(s);
        if (!dm.OpenDatabase()) return QString("<not opened>");
        const QString c = DbTest::Scalar(dm, "select count(*) from PREF_M") + "/" +
                          DbTest::Scalar(dm, "select count(*) from CITY_M") + "/" +
                          DbTest::Scalar(dm, "select count(*) from POST_M");
        dm.CloseDatabase();
        return c;
    };
    QString err;
    // Importing the sample first gives a baseline of 5/7/10, which every failing case must leave
    // untouched.
    ASSERT_EQ(run(SampleBytes(), &err), 0) << err.toStdString();
    ASSERT_EQ(counts(), "5/7/10");

    const QString kNoRows = QStringLiteral("郵便番号のデータが1行もありません。");
    const struct
    {
        const char* Why;
        QByteArray File;
        int Exit;
        QString Message;
        const char* Counts;
    } cases[] = {
        {"an empty file", "", 1, kNoRows, "5/7/10"},
        {"blank lines only", "\r\n\r\n  \r\n\n", 1, kNoRows, "5/7/10"},
        {"garbage only", "garbage\r\n\x01\x02\r\n", 1, QStringLiteral("1行目: 列の数が1です(15列のはずです)。"), "5/7/10"},
        {"a prefecture name too long on line 3",
         line(tokyo, chiyoda, "1000001") + line(tokyo, chiyoda, "1000002") +
             line(QString(11, QChar(u'県')), chiyoda, "1000003"),
         1, QStringLiteral("3行目: 都道府県名が長すぎます(20バイトまでです)。"), "5/7/10"},
        {"a city name too long on line 2",
         line(tokyo, chiyoda, "1000001") + line(tokyo, QString(51, QChar(u'町')), "1000002"), 1,
         QStringLiteral("2行目: 市区町村名が長すぎます(100バイトまでです)。"), "5/7/10"},
        {"names at their longest, an empty line between",
         line(QString(10, QChar(u'県')), chiyoda, "1000001") + "\r\n" + line(tokyo, QString(50, QChar(u'町')), "1000002", "13102"),
         0, QStringLiteral("3行から郵便番号2件を登録しました。"), "1/2/2"},
    };
    // The name limits are in CP932 bytes. 10 "県" are 20 bytes and pass, while 11 are 22 and fail.
    // 50 "町" are 100 bytes and pass, while 51 are 102 and fail. The passing file counts its empty
    // line among the 3 lines and replaces the earlier rows; its two local codes give 2 cities.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(run(c.File, &err), c.Exit);
        EXPECT_TRUE(err.contains(c.Message)) << err.toStdString();
        // Every failing run must also say that nothing was changed.
        if (c.Exit != 0) {
            EXPECT_TRUE(err.contains(QStringLiteral("何も変更していません。"))) << err.toStdString();
        }
        EXPECT_EQ(counts(), c.Counts);
    }
}
