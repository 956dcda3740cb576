/*
 * Builds a one-sheet Excel 97-2003 file in memory and writes it out on Save. Each Write call first
 * range-checks the cell and records the highest row and column. It then appends a finished cell
 * record to FCells; texts become indexes into a deduplicated shared string list. Save calls
 * WorkbookStream, which puts the globals (fonts, formats, XFs, sheet entry, shared strings) before
 * the sheet records, then CompoundFile, which wraps that stream in a one-stream compound document
 * with its allocation tables. A column's format is looked up when each cell is written, so
 * SetColumn must come before that column's cells.
 */
#include "xls_writer_u.h"

#include "cp932_u.h"

#include <QSaveFile>
#include <QSysInfo>
#include <QtEndian>
#include <cstring>

namespace {
// Indexes of our cell formats: 0-14 style XFs, 15 the default cell XF.
constexpr quint16 kXfDefault = 15;
// Positions in the XF list that WorkbookStream writes: 16 is the text "@" cell format and 17 the
// date one, so both must follow the order of the XF records there.
constexpr quint16 kXfText = 16;
constexpr quint16 kXfDate = 17;
// Number-format index that the FORMAT record gives the date pattern; the date XF refers to the
// pattern by this value.
constexpr quint16 kFmtDate = 164;
// Largest body of an SST or CONTINUE record; a longer shared string table goes on in further
// CONTINUE records.
constexpr int kMaxRecord = 8224;
// Day zero of the serial numbers: a date's serial is its count of days after this one.
const qint64 kSerialEpoch = QDate(1899, 12, 30).toJulianDay();

// UTF-16LE characters.
void AppendUtf16(QByteArray& out, QStringView s)
{
    // On a little-endian host the QString's UTF-16 units are already in file order and are copied
    // as they are; otherwise each unit is swapped into the grown buffer.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    } else {
        const qsizetype at = out.size();
        out.resize(at + s.size() * 2);
        qToLittleEndian<quint16>(s.utf16(), s.size(), out.data() + at);
    }
}

// Byte builder that appends every number low byte first; Record frames a body as type, 16-bit
// length, body, so a body must fit that length.
class TBytes
{
public:
    QByteArray Data;
    void U8(quint8 v) { Data.append(char(v)); }
    void U16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        Data.append(b, 2);
    }
    void U32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        Data.append(b, 4);
    }
    void F64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        Data.append(b, 8);
    }
    void Utf16(const QString& s) { AppendUtf16(Data, s); }
    void Record(quint16 type, const QByteArray& body)
    {
        U16(type);
        U16(quint16(body.size()));
        Data.append(body);
    }
};

// True when every character fits in one byte, so the shared string table can store the string with
// one byte per character.
bool Latin1(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}


// XLUnicodeString with a 16-bit (long) or 8-bit (short) count.
QByteArray UnicodeString(const QString& s, bool longCount)
{
    // The UTF-16 flag is always set, even for Latin-1 text, so the count is in characters and the
    // data takes two bytes for each.
    TBytes b;
    if (longCount) b.U16(quint16(s.size()));
    else b.U8(quint8(s.size()));
    b.U8(1); // UTF-16
    b.Utf16(s);
    return b.Data;
}

