/*
 * Writes query results to a CSV, XLS or XLSX file. Run opens a TCsvFile or a TSheetWriter and
 * writes the header, then counts the rows: a CSV export counts on a side connection from the
 * writer thread, while a spreadsheet counts first on the main connection. The window's thread
 * reads packed row batches and passes them through a TRowQueue to a writer thread, which unpacks,
 * checks and formats each row. The file is saved only after that thread has been joined without an
 * error. The Export and OutTels methods each fill a TExportJob with the header, SQL, memo column
 * and column widths, then call Run.
 */
#include "data_export_u.h"

#include "clock_u.h"
#include "cp932_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"
#include "msg_u.h"
#include "xls_writer_u.h"
#include "xlsx_writer_u.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QString Ext(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

QString Stamp(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString JpDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy年MM月dd日"));
}

// Whole values print without a fraction, e.g. 3.0 gives "3", and other values print with up to 15
// significant digits.
QString NumberText(double v)
{
    if (v == double(qint64(v))) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// Falls back to the 1-based column number when the header line has fewer names than the row has
// cells.
QString ColumnName(const QStringList& columns, int i)
{
    return i < columns.size() ? columns.at(i) : QString::number(i + 1);
}

// A stored value that is not Shift-JIS text would be changed without a word.
void CheckStored(const TCellRow& row, qint64 rowNo, const QStringList& columns)
{
    for (int i = 0; i < int(row.size()); ++i)
        if (row[size_t(i)].Broken)
            throw EExportError(QStringLiteral("%1件目のデータ（ファイルの%2行目）の「%3」に、Shift-JIS(CP932)の文字に"
                                              "ならないデータがあります。ファイルは作成されていません。")
                                   .arg(rowNo)
                                   .arg(rowNo + 1)
                                   .arg(ColumnName(columns, i)));
}

// Digits of v, at least width of them (zero-padded), at p; returns the end.
char* Digits(char* p, quint64 v, int width = 1)
{
    // Digits are collected lowest first in buf, padded with '0' up to width, and then copied out
    // in reverse. For example, v=7 with width 2 gives "07".
    char buf[24];
    int n = 0;
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width) buf[n++] = '0';
    while (n) *p++ = buf[--n];
    return p;
}

// A comma-separated file, written to a temporary file beside the path in
// large pieces as the rows come (by the writer thread) and put at the path
// only by Save; a failed write leaves nothing at the path.
class TCsvFile
{
public:
    // Reserving kPiece plus slack lets a whole piece build up, usually without reallocating,
    // before Flush writes it out.
    explicit TCsvFile(const QString& path) : FFile(path) { FOut.reserve(kPiece + 64 * 1024); }
    // The header stays in the buffer, so it is written by the first flush together with the first
    // rows.
    void Header(const QString& line) { FOut += (Cp932::Encode(line) + "\r\n").toStdString(); }
    // Texts go out as the stored Shift-JIS bytes: quotes, line breaks and
    // the leading characters checked here are never part of a double-byte
    // character, so nothing needs decoding.
    void Row(const TCellRow& row, int memoCol, bool delCrlf, bool guard)
    {
        // Every field is quoted, so a null cell or an invalid date comes out as "".
        for (int i = 0; i < int(row.size()); ++i) {
            if (i) FOut += ',';
            FOut += '"';
            const TCell& c = row[size_t(i)];
            switch (c.Kind) {
            case TCell::TKind::Null: break;
            case TCell::TKind::Number: AppendNumber(c.Number); break;
            case TCell::TKind::DateTime:
                if (c.Date.isValid()) AppendStamp(c.Date, c.Time);
                break;
            case TCell::TKind::Text: AppendText(c.Raw, i == memoCol && delCrlf, guard); break;
            }
            FOut += '"';
        }
        FOut += "\r\n";
        // Writing in pieces of kPiece (4 MiB) keeps memory bounded for any number of rows.
        if (FOut.size() >= kPiece) Flush();
    }
    void Save()
    {
        // Flush opens the file even when there are no rows, so a file with only the header is
        // still produced. commit then puts the temporary file at the path.
        Flush();
        if (!FFile.commit()) Fail();
    }

private:
    static constexpr size_t kPiece = 4 << 20;

