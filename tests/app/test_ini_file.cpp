/*
 * Tests TIniFile on files made with WriteRaw and checked byte for byte with ReadRaw, never through
 * TIniFile itself. Reads follow profile-function rules: names match without letter case,
 * surrounding spaces are trimmed, and the first key and first section win. A write rewrites only
 * the affected line or inserts one, keeping the file's BOM, line ends and encoding (CP932 or
 * UTF-8). A missing file is created on the first write, and every read goes back to the file.
 * Writes that cannot be done throw std::runtime_error and leave the file as it was.
 */
#include "cp932_u.h"
#include "ini_file_u.h"
#include "env_test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {
// Writes the bytes with no encoding or line-end conversion, so each test decides the BOM, CRLF and
// CP932 bytes the parser sees.
QString WriteRaw(const QByteArray& bytes)
{
    const QString path = TestEnv::FreshDataRoot() + QStringLiteral("/t.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Returns the stored bytes unchanged, so expectations can include the BOM and the exact line ends.
QByteArray ReadRaw(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(IniFile, ReadsAsProfileFunctionsDo)
{
    // BOM, CRLF, garbage lines, duplicate keys and sections, comments.
    const QString path = WriteRaw("\xEF\xBB\xBF"
                                  "garbage before any section\r\n"
                                  "[Basic]\r\n"
                                  "  Jouchu = 1 \r\n"
                                  "JOUCHU=2\r\n"
                                  "no equals sign here\r\n"
                                  ";FOOT=comment\r\n"
                                  "EMPTY=\r\n"
                                  "LIST=\"a b\",c,d\r\n"
                                  "[basic]\r\n"
                                  "OTHER=x\r\n"
                                  "[SPEAK]\r\n"
                                  "FOOT=、です\r\n");
    TIniFile ini(path);
    struct Case { const char* section; const char* key; QString expected; };
    // "  Jouchu = 1 " is trimmed and matched without case, so BASIC/JOUCHU reads "1" and the later
    // JOUCHU=2 is skipped; ";FOOT" is a comment line and is never a key.
    const Case cases[] = {
        {"BASIC", "JOUCHU", "1"},          // names without letter case, first entry wins
        {"basic", "jouchu", "1"},
        {"BASIC", "EMPTY", ""},            // present but empty
        {"BASIC", "LIST", "\"a b\",c,d"},  // comma text kept as text
        {"BASIC", "OTHER", "<def>"},       // a later duplicate section is not read
        {"BASIC", ";FOOT", "<def>"},
        {"SPEAK", "FOOT", QStringLiteral("、です")},
        {"MISSING", "KEY", "<def>"},
    };
    // The "<def>" default marks a lookup that found nothing, which keeps it apart from EMPTY's
    // real empty value.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("<def>")), c.expected) << c.section << "/" << c.key;
    // ValueExists separates a present but empty key from an absent one, which ReadString with an
    // empty default cannot do.
    EXPECT_TRUE(ini.ValueExists("BASIC", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("BASIC", "NOPE"));
}

TEST(IniFile, WritesInPlaceKeepingTheRestOfTheFile)
{
    const QString path = WriteRaw("\xEF\xBB\xBF[A]\r\nKey=old\r\nKeep=1\r\n\r\n[B]\r\nX=1\r\n");
    TIniFile ini(path);
    // "a"/"KEY" finds [A] Key=old and rewrites that line, keeping the stored spelling "Key". Added
    // goes after Keep=1 and before the blank line. [C] does not exist, so it is appended at the
    // end. The newline inside Multi becomes a space.
    ini.WriteString("a", "KEY", "new");
    ini.WriteString("A", "Added", "");      // an empty value is an entry, not a removal
    ini.WriteString("C", "New", "v,w x");
    ini.WriteString("B", "Multi", "line1\nline2"); // one entry, never two lines
    EXPECT_EQ(ReadRaw(path), QByteArray("\xEF\xBB\xBF[A]\r\nKey=new\r\nKeep=1\r\nAdded=\r\n\r\n[B]\r\nX=1\r\n"
                                        "Multi=line1 line2\r\n[C]\r\nNew=v,w x\r\n"));
    EXPECT_EQ(ini.ReadString("A", "ADDED", "<def>"), QString());
}

TEST(IniFile, CreatesFileOnFirstWriteAndKeepsLfFiles)
{
    const QString dir = TestEnv::FreshDataRoot();
    // The file does not exist yet, so the read returns the default. With no CRLF to copy, the
    // first write creates the file with LF ends.
    TIniFile ini(dir + "/new.ini");
    EXPECT_EQ(ini.ReadString("X", "Y", "d"), "d");
    ini.WriteString("HANDLE", "MAIN_FORM", "12345");
    EXPECT_EQ(ReadRaw(dir + "/new.ini"), QByteArray("[HANDLE]\nMAIN_FORM=12345\n"));

    // Every read goes to the file: an outside edit is seen at once.
    QFile f(dir + "/new.ini");
    f.open(QIODevice::WriteOnly);
    f.write("[HANDLE]\nMAIN_FORM=999\n");
    f.close();
    // The outside edit is seen at once, so TIniFile keeps no cached copy of the file.
    EXPECT_EQ(ini.ReadString("HANDLE", "MAIN_FORM"), "999");
}

TEST(IniFile, UnwritableFileIsAnError)
{
    // A plain file where the folder should be: fails even for root.
    const QString dir = TestEnv::FreshDataRoot();
    // Making the parent path a plain file means the folder can never be created, whatever the
    // permissions.
    QFile blocker(dir + "/notadir");
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    TIniFile ini(dir + "/notadir/x.ini");
    EXPECT_THROW(ini.WriteString("A", "B", "C"), std::runtime_error);
    // The failed write leaves nothing behind, so the read falls back to its default.
    EXPECT_EQ(ini.ReadString("A", "B", "d"), "d");
}

TEST(IniFile, WindowsCodePageFileIsReadAndWrittenBackInCp932)
{
    // Written on Windows: CP932 bytes, CRLF.
    const QByteArray original = "[CALLER]\r\nUNKNOWN_NAME=" + Cp932::Encode(QStringLiteral("不明な発信者")) +
                                "\r\n[SPEAK]\r\nFOOT=" + Cp932::Encode(QStringLiteral("、です")) + "\r\n";
    // Proves the bytes do not survive a UTF-8 round trip, so the reads below really depend on
    // CP932 being detected.
    ASSERT_FALSE(QString::fromUtf8(original).toUtf8() == original); // really not UTF-8
    const QString path = WriteRaw(original);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("CALLER", "UNKNOWN_NAME"), QStringLiteral("不明な発信者"));
    EXPECT_EQ(ini.ReadString("speak", "foot"), QStringLiteral("、です"));

    // The new key goes at the end of its own section, before [SPEAK], and is encoded in CP932 with
    // the file's CRLF ends.
    ini.WriteString("CALLER", "UNKNOWN_KANA", QStringLiteral("ふめいなはっしんしゃ"));
    ini.WriteString("SPEAK", "FOOT", QStringLiteral("様〜です"));
    EXPECT_EQ(ReadRaw(path), "[CALLER]\r\nUNKNOWN_NAME=" + Cp932::Encode(QStringLiteral("不明な発信者")) +
                                 "\r\nUNKNOWN_KANA=" + Cp932::Encode(QStringLiteral("ふめいなはっしんしゃ")) +
                                 "\r\n[SPEAK]\r\nFOOT=" + Cp932::Encode(QStringLiteral("様〜です")) + "\r\n");
    EXPECT_EQ(ini.ReadString("CALLER", "UNKNOWN_KANA"), QStringLiteral("ふめいなはっしんしゃ"));

    // A character CP932 lacks is refused and the file stays as it was.
    const QByteArray before = ReadRaw(path);
    // Hangul has no CP932 mapping, so the write is refused before any byte is changed.
    EXPECT_THROW(ini.WriteString("SPEAK", "FOOT", QStringLiteral("한국")), std::runtime_error);
    EXPECT_EQ(ReadRaw(path), before);

    // A UTF-8 file stays UTF-8.
    const QString utf8 = WriteRaw(QStringLiteral("[CALLER]\nUNKNOWN_NAME=不明\n").toUtf8());
    TIniFile u(utf8);
    // A file that decodes as valid UTF-8 is written back in UTF-8 with its LF ends.
    u.WriteString("CALLER", "UNKNOWN_KANA", QStringLiteral("ふめい"));
    EXPECT_EQ(ReadRaw(utf8), QStringLiteral("[CALLER]\nUNKNOWN_NAME=不明\nUNKNOWN_KANA=ふめい\n").toUtf8());
}

TEST(IniFile, BytesWithoutACharacterStayAsTheyWereWhereNothingChangesThem)
{
    const auto sj = [](const char* utf8) { return Cp932::Encode(QString::fromUtf8(utf8)); };
    const QByteArray bad = "\x86\xEF"; // an unassigned Shift-JIS pair
    const QByteArray head = "[CALLER]\r\nUNKNOWN_NAME=" + sj("不明") + "\r\n";
    // Each case places undecodable bytes either in lines the write leaves alone, which keep their
    // bytes exactly, or in the line the write replaces, which is written fresh. A last line with
    // no line end gains CRLF when a write follows it.
    const struct
    {
        const char* Why;
        QByteArray Before;
        const char* Section;
        const char* Key;
        QString Value;
        QByteArray After;
    } cases[] = {
        {"a pair in a comment", head + ";" + sj("メモ") + bad + "\r\n[HANDLE]\r\nMAIN_FORM=1\r\n", "HANDLE", "MAIN_FORM",
         "42", head + ";" + sj("メモ") + bad + "\r\n[HANDLE]\r\nMAIN_FORM=42\r\n"},
        {"a pair in another key's value", head + "FOOT=" + sj("様") + bad + "\r\n[HANDLE]\r\nMAIN_FORM=1\r\n", "HANDLE",
         "MAIN_FORM", "42", head + "FOOT=" + sj("様") + bad + "\r\n[HANDLE]\r\nMAIN_FORM=42\r\n"},
        {"a pair in the key written", head + "[HANDLE]\r\nMAIN_FORM=" + bad + "\r\nX=1\r\n", "HANDLE", "MAIN_FORM", "42",
         head + "[HANDLE]\r\nMAIN_FORM=42\r\nX=1\r\n"},
        {"a key added to a section with a pair", head + "X=" + bad + "\r\n\r\n[HANDLE]\r\n", "CALLER", "UNKNOWN_KANA",
         QStringLiteral("ふめい"), head + "X=" + bad + "\r\nUNKNOWN_KANA=" + sj("ふめい") + "\r\n\r\n[HANDLE]\r\n"},
        {"a lone lead byte at the end of the file", head + "[HANDLE]\r\nMAIN_FORM=1\r\nX=abc\x81", "HANDLE",
         "MAIN_FORM", "42", head + "[HANDLE]\r\nMAIN_FORM=42\r\nX=abc\x81\r\n"},
        {"single bytes that are no character", head + ";\xFD\xFE\xFF\x80\xA0\r\n[HANDLE]\r\nMAIN_FORM=1\r\n", "HANDLE",
         "MAIN_FORM", "42", head + ";\xFD\xFE\xFF\x80\xA0\r\n[HANDLE]\r\nMAIN_FORM=42\r\n"},
        {"lines ending differently keep their ends", head + ";" + bad + "\n[HANDLE]\r\nMAIN_FORM=1\r\n", "HANDLE",
         "MAIN_FORM", "42", head + ";" + bad + "\n[HANDLE]\r\nMAIN_FORM=42\r\n"},
        {"a UTF-8 file with one stray pair stays UTF-8",
         QStringLiteral("[CALLER]\nUNKNOWN_NAME=不明\n;").toUtf8() + bad + "\n", "CALLER", "UNKNOWN_KANA",
         QStringLiteral("ふめい"),
         QStringLiteral("[CALLER]\nUNKNOWN_NAME=不明\n;").toUtf8() + bad + QStringLiteral("\nUNKNOWN_KANA=ふめい\n").toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        const QString path = WriteRaw(c.Before);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("CALLER", "UNKNOWN_NAME"), QStringLiteral("不明"));
        // Only lines that change are re-encoded, so undecodable bytes elsewhere in the file must
        // not make the write fail.
        EXPECT_NO_THROW(ini.WriteString(c.Section, c.Key, c.Value));
        EXPECT_EQ(ReadRaw(path), c.After);
        EXPECT_EQ(ini.ReadString(c.Section, c.Key), c.Value);
    }

    // A value written back as it was read leaves its line as it was.
    const QByteArray file = head + "[SPEAK]\r\nFOOT=" + sj("、です") + bad + "\r\n";
    const QString path = WriteRaw(file);
    TIniFile ini(path);
    // The value read back holds a character that cannot be encoded, yet writing it unchanged must
    // be recognised as a no-op so the original bytes stay.
    ini.WriteString("SPEAK", "FOOT", ini.ReadString("SPEAK", "FOOT"));
    EXPECT_EQ(ReadRaw(path), file);
    // A changed value with the stand-in character is refused, not mangled.
    EXPECT_THROW(ini.WriteString("SPEAK", "FOOT", ini.ReadString("SPEAK", "FOOT") + "x"), std::runtime_error);
    // The refused write leaves every byte of the file as it was.
    EXPECT_EQ(ReadRaw(path), file);
}