// One XF record body: font and format are indexes into the FONT and FORMAT lists, and the other
// fields are the same for every XF this writer makes.
QByteArray Xf(quint16 font, quint16 format, bool style, quint8 used)
{
    TBytes b;
    b.U16(font);
    b.U16(format);
    b.U16(style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
    b.U8(0x20);                     // bottom aligned
    b.U8(0);
    b.U8(0);
    b.U8(used);
    b.U32(0);
    b.U32(0);
    b.U16(0x20C0);
    return b.Data;
}

// Strings per EXTSST bucket: at least 8, more as the table grows, so that
// there are at most 128 buckets and the record stays far below the limit.
quint16 ExtSstBucketSize(qsizetype count)
{
    // For 1000 strings (1000 + 127) / 128 is 8, so 8 per bucket; for 5000 it is 40, giving 125
    // buckets.
    return quint16(qBound(qsizetype(8), (count + 127) / 128, qsizetype(0xFFFF)));
}

// The shared string table, continued in CONTINUE records when it is long;
// a string's characters may go on in the next record after a new flag byte.
// Then the EXTSST record: where every bucket's first string starts.
void WriteSst(TBytes& out, const QStringList& strings, quint32 total, qint64 streamPos)
{
    // String i opens a new EXTSST bucket when i is a multiple of perBucket.
    const int perBucket = ExtSstBucketSize(strings.size());
    QList<QByteArray> records;
    QByteArray cur;
    cur.reserve(kMaxRecord);
    QList<QPair<quint32, quint16>> buckets; // stream offset, offset in record
    TBytes head;
    head.U32(total);
    head.U32(quint32(strings.size()));
    cur += head.Data;
    qint64 recordStart = streamPos; // where the current record's header starts
    // Closing a record moves recordStart past its 4-byte header and body, so recordStart + 4 +
    // cur.size() is always the stream offset of the next byte written.
    auto flush = [&] {
        recordStart += 4 + cur.size();
        records << cur;
        cur = QByteArray();
        cur.reserve(kMaxRecord);
    };
    for (int i = 0; i < strings.size(); ++i) {
        const QString& s = strings.at(i);
        const bool wide = !Latin1(s);
        const int charSize = wide ? 2 : 1;
        // A string's 3-byte header and at least its first character must share a record, so a new
        // record is started when they do not fit.
        if (kMaxRecord - cur.size() < 3 + charSize) flush();
        // The bucket entry records where the string's header begins, both in the stream and within
        // its record counting the 4-byte record header.
        if (i % perBucket == 0) buckets << qMakePair(quint32(recordStart + 4 + cur.size()), quint16(4 + cur.size()));
        char h[3];
        qToLittleEndian<quint16>(quint16(s.size()), h);
        h[2] = wide ? 1 : 0;
        cur.append(h, 3);
        int pos = 0;
        while (pos < s.size()) {
            // Whole characters that still fit: a wide character is never split, so one spare byte
            // gives a room of 0.
            int room = (kMaxRecord - int(cur.size())) / charSize;
            if (room <= 0) {
                flush();
                // The continued string's flag byte opens the new record and takes one byte of its
                // room: 8223 bytes then hold 4111 wide characters.
                cur.append(char(wide ? 1 : 0));
                room = (kMaxRecord - 1) / charSize;
            }
            const int n = qMin(room, int(s.size()) - pos);
            if (wide) {
                AppendUtf16(cur, QStringView(s).mid(pos, n));
            } else {
                const qsizetype at = cur.size();
                cur.resize(at + n);
                char* p = cur.data() + at;
                for (int k = 0; k < n; ++k) p[k] = char(s.at(pos + k).unicode());
            }
            pos += n;
        }
    }
    // The record being filled is always kept; the first record goes out as SST and each later one
    // as CONTINUE.
    records << cur;
    out.Record(0x00FC, records.first());
    for (int i = 1; i < records.size(); ++i) out.Record(0x003C, records.at(i));
    TBytes ext;
    // EXTSST holds the bucket size, then for each bucket its stream offset, its offset in the
    // record and a reserved zero.
    ext.U16(quint16(perBucket));
    for (const auto& b : buckets) {
        ext.U32(b.first);
        ext.U16(b.second);
        ext.U16(0);
    }
    out.Record(0x00FF, ext.Data);
}
} // namespace

TXlsWriter::TXlsWriter(QString path, QString sheetName) : FPath(std::move(path)), FSheetName(std::move(sheetName)) {}

// Stores the width and text flag for the COLINFO record; for columns 0-255 it also sets the XF
// that later cells of the column get, filling any skipped columns with the default XF.
void TXlsWriter::SetColumn(int col, double width, bool text)
{
    FColumns[col] = {width, text};
    if (col >= 0 && col < 256) {
        if (int(FCellXf.size()) <= col) FCellXf.resize(size_t(col) + 1, kXfDefault);
        FCellXf[size_t(col)] = text ? kXfText : kXfDefault;
    }
}

// Columns never set up, or outside the table, use the default cell XF.
quint16 TXlsWriter::CellXf(int col) const
{
    return col >= 0 && col < int(FCellXf.size()) ? FCellXf[size_t(col)] : kXfDefault;
}

// Every write passes through here first: a cell past row MaxRow() or column 255 throws before
// anything is appended, and the largest row and column seen feed the DIMENSIONS record.
void TXlsWriter::Cell(int row, int col)
{
    if (row > MaxRow() || col > 255) throw EExportError(QStringLiteral("ワークシートの範囲を超えるセルです。"));
    FMaxRow = qMax(FMaxRow, row);
    FMaxCol = qMax(FMaxCol, col);
}