    void Flush()
    {
        // The temporary file is opened on the first flush. Any failure, including a short write,
        // throws through Fail.
        if (!FFile.isOpen() && !FFile.open(QIODevice::WriteOnly)) Fail();
        if (FFile.write(FOut.data(), qint64(FOut.size())) != qint64(FOut.size())) Fail();
        FOut.clear();
    }
    [[noreturn]] void Fail()
    {
        throw EExportError(QStringLiteral("ファイルを書き込めませんでした。\r\n") + FFile.fileName() + kCrLf +
                           FFile.errorString());
    }

    void AppendNumber(double v)
    {
        if (v == double(qint64(v))) {
            char buf[24];
            char* p = buf;
            if (v < 0) *p++ = '-';
            // For negative values, 0 - quint64(qint64(v)) gives the magnitude without overflowing
            // even for the lowest qint64, so -42 is written as '-' followed by "42".
            p = Digits(p, v < 0 ? 0 - quint64(qint64(v)) : quint64(qint64(v)));
            FOut.append(buf, size_t(p - buf));
        } else {
            FOut += NumberText(v).toStdString();
        }
    }
    // yyyy/mm/dd hh:nn:ss
    void AppendStamp(const QDate& d, const QTime& t)
    {
        int y = 0, m = 0, day = 0;
        d.getDate(&y, &m, &day);
        char buf[32];
        char* p = buf;
        if (y < 0) *p++ = '-';
        // The year is padded to four digits (987 gives "0987"), and a negative year gets a leading
        // '-'.
        p = Digits(p, quint64(qAbs(y)), 4);
        *p++ = '/';
        p = Digits(p, quint64(m), 2);
        *p++ = '/';
        p = Digits(p, quint64(day), 2);
        *p++ = ' ';
        p = Digits(p, quint64(t.hour()), 2);
        *p++ = ':';
        p = Digits(p, quint64(t.minute()), 2);
        *p++ = ':';
        p = Digits(p, quint64(t.second()), 2);
        FOut.append(buf, size_t(p - buf));
    }
    void AppendText(const QByteArray& raw, bool dropLineBreaks, bool guard)
    {
        const char* b = raw.constData();
        const char* e = b + raw.size();
        // The first character that stays decides the formula guard.
        const char* first = b;
        if (dropLineBreaks)
            while (first < e && (*first == '\n' || *first == '\r')) ++first;
        // The check reuses CsvSafe on the text without line breaks. Latin-1 maps each byte to one
        // character, so a longer result means CsvSafe added an apostrophe, and the same apostrophe
        // is written before the field.
        if (guard && first < e && (*first == '=' || *first == '@' || *first == '+' || *first == '-')) {
            QByteArray text(first, e - first);
            if (dropLineBreaks) {
                text.replace('\n', QByteArray());
                text.replace('\r', QByteArray());
            }
            if (TDataExport::CsvSafe(QString::fromLatin1(text)).size() != text.size()) FOut += '\'';
        }
        // Each quote byte is doubled, as CSV quoting needs (a"b becomes a""b). Line breaks are
        // dropped only when asked.
        for (const char* p = b; p < e; ++p) {
            const char ch = *p;
            if (ch == '"') FOut += '"';
            else if (dropLineBreaks && (ch == '\n' || ch == '\r')) continue;
            FOut += ch;
        }
    }

    QSaveFile FFile;
    std::string FOut;
};

// The cell column equals the cell's index. Null cells and invalid dates leave the sheet cell
// empty.
void WriteSheetRow(TSheetWriter& w, int row, const TCellRow& cells)
{
    for (int i = 0; i < int(cells.size()); ++i) {
        const TCell& c = cells[size_t(i)];
        switch (c.Kind) {
        case TCell::TKind::Null: break;
        case TCell::TKind::Text: w.WriteCp932Text(row, i, c.Raw); break;
        case TCell::TKind::Number: w.WriteNumber(row, i, c.Number); break;
        case TCell::TKind::DateTime:
            if (c.Date.isValid()) w.WriteDateTime(row, i, c.Date, c.Time);
            break;
        }
    }
}
} // namespace