namespace {
// A cell record: type, length, row, column, format, then the value.
template <size_t N>
void AppendCell(QByteArray& out, quint16 type, int row, int col, quint16 xf, const unsigned char (&value)[N])
{
    // The record header plus row, column and XF take 10 bytes, so a LABELSST record is 14 bytes
    // with a length field of 10, and a NUMBER record 18 with 14.
    unsigned char r[10 + N];
    qToLittleEndian<quint16>(type, r);
    qToLittleEndian<quint16>(quint16(6 + N), r + 2);
    qToLittleEndian<quint16>(quint16(row), r + 4);
    qToLittleEndian<quint16>(quint16(col), r + 6);
    qToLittleEndian<quint16>(xf, r + 8);
    std::memcpy(r + 10, value, N);
    out.append(reinterpret_cast<const char*>(r), qsizetype(sizeof r));
}
} // namespace

quint32 TXlsWriter::SstIndex(const QString& text)
{
    // Excel keeps at most 32767 characters in a cell.
    const QString s = text.size() > 32767 ? text.left(32767) : text;
    // Truncation happens before the lookup, so texts that differ only past 32767 characters share
    // one entry.
    const auto it = FSstIndex.constFind(s);
    if (it != FSstIndex.constEnd()) return it.value();
    // A new text's index is its position in FSst, so equal texts share one entry and the list
    // order is the table order.
    const quint32 index = quint32(FSst.size());
    FSstIndex.insert(s, index);
    FSst << s;
    return index;
}

void TXlsWriter::LabelSst(int row, int col, quint32 index)
{
    // FSstTotal counts every cell that refers to the table, repeats included, while FSst holds
    // each text once; both go in the SST header.
    ++FSstTotal;
    unsigned char v[4];
    qToLittleEndian<quint32>(index, v);
    AppendCell(FCells, 0x00FD, row, col, CellXf(col), v); // LABELSST
}

void TXlsWriter::WriteText(int row, int col, const QString& text)
{
    Cell(row, col);
    LabelSst(row, col, SstIndex(text));
}

void TXlsWriter::WriteCp932Text(int row, int col, const QByteArray& bytes)
{
    Cell(row, col);
    // The same stored text is decoded once.
    auto it = FRawIndex.constFind(bytes);
    // On a miss the bytes are decoded and looked up in the text table; the key is built as a copy
    // of the raw bytes so it holds its own data.
    if (it == FRawIndex.constEnd())
        it = FRawIndex.insert(QByteArray(bytes.constData(), bytes.size()), SstIndex(Cp932::Decode(bytes)));
    LabelSst(row, col, it.value());
}

void TXlsWriter::WriteNumber(int row, int col, double value)
{
    Cell(row, col);
    unsigned char v[8];
    qToLittleEndian<double>(value, v);
    AppendCell(FCells, 0x0203, row, col, CellXf(col), v); // NUMBER
}

void TXlsWriter::WriteDateTime(int row, int col, const QDate& date, const QTime& time)
{
    Cell(row, col);
    // Days since 1899-12-30, the time as the fraction.
    const double serial =
        double(date.toJulianDay() - kSerialEpoch) + double(time.msecsSinceStartOfDay()) / 86400000.0;
    // A date 2 days after the epoch at 06:00 gives 2 + 21600000 / 86400000 = 2.25.
    unsigned char v[8];
    qToLittleEndian<double>(serial, v);
    // Date-times ignore the column's format and always use the date XF.
    AppendCell(FCells, 0x0203, row, col, kXfDate, v);
}

QByteArray TXlsWriter::WorkbookStream() const
{
    // BOF opens each substream: kind tells the globals from the worksheet, and the other fields
    // are the same for both.
    auto bof = [](TBytes& out, quint16 kind) {
        TBytes b;
        b.U16(0x0600);
        b.U16(kind);
        b.U16(0x0DBB);
        b.U16(0x07CC);
        b.U32(0);
        b.U32(0x06);
        out.Record(0x0809, b.Data);
    };
    TBytes g;
    bof(g, 0x0005);
    {
        TBytes b;
        b.U16(1200); // texts are UTF-16
        g.Record(0x0042, b.Data);
    }
    {
        TBytes b;
        b.U16(0);
        b.U16(0);
        b.U16(0x3000);
        b.U16(0x2000);
        b.U16(0x0038);
        b.U16(0);
        b.U16(0);
        b.U16(1);
        b.U16(600);
        g.Record(0x003D, b.Data); // WINDOW1
    }
    {
        TBytes b;
        b.U16(0);
        g.Record(0x0022, b.Data); // DATEMODE: 1900 system
    }
    // Fonts 0-3 and 5 (index 4 does not exist in BIFF).
    for (int i = 0; i < 5; ++i) {
        TBytes b;
        b.U16(220);
        b.U16(0);
        b.U16(0x7FFF);
        b.U16(400);
        b.U16(0);
        b.U8(0);
        b.U8(0);
        b.U8(0x80); // Shift-JIS character set
        b.U8(0);
        // All five FONT records are identical, and every XF refers to font 0.
        const QString name = QStringLiteral("ＭＳ Ｐゴシック");
        b.Data += UnicodeString(name, false);
        g.Record(0x0031, b.Data);
    }
    {
        TBytes b;
        b.U16(kFmtDate);
        b.Data += UnicodeString(QStringLiteral("yyyy/mm/dd hh:mm:ss"), true);
        g.Record(0x041E, b.Data); // FORMAT
    }
    // Fifteen style XFs first (indexes 0-14), then cell XFs 15, 16 and 17, matching kXfDefault,
    // kXfText and kXfDate; inserting a record here would shift those indexes.
    for (int i = 0; i < 15; ++i) g.Record(0x00E0, Xf(0, 0, true, i == 0 ? 0x00 : 0xF4));
    g.Record(0x00E0, Xf(0, 0, false, 0x00));
    g.Record(0x00E0, Xf(0, 49, false, 0x04)); // "@"
    g.Record(0x00E0, Xf(0, kFmtDate, false, 0x04));
    {
        TBytes b;
        b.U16(0x8000);
        b.U8(0);
        b.U8(0xFF);
        g.Record(0x0293, b.Data); // STYLE "Normal"
    }
    // BOUNDSHEET: its sheet offset is patched once the globals are complete.
    const qsizetype boundSheetPos = g.Data.size();
    {
        TBytes b;
        // Placeholder for the sheet's stream offset; it sits 4 bytes into the record because the
        // record header comes first, which is where the later patch writes.
        b.U32(0);
        b.U8(0);
        b.U8(0);
        b.Data += UnicodeString(FSheetName, false);
        g.Record(0x0085, b.Data);
    }
    // Passing the current size makes the EXTSST offsets absolute positions in the stream.
    WriteSst(g, FSst, FSstTotal, g.Data.size());
    g.Record(0x000A, {});
    // The globals end with EOF here and the sheet's BOF is the very next byte, so the size of the
    // globals is the sheet offset.
    qToLittleEndian(quint32(g.Data.size()), g.Data.data() + boundSheetPos + 4);

    TBytes s;
    bof(s, 0x0010);
    {
        TBytes b;
        b.U32(0);
        // The last row and column are exclusive bounds: with no cells FMaxRow and FMaxCol are -1
        // and the sheet is 0 by 0, while cells up to row 9, column 3 give 10 and 4.
        b.U32(quint32(FMaxRow + 1));
        b.U16(0);
        b.U16(quint16(FMaxCol + 1));
        b.U16(0);
        s.Record(0x0200, b.Data); // DIMENSIONS
    }
    for (const auto& [col, c] : FColumns) {
        TBytes b;
        b.U16(quint16(col));
        b.U16(quint16(col));
        // Width is in 1/256 of a character, clamped to 0-255 characters: 12.5 becomes 3200.
        // FColumns is a map, so COLINFO records go out in ascending column order.
        b.U16(quint16(qBound(0.0, c.Width, 255.0) * 256));
        b.U16(c.Text ? kXfText : kXfDefault);
        b.U16(0);
        b.U16(0);
        s.Record(0x007D, b.Data); // COLINFO
    }
    // Cell records are copied in the order they were written; callers give rows in ascending
    // order.
    s.Data += FCells;
    {
        TBytes b;
        b.U16(0x06B6);
        b.U16(0);
        b.U16(0);
        b.U32(0x40);
        b.U16(0);
        b.U16(0);
        b.U32(0);
        s.Record(0x023E, b.Data); // WINDOW2
    }
    s.Record(0x000A, {});
    QByteArray stream = g.Data + s.Data;
    // Streams under 4096 bytes would belong in the mini stream; padding keeps
    // the container simple.
    if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
    return stream;
}