// ---------------------------------------------------------------- sheets

bool TSheetWriter::IsSheetPath(const QString& path)
{
    // Ext lowercases the suffix, so "OUT.XLSX" also counts as a sheet path.
    const QString ext = Ext(path);
    return ext == QLatin1String("xls") || ext == QLatin1String("xlsx");
}

void TSheetWriter::WriteCp932Text(int row, int col, const QByteArray& bytes)
{
    WriteText(row, col, Cp932::Decode(bytes));
}

std::unique_ptr<TSheetWriter> TSheetWriter::ForPath(const QString& path)
{
    // Any extension other than xlsx gets the xls writer; callers first decide with IsSheetPath.
    if (Ext(path) == QLatin1String("xlsx")) return std::make_unique<TXlsxWriter>(path);
    return std::make_unique<TXlsWriter>(path);
}

// ---------------------------------------------------------------- export

TDataExport::TDataExport(TdmCmn& dm, QWidget* parent) : FSql(dm), FParent(parent) {}

// Returns the text of the first problem found, or an empty string when the path can be used.
QString TDataExport::PathProblem(const QString& path)
{
    if (path.isEmpty()) return QStringLiteral("出力先を入力してください。");
    // The directory part: everything before the last separator.
    const qsizetype sep = qMax(path.lastIndexOf(u'/'), qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u':')));
    const QString dir = sep < 0 ? QString() : path.left(sep);
    // A path with no separator at all is rejected. An empty directory part, as in "/out.csv", is
    // checked as the root.
    if (sep < 0 || !QFileInfo(dir.isEmpty() ? QStringLiteral("/") : dir).isDir())
        return QStringLiteral("出力先ディレクトリが見つかりません。");
    const QString name = path.mid(sep + 1);
    if (name.isEmpty()) return QStringLiteral("ファイル名を入力してください。");
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name such as "out" or "out." has no usable extension.
    if (dot < 0 || dot == name.size() - 1) return QStringLiteral("拡張子を入力してください。");
    return QString();
}

bool TDataExport::IsCsvPath(const QString& path)
{
    return Ext(path) == QLatin1String("csv");
}

// Values starting with =, @, + or - get a leading apostrophe unless they match plain. For example,
// "-12.5" and "+81 3-1234" stay as they are, while "=SUM(A1)" and a lone "-" become "'=SUM(A1)"
// and "'-".
QString TDataExport::CsvSafe(const QString& value)
{
    if (value.isEmpty()) return value;
    const QChar first = value.at(0);
    if (first != u'=' && first != u'@' && first != u'+' && first != u'-') return value;
    // A number, or a phone number made of digits, hyphens, parentheses,
    // blanks and one leading plus, is left as it is.
    static const QRegularExpression plain(
        QStringLiteral("^(?:[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?|\\+?[0-9()\\- ]*[0-9][0-9()\\- ]*)$"));
    if (plain.match(value).hasMatch()) return value;
    return u'\'' + value;
}

// An existing file is deleted once the user confirms. The method returns false on cancel or when
// the delete fails, and Run then exports nothing.
bool TDataExport::ConfirmOverwrite(const QString& path)
{
    if (!QFileInfo::exists(path)) return true;
    if (Msg::Show(TMsgKind::Confirmation, QStringLiteral("同名のファイルが存在します。削除してよろしいですか？"),
                  mbOK | mbCancel, FParent) != mbOK)
        return false;
    if (!QFile::remove(path)) {
        Msg::Error(QStringLiteral("同名のファイルを削除できませんでした。パソコンを再起動してみてください。"), FParent);
        return false;
    }
    return true;
}

namespace {
// Packed rows on their way from the reading thread (the window's, which owns
// the connection) to the writing thread, in the order they were read.
struct TBatch
{
    // The types are shared per statement, so the writer can tell by comparing pointers when a new
    // statement's column layout begins.
    std::shared_ptr<const std::vector<TFbColumnType>> Types;
    QByteArray Data;
    int Rows = 0;
};

class TRowQueue
{
public:
    // Push never waits itself. FBytes is counted here so the reader can hold back through Bytes
    // and WaitWriter.
    void Push(TBatch&& b)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FBytes += b.Data.size();
            FBatches.push_back(std::move(b));
        }
        FChanged.notify_all();
    }
    // Waits for the next batch; false once the queue is closed and empty,
    // or stopped.
    bool Pop(TBatch& b)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return FStopped || FClosed || !FBatches.empty(); });
        // A stop wins over batches still queued. After Close alone, the remaining batches are
        // still handed out until the queue is empty.
        if (FStopped || FBatches.empty()) return false;
        b = std::move(FBatches.front());
        FBatches.pop_front();
        FBytes -= b.Data.size();
        // This wakes a reader waiting in WaitWriter for the queue to fall under its limit.
        FChanged.notify_all();
        return true;
    }
    // No more batches will come.
    void Close() { Raise(FClosed); }
    // The writer stops at once (a failure on either side).
    void Stop() { Raise(FStopped); }
    void WriterEnded() { Raise(FWriterEnded); }
    // Waits up to ms for the writer to end, or for the queue to shrink
    // under maxBytes; true when the writer has ended.
    bool WaitWriter(int ms, qsizetype maxBytes = -1)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait_for(lock, std::chrono::milliseconds(ms),
                          [&] { return FWriterEnded || (maxBytes >= 0 && FBytes <= maxBytes); });
        return FWriterEnded;
    }
    qsizetype Bytes()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FBytes;
    }

private:
    void Raise(bool& flag)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            flag = true;
        }
        FChanged.notify_all();
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TBatch> FBatches;
    qsizetype FBytes = 0;
    bool FClosed = false;
    bool FStopped = false;
    bool FWriterEnded = false;
};

// Packed rows waiting for the writer: past this the reader waits for it.
constexpr qsizetype kMaxQueued = 64 << 20;
} // namespace