// Lays out the file as one 512-byte header, the stream's data sectors, one directory sector, the
// FAT sectors and any DIFAT sectors, in that order; sector n starts at byte (n + 1) * 512.
QByteArray TXlsWriter::CompoundFile(const QByteArray& workbook)
{
    constexpr quint32 kSector = 512;
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
    const quint32 dataSectors = quint32((workbook.size() + kSector - 1) / kSector);
    // Sectors: data, one directory sector, FAT sectors, DIFAT sectors.
    quint32 fat = 1, difat = 0;
    // Adding FAT or DIFAT sectors adds sectors the FAT must also map, so the counts are recomputed
    // until they stop changing. Each FAT sector maps 128 sectors, the header lists 109 FAT sectors
    // and each DIFAT sector 127 more: a 4096-byte stream gives 8 data sectors, 10 in total, and
    // one FAT sector.
    for (;;) {
        const quint32 total = dataSectors + 1 + fat + difat;
        const quint32 needFat = (total + 127) / 128;
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat) break;
        fat = needFat;
        difat = needDifat;
    }
    const quint32 dirSector = dataSectors;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fat;

    // The table is padded to whole FAT sectors; entries past the last used sector stay free.
    std::vector<quint32> table(size_t(fat) * 128, kFree);
    // The stream is one contiguous chain: sector i points to i + 1, and the last one ends it.
    for (quint32 i = 0; i < dataSectors; ++i) table[i] = i + 1 < dataSectors ? i + 1 : kEnd;
    table[dirSector] = kEnd;
    for (quint32 i = 0; i < fat; ++i) table[firstFat + i] = kFatSect;
    for (quint32 i = 0; i < difat; ++i) table[firstDifat + i] = kDifSect;

    // The header's 76 bytes of signature, versions, sizes and table positions plus the 109 FAT
    // sector numbers of 4 bytes each fill exactly one 512-byte sector.
    TBytes h;
    const unsigned char sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    h.Data.append(reinterpret_cast<const char*>(sig), 8);
    h.Data.append(QByteArray(16, '\0'));
    h.U16(0x003E);
    h.U16(0x0003);
    h.U16(0xFFFE);
    h.U16(9);
    h.U16(6);
    h.Data.append(QByteArray(6, '\0'));
    h.U32(0);
    h.U32(fat);
    h.U32(dirSector);
    h.U32(0);
    // Streams shorter than this cutoff would need the mini stream, which is why WorkbookStream
    // pads every stream to at least this size.
    h.U32(4096);
    h.U32(kEnd);
    h.U32(0);
    h.U32(difat ? firstDifat : kEnd);
    h.U32(difat);
    for (quint32 i = 0; i < 109; ++i) h.U32(i < fat ? firstFat + i : kFree);

    QByteArray out = h.Data;
    out.reserve(qsizetype(firstDifat + difat + 1) * kSector);
    out += workbook;
    // The last data sector is zero-filled so the directory starts on a sector boundary.
    out.append(QByteArray(qsizetype(dataSectors) * kSector - workbook.size(), '\0'));

    // A 128-byte directory entry: a UTF-16 name in 64 bytes and its length in bytes with the
    // terminating zero ("Workbook" gives 18), then type, siblings, child, start sector and size.
    auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        TBytes e;
        QByteArray n(64, '\0');
        for (int i = 0; i < name.size(); ++i) qToLittleEndian(quint16(name.at(i).unicode()), n.data() + 2 * i);
        e.Data += n;
        e.U16(name.isEmpty() ? 0 : quint16(2 * (name.size() + 1)));
        e.U8(type);
        e.U8(1);
        e.U32(0xFFFFFFFF);
        e.U32(0xFFFFFFFF);
        e.U32(child);
        e.Data.append(QByteArray(16 + 4 + 16, '\0'));
        e.U32(start);
        e.U32(size);
        e.U32(0);
        return e.Data;
    };
    // Four entries fill the directory sector: the root, whose child is entry 1, the Workbook
    // stream starting at sector 0, and two empty ones.
    out += entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    out += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, quint32(workbook.size()));
    out += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    out += entry(QString(), 0, 0xFFFFFFFF, 0, 0);

    TBytes f;
    for (quint32 v : table) f.U32(v);
    out += f.Data;
    // DIFAT sector d lists FAT sectors from 109 + d * 127 onward and ends with the next DIFAT
    // sector's number or the end mark.
    for (quint32 d = 0; d < difat; ++d) {
        TBytes b;
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 k = 109 + d * 127 + i;
            b.U32(k < fat ? firstFat + k : kFree);
        }
        b.U32(d + 1 < difat ? firstDifat + d + 1 : kEnd);
        out += b.Data;
    }
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves no partial file; the message carries the path and the system error.
void TXlsWriter::Save()
{
    const QByteArray file = CompoundFile(WorkbookStream());
    QSaveFile f(FPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size() || !f.commit())
        throw EExportError(QStringLiteral("ファイルを書き込めませんでした。\r\n") + FPath + QStringLiteral("\r\n") +
                           f.errorString());
}