// The window's thread reads the rows through the connection and hands them
// over packed; a writer thread unpacks, checks and formats them, so reading
// and formatting overlap. A text export's row count runs meanwhile on a
// connection of its own. The file itself is written at the end, here.
bool TDataExport::Run(const QString& path, const TExportJob& job)
{
    if (job.AskOverwrite && !ConfirmOverwrite(path)) return false;
    const QStringList columns = job.HeaderLine.split(u',');
    const bool sheet = TSheetWriter::IsSheetPath(path);
    // Only a .csv extension turns on the formula guard; other text extensions are written
    // unguarded.
    const bool guard = CsvFormulaGuard && IsCsvPath(path);
    std::unique_ptr<TSheetWriter> writer;
    std::unique_ptr<TCsvFile> csv;
    if (sheet) {
        writer = TSheetWriter::ForPath(path);
        for (int i = 0; i < columns.size(); ++i) {
            const double width = i < job.Widths.size() ? job.Widths.at(i) : 0;
            // A column with no width given and no text flag keeps the writer's default.
            if (width > 0 || job.TextColumns.contains(i)) writer->SetColumn(i, width, job.TextColumns.contains(i));
        }
        // The title goes in row 0 and the column names in row 2; data starts at row 3.
        writer->WriteText(0, 0, job.SheetTitle);
        for (int i = 0; i < columns.size(); ++i) writer->WriteText(2, i, columns.at(i));
    } else {
        csv = std::make_unique<TCsvFile>(path);
        csv->Header(job.HeaderLine);
    }

    Log::Detail(QStringLiteral("dmCmn.sqlWork2.SQL.Text=") + job.CountSql);
    // A spreadsheet has a last row: its count must be known before reading.
    std::unique_ptr<TFbDatabase> side = sheet ? nullptr : FSql.SideConnection();
    std::atomic<bool> countReady{false};
    qint64 count = 0;
    bool maximumShown = false;
    // Only the window's thread calls this lambda, and it reports the count at most once, after the
    // writer thread or the code here has set countReady. count is stored before countReady, so it
    // is complete when read.
    auto showMaximum = [&] {
        if (maximumShown || !countReady) return;
        maximumShown = true;
        if (OnMaximum) OnMaximum(count);
    };
    if (!side) {
        count = FSql.Counts(job.CountSql).value(0);
        countReady = true;
        showMaximum();
        // Data fills rows 3 to MaxRow, that is MaxRow - 2 rows. With MaxRow 65535, up to 65533
        // rows fit.
        if (sheet && count > writer->MaxRow() - 2) {
            // Rows 4 to the sheet's last row hold the data.
            Msg::Warn(writer->MaxRow() == 65535
                          ? QStringLiteral("最大行数(65536行)に収まりません。ＣＳＶファイルとして出力してください。\r\n"
                                           "(出力先ファイルの拡張子を.xlsから.csvに変更してください。)")
                          : QStringLiteral("最大行数(%1行)に収まりません。ＣＳＶファイルとして出力してください。")
                                .arg(writer->MaxRow() + 1),
                      FParent);
            return false;
        }
    }

    TRowQueue queue;
    std::atomic<qint64> written{0};
    std::exception_ptr writerError;
    std::atomic<bool> writerFailed{false};
    std::thread writerThread([&] {
        try {
            if (side) {
                // The writer thread counts first, while the window's thread already reads and
                // queues batches.
                count = TReportSql::Counts(*side, job.CountSql).value(0);
                countReady = true;
                side->Close();
            }
            std::shared_ptr<const std::vector<TFbColumnType>> types;
            std::unique_ptr<TFbPackedRow> packed;
            TCellRow cells;
            TBatch b;
            qint64 done = 0;
            int row = 3;
            while (queue.Pop(b)) {
                // A new packed-row reader is made whenever a batch comes from a statement with a
                // different column layout.
                if (b.Types != types) {
                    types = b.Types;
                    packed = std::make_unique<TFbPackedRow>(*types);
                }
                const char* p = b.Data.constData();
                for (int i = 0; i < b.Rows; ++i) {
                    p = packed->Read(p);
                    TReportSql::Cells(*packed, cells, true);
                    ++done;
                    // done counts rows across all of DataSql, so messages and progress number the
                    // rows of the whole file.
                    CheckStored(cells, done, columns);
                    if (sheet) {
                        if (row > writer->MaxRow())
                            throw EExportError(QStringLiteral("ワークシートの最大行数を超えました。"));
                        // This check also guards a text-free count that turned out smaller than
                        // the rows actually read.
                        WriteSheetRow(*writer, row++, cells);
                    } else {
                        csv->Row(cells, job.MemoColumn, job.DelCrlf, guard);
                    }
                }
                // Progress is published once per batch, not per row.
                written = done;
            }
        } catch (...) {
            // The error is kept for the window's thread to rethrow, and the queue is stopped so
            // that the reader's next check ends the reading.
            writerError = std::current_exception();
            writerFailed = true;
            queue.Stop();
        }
        // This is signalled on both success and failure, so WaitWriter on the window's thread
        // always ends.
        queue.WriterEnded();
    });
    // Whatever happens here, the writer is stopped and joined before the
    // objects it uses go away.
    struct TJoin
    {
        TRowQueue& Queue;
        std::thread& Thread;
        // This covers exceptions from ReadPacked or the callbacks. After the normal join below,
        // joinable() is false and the destructor only stops the queue.
        ~TJoin()
        {
            Queue.Stop();
            if (Thread.joinable()) Thread.join();
        }
    } join{queue, writerThread};

    auto progress = [&] {
        showMaximum();
        if (maximumShown && OnProgress) OnProgress(written);
    };
    for (const QString& sql : job.DataSql) {
        Log::Detail(job.DataLogPrefix + sql);
        std::shared_ptr<const std::vector<TFbColumnType>> types;
        FSql.ReadPacked(
            sql, [&](std::vector<TFbColumnType> t) { types = std::make_shared<const std::vector<TFbColumnType>>(std::move(t)); },
            [&](QByteArray& batch, int rows) {
                queue.Push(TBatch{types, std::move(batch), rows});
                // A writer far behind: let it catch up, the window alive.
                while (queue.Bytes() > kMaxQueued && !queue.WaitWriter(20, kMaxQueued)) progress();
                // Returning false ends this statement's reading, and the break below skips the
                // remaining statements.
                if (writerFailed) return false;
                progress();
                return true;
            });
        if (writerFailed) break;
    }
    queue.Close();
    while (!queue.WaitWriter(20)) progress();
    writerThread.join();
    // The writer's error is rethrown before any Save, so a failed export never puts a file at the
    // path.
    if (writerError) std::rethrow_exception(writerError);
    showMaximum();
    if (OnProgress) OnProgress(written);
    if (sheet) writer->Save();
    else csv->Save();
    return true;
}

bool TDataExport::ExportLog(const QString& path, const QDate& from, const QDate& to, bool delCrlf)
{
    TExportJob s;
    s.HeaderLine = QStringLiteral("発着信日時,電話番号,発着信区分,ポート,顧客名,通話終了日時,メモ");
    s.CountSql = TReportSql::LogCountSql(from, to);
    s.DataSql = {TReportSql::LogDataSql(from, to)};
    // Index 6 is the last of the seven header columns, the memo, whose line breaks may be dropped.
    s.MemoColumn = 6;
    s.DelCrlf = delCrlf;
    s.SheetTitle = QStringLiteral("発着信履歴データ（") + JpDate(from) + QStringLiteral("～") + JpDate(to) +
                   QStringLiteral("）   作成日時：") + Stamp(Clock::Now());
    // Widths of 0 keep the sheet's default width.
    s.TextColumns = {1};
    s.Widths = {16, 14, 0, 0, 20, 0, 30};
    return Run(path, s);
}

bool TDataExport::ExportAccept(const QString& path, const QDate& from, const QDate& to, bool delCrlf)
{
    TExportJob s;
    s.HeaderLine = QStringLiteral("顧客名,代表番号,着信番号,日時,区分,結果,対応者,件名,内容");
    s.CountSql = TReportSql::AcceptCountSql(from, to);
    s.DataSql = {TReportSql::AcceptDataSql(from, to)};
    s.MemoColumn = 8;
    s.DelCrlf = delCrlf;
    s.SheetTitle = QStringLiteral("対応履歴データ（") + JpDate(from) + QStringLiteral("～") + JpDate(to) +
                   QStringLiteral("）   作成日時：") + Stamp(Clock::Now());
    s.TextColumns = {1, 2};
    s.Widths = {15, 14, 14, 16, 17, 17, 17, 23, 50};
    return Run(path, s);
}

bool TDataExport::ExportCust(const QString& path, bool delCrlf)
{
    TExportJob s;
    const QList<TOptionColumn> options = FSql.OptionColumns();
    s.HeaderLine = QStringLiteral("顧客名,顧客カナ,生年月日,性別,代表番号,FAX番号,郵便番号,住所,地図URL,電子メール,ＨＰ,担当,備考");
    for (const TOptionColumn& o : options) s.HeaderLine += u',' + o.Title;
    s.CountSql = TReportSql::CustCountSql();
    // The block statements need the highest customer number first.
    Log::Detail(QStringLiteral("dmCmn.sqlWork2.SQL.Text=") + s.CountSql);
    // The second value of the count query is passed to CustDataSql, which returns a list of
    // statements read one after another.
    const QList<qint64> counts = FSql.Counts(s.CountSql);
    s.DataSql = TReportSql::CustDataSql(options, int(counts.value(1)));
    s.DataLogPrefix = QStringLiteral("dmCmn.sqlWork2.SQL.Text2=");
    s.MemoColumn = 12;
    s.DelCrlf = delCrlf;
    s.AskOverwrite = true;
    s.SheetTitle = QStringLiteral("顧客リスト  作成日時：") + Stamp(Clock::Now());
    s.TextColumns = {4, 5};
    s.Widths = {15, 15, 11, 6, 14, 14, 9, 25, 14, 14, 14, 12, 80};
    return Run(path, s);
}

bool TDataExport::OutTels(const QString& path)
{
    TExportJob s;
    s.HeaderLine = QStringLiteral("電話番号,代表電話番号,名前,音声読上名");
    s.CountSql = TReportSql::TelsCountSql();
    s.DataSql = {TReportSql::TelsDataSql()};
    s.AskOverwrite = true;
    s.SheetTitle = QStringLiteral("電話帳リスト  作成日時：") + Stamp(Clock::Now());
    s.TextColumns = {0, 1};
    s.Widths = {14, 14, 20, 20};
    return Run(path, s);
}
