/*
 * Wraps the Firebird engine for the program's SQL access. TFbDatabase holds the attachment and a
 * register of its transactions, queries and prepared statements, so Close can drop their handles
 * and roll back before it detaches. A TFbTransaction is either started explicitly or started
 * implicitly by a query (Prepare), and only that query commits or rolls it back when it finishes.
 * TFbQuery sends CP932 SQL text with bound ":name" parameters turned into "?", then runs it or
 * fetches rows into a buffer that TFbField decodes by column type. PackRow copies rows out for
 * TFbPackedRow, TFbPrepared binds positional text and integer values inside an explicit
 * transaction, and every failure raises EDbError with the engine's message and codes.
 */
#include "fb_u.h"

#include "cp932_u.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDate>
#include <QSet>
#include <QTime>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace Firebird;

namespace {

// Fetched once and kept in a function-local static; the language makes that first initialisation
// happen once even with several threads.
IMaster* Master()
{
    static IMaster* master = fb_get_master_interface();
    return master;
}

IProvider* Provider()
{
    // The dispatcher is the provider used for every attach and create in this file.
    static IProvider* provider = Master()->getDispatcher();
    return provider;
}

// A status object per call; the Firebird status is disposed with it.
class TStatus
{
public:
    // Firebird 3 opens its shared files in a loop that retries while errno
    // says EINTR, whatever fstat answered: an EINTR left over from a signal
    // that broke an earlier call (a stop signal during a window's event loop)
    // spins it for ever. Every call starts from a clean errno.
    TStatus() : FStatus(Master()->getStatus()), St(FStatus) { errno = 0; }
    // The status object is disposed with its TStatus, so each call's error state lives only as
    // long as the TStatus on the stack.
    ~TStatus() { FStatus->dispose(); }
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;
    // True only when the errors bit is set; a status that carries only warnings does not count as
    // a failure.
    bool Failed() const { return St.getState() & IStatus::STATE_ERRORS; }
    CheckStatusWrapper* operator&() { return &St; }

private:
    IStatus* FStatus;

public:
    // Left public so calls can pass &st.St straight to the engine interfaces.
    CheckStatusWrapper St;
};

[[noreturn]] void Raise(TStatus& status)
{
    // The formatted text goes into a fixed buffer; formatStatus cuts a longer message to fit.
    char buf[4096];
    const unsigned n = Master()->getUtilInterface()->formatStatus(buf, sizeof buf, &status.St);
    QList<qint64> codes;
    const intptr_t* v = status.St.getErrors();
    // The error vector is a run of (kind, value) items that ends with isc_arg_end; only
    // isc_arg_gds items become codes for IsDuplicateKey and IsConnectionLost.
    while (v && *v != isc_arg_end) {
        const intptr_t kind = *v++;
        // An isc_arg_cstring item carries two values, a length and a pointer, so both are skipped.
        // Every other kind carries one value.
        if (kind == isc_arg_cstring) {
            v += 2;
            continue;
        }
        // Example: the vector {isc_arg_gds, isc_unique_key_violation, isc_arg_string, p,
        // isc_arg_end} yields codes [isc_unique_key_violation]; the string item is passed over.
        if (kind == isc_arg_gds) codes << qint64(*v);
        ++v;
    }
    // Messages may quote stored values, which are CP932 bytes.
    QString text = Cp932::Decode(QByteArray(buf, int(qMin<unsigned>(n, sizeof buf)))).trimmed();
    // Keeps an EDbError from ever carrying an empty message.
    if (text.isEmpty()) text = QStringLiteral("Firebird error");
    throw EDbError(text, codes);
}

void Check(TStatus& status)
{
    if (status.Failed()) Raise(status);
}

QByteArray EncodeSql(const QString& text)
{
    // Each statement text and each text parameter goes through here. A character with no CP932
    // form raises EDbError before anything reaches the engine.
    QByteArray out;
    QString bad;
    if (!Cp932::TryEncode(text, &out, &bad)) throw EDbError(QString::fromUtf8(ECp932Error(bad).what()));
    return out;
}

// Releases a metadata object or builder at scope end.
template <typename T> struct TReleaseAtEnd
{
    // Released at scope end, so an exception thrown by a later Check does not leak the metadata or
    // builder.
    T* P;
    ~TReleaseAtEnd()
    {
        if (P) P->release();
    }
};

// Releases an interface whose closing call failed (lost connection etc.).
template <typename T, typename F>
void CloseQuietly(T*& obj, F close)
{
    // On success the engine's close, free or rollback call also releases the interface. Only on
    // failure is release called here. Either way the pointer ends null and no exception escapes,
    // so this is fit for destructors and error paths.
    if (!obj) return;
    TStatus st;
    close(obj, &st.St);
    if (st.Failed()) obj->release();
    obj = nullptr;
}

// Firebird dates count days from 1858-11-17, so day 0 reads as that date. The 1899-12-30 epoch is
// used for TIME-only values and for AsFloat's day count.
const QDate kFbEpoch(1858, 11, 17);
const QDate kDelphiEpoch(1899, 12, 30);

// Replaces the bound ":name" parameters outside quoted text by "?" and lists
// them; any other ":name" (a variable of a PSQL block) stays as it is.
QString ToPositional(const QString& sql, const QSet<QString>& bound, QStringList* names)
{
    // Reserving the input size avoids regrowth: the output is never longer than the input, because
    // each replaced ":name" shrinks to one "?".
    QString out;
    out.reserve(sql.size());
    QChar quote;
    // Example: with bound {IMG}, "update T set PIC = :img where NO = :no" becomes "update T set
    // PIC = ? where NO = :no", and names gets [IMG]. Matching is by upper-cased name, so ":img"
    // matches "IMG".
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside quotes every character is copied as it is. A doubled quote ('') leaves and
        // re-enters quoting at once, so text such as 'it''s :x' stays whole.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        // A name must start with a letter or "_"; later characters may also be digits or "$". A
        // lone ":" or a ":" before a digit is copied unchanged.
        if (c == u':' && i + 1 < sql.size() && (sql.at(i + 1).isLetter() || sql.at(i + 1) == u'_')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_' || sql.at(j) == u'$')) ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            if (bound.contains(name)) {
                names->append(name);
                out += u'?';
                // The loop adds one, so i is set to the last character of the name and scanning
                // resumes just after it.
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

bool EDbError::IsDuplicateKey() const
{
    // Both codes are checked, so a unique-constraint or unique-index violation counts as a
    // duplicate key.
    return HasCode(isc_unique_key_violation) || HasCode(isc_no_dup);
}

bool EDbError::IsConnectionLost() const
{
    // Any of these network, lost-connection or shutdown codes means the attachment is gone, which
    // is what ReDBConnect-style callers test before reconnecting.
    for (const qint64 code : {isc_network_error, isc_net_connect_err, isc_net_connect_listen_err, isc_net_read_err,
                              isc_net_write_err, isc_lost_db_connection, isc_conn_lost, isc_shutdown,
                              isc_att_shutdown, isc_unavailable})
        if (HasCode(code)) return true;
    // Raised by this layer when the last reconnection failed.
    return Message == QStringLiteral("データベースに接続していません。");
}

// ---------------------------------------------------------------- database

struct TFbDatabase::Impl
{
    // Null means not connected. Connected() tests this alone, and Close and a failed detach reset
    // it.
    IAttachment* Att = nullptr;
    // Set while BeforeConnect runs, so an Open called from inside that hook attaches directly
    // instead of running the hook again.
    bool InBeforeConnect = false;
    // The three lists are kept by the constructors and destructors of those objects, so the
    // attachment always knows which handles it must drop before detaching.
    QList<TFbQuery*> Queries;
    QList<TFbTransaction*> Transactions;
    QList<TFbPrepared*> Prepared;
    void DropStatements();
};

struct TFbTransaction::Impl
{
    TFbDatabase* Db = nullptr;
    ITransaction* Tra = nullptr;
    // Set only by StartTransaction. An implicit transaction has Explicit false and records in
    // Owner the query that started it.
    bool Explicit = false;
    bool ReadOnly = false;
    TFbQuery* Owner = nullptr; // query that started an implicit transaction

    void Start(bool readOnly)
    {
        // Readers use read committed with record versions and no wait. Writers wait on a locked
        // row, and the lock timeout item (length byte 1, value 10) limits that wait to 10 seconds.
        static const unsigned char kRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                              isc_tpb_rec_version, isc_tpb_nowait};
        // Writers wait a while for a row another copy holds, then fail.
        static const unsigned char kWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                               isc_tpb_rec_version, isc_tpb_wait, isc_tpb_lock_timeout,
                                               1, 10};
        // Raises the same "not connected" text that IsConnectionLost recognises.
        if (!Db->d->Att) throw EDbError(QStringLiteral("データベースに接続していません。"));
        TStatus st;
        Tra = readOnly ? Db->d->Att->startTransaction(&st.St, sizeof kRead, kRead)
                       : Db->d->Att->startTransaction(&st.St, sizeof kWrite, kWrite);
        Check(st);
        ReadOnly = readOnly;
    }
    // A failed commit is rolled back quietly before the error is raised, so the handle is never
    // left half-finished. On success commit has already released the handle, and only the pointer
    // is cleared.
    void CommitOrThrow()
    {
        TStatus st;
        Tra->commit(&st.St);
        if (st.Failed()) {
            RollbackQuietly();
            Raise(st);
        }
        Tra = nullptr;
        Explicit = false;
        Owner = nullptr;
    }
    // Never throws; it is used by destructors, Close and the error paths of queries.
    void RollbackQuietly()
    {
        CloseQuietly(Tra, [](ITransaction* t, CheckStatusWrapper* s) { t->rollback(s); });
        Explicit = false;
        Owner = nullptr;
    }
};

struct TFbQuery::Impl
{
    // Stmt and Rs belong to this query alone. The transaction they run in is shared through FTr.
    IStatement* Stmt = nullptr;
    IResultSet* Rs = nullptr;
    IMessageMetadata* OutMeta = nullptr;
    // Holds the current row in the engine's output message layout; Cols gives each column's
    // offsets into it.
    std::vector<unsigned char> Buf;
    // True when there is no current row, either before Open or after the last fetch.
    bool Eof = true;
    struct TCol : TFbColumnType
    {
        QString Name;
        unsigned Offset = 0, NullOffset = 0;
    };
    std::vector<TCol> Cols;
    // Upper-cased column name to the first column index with that name.
    QHash<QString, int> Index;
    QString OpenSql; // statement of the open result set
    // Blob data by upper-cased parameter name. It is kept until ClearParams and is used again by
    // every later statement of this query.
    QHash<QString, QByteArray> BlobParams;
    // Only these names are turned into "?" by ToPositional; a bound name without blob data is sent
    // as null.
    QSet<QString> BoundNames; // blob and null parameters

    // The order of the "?" markers; position i of the input message takes the value bound to
    // ParamNames[i].
    QStringList ParamNames;
    // One status object for all fetches of a result set: rows come fast.
    std::unique_ptr<TStatus> FetchStatus;
};

// The engine is not touched until Open or CreateDatabase.
TFbDatabase::TFbDatabase() : d(std::make_unique<Impl>()) {}

void TFbDatabase::KeepConnectionsOnSignals()
{
    // A non-zero answer to the confirmation step cancels that shutdown.
    static const bool registered = [] {
        ISC_STATUS_ARRAY status{};
        const FB_SHUTDOWN_CALLBACK refuse = [](const int reason, const int, void*) {
            return reason == fb_shutrsn_signal ? 1 : 0;
        };
        return fb_shutdown_callback(status, refuse, fb_shut_confirmation, nullptr) == 0;
    }();
    (void)registered;
}

void TFbDatabase::ShutdownEngine()
{
    // Clears errno first for the same retry-loop reason TStatus gives. fb_shutdown then waits up
    // to 10000 ms.
    errno = 0; // see TStatus
    fb_shutdown(10000, fb_shutrsn_app_stopped);
}

TFbDatabase::~TFbDatabase()
{
    // Close may raise on a failed detach; the error is dropped here because a destructor must not
    // throw.
    try {
        Close();
    } catch (...) {
    }
}

bool TFbDatabase::Connected() const
{
    return d->Att != nullptr;
}

namespace {
void FillDpb(IXpbBuilder* dpb, CheckStatusWrapper* st, const QStringList& params, int dialect)
{
    // Each line has the form "name=value". The name is trimmed and matched in any letter case; the
    // value is taken as it is, spaces included. Example: "Password= x" sends " x". Lines without
    // "=" and unknown names are skipped.
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString name = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).toUtf8();
        if (name == QLatin1String("user_name")) dpb->insertString(st, isc_dpb_user_name, value.constData());
        else if (name == QLatin1String("password")) dpb->insertString(st, isc_dpb_password, value.constData());
        else if (name == QLatin1String("lc_ctype")) dpb->insertString(st, isc_dpb_lc_ctype, value.constData());
    }
    // Insert errors pile up in the status the caller passed; the caller tests st.Failed() before
    // attaching.
    dpb->insertInt(st, isc_dpb_sql_dialect, dialect);
}
} // namespace

void TFbDatabase::Open()
{
    // Open on an open connection does nothing.
    if (d->Att) return;
    // The BeforeConnect hook runs only for the outermost Open. If the hook attaches itself (for
    // example by calling Open, which then skips the hook), nothing more is done here.
    if (BeforeConnect && !d->InBeforeConnect) {
        d->InBeforeConnect = true;
        struct TReset
        {
            bool& F;
            // The flag is reset by a destructor, so it is cleared even when the hook throws.
            ~TReset() { F = false; }
        } reset{d->InBeforeConnect};
        BeforeConnect();
        if (d->Att) return;
    }
    TStatus st;
    IXpbBuilder* dpb = Master()->getUtilInterface()->getXpbBuilder(&st.St, IXpbBuilder::DPB, nullptr, 0);
    Check(st);
    FillDpb(dpb, &st.St, Params, SQLDialect);
    const QByteArray name = DatabaseName.toUtf8();
    IAttachment* att = nullptr;
    // When building the parameter block failed, the attach is skipped, and the Check after dispose
    // raises that error.
    if (!st.Failed())
        att = Provider()->attachDatabase(&st.St, name.constData(), dpb->getBufferLength(&st.St),
                                         dpb->getBuffer(&st.St));
    // Disposed before Check so the builder is freed on both paths.
    dpb->dispose();
    Check(st);
    d->Att = att;
}

void TFbDatabase::CreateDatabase(int pageSize)
{
    // An open attachment is closed first, so the new file becomes the current connection.
    if (d->Att) Close();
    TStatus st;
    IXpbBuilder* dpb = Master()->getUtilInterface()->getXpbBuilder(&st.St, IXpbBuilder::DPB, nullptr, 0);
    Check(st);
    FillDpb(dpb, &st.St, Params, SQLDialect);
    dpb->insertInt(&st.St, isc_dpb_page_size, pageSize);
    // Character set NONE stores text as raw bytes; this layer encodes and decodes them as CP932.
    dpb->insertString(&st.St, isc_dpb_set_db_charset, "NONE");
    const QByteArray name = DatabaseName.toUtf8();
    IAttachment* att = nullptr;
    if (!st.Failed())
        att = Provider()->createDatabase(&st.St, name.constData(), dpb->getBufferLength(&st.St),
                                         dpb->getBuffer(&st.St));
    dpb->dispose();
    Check(st);
    d->Att = att;
}

void TFbDatabase::Close()
{
    if (!d->Att) return;
    // Statements go first, then every registered transaction, explicit ones included, is rolled
    // back. Only then is the attachment detached, so no open handle outlives it.
    d->DropStatements();
    for (TFbTransaction* t : d->Transactions) t->d->RollbackQuietly();
    TStatus st;
    d->Att->detach(&st.St);
    // On a failed detach the handle is still released and cleared, so Connected() is false before
    // the error is raised.
    if (st.Failed()) {
        d->Att->release();
        d->Att = nullptr;
        Raise(st);
    }
    d->Att = nullptr;
}

void TFbDatabase::DropDatabase()
{
    // Attaches first when needed, because the drop goes through an attachment.
    if (!d->Att) Open();
    d->DropStatements();
    for (TFbTransaction* t : d->Transactions) t->d->RollbackQuietly();
    TStatus st;
    d->Att->dropDatabase(&st.St);
    if (st.Failed()) Raise(st);
    // A successful dropDatabase also releases the attachment, so only the pointer is cleared.
    d->Att = nullptr;
}

// ------------------------------------------------------------- transaction

TFbTransaction::TFbTransaction(TFbDatabase& db) : d(std::make_unique<Impl>())
{
    d->Db = &db;
    // Registered so Close can roll it back; the destructor unregisters it.
    db.d->Transactions.append(this);
}

TFbTransaction::~TFbTransaction()
{
    // Uncommitted work of an open transaction is lost when the object is destroyed.
    d->RollbackQuietly();
    d->Db->d->Transactions.removeOne(this);
}

void TFbTransaction::StartTransaction()
{
    // Explicit transactions do not nest; a second start raises.
    if (d->Explicit) throw EDbError(QStringLiteral("トランザクションは既に開始されています。"));
    if (!d->Db->Connected()) d->Db->Open();
    // A leftover implicit transaction, such as one of a query still holding its result set, is
    // committed rather than rolled back, so its work is kept.
    if (d->Tra) d->CommitOrThrow(); // an implicit one left over
    d->Start(false);
    d->Explicit = true;
}

void TFbTransaction::Commit()
{
    // Ends both explicit and implicit transactions; with none open it does nothing.
    if (!d->Tra) return;
    d->CommitOrThrow();
}

void TFbTransaction::Rollback()
{
    if (!d->Tra) {
        d->Explicit = false;
        return;
    }
    TStatus st;
    d->Tra->rollback(&st.St);
    // On failure the handle is released and the state reset before raising, so the object can
    // start again.
    if (st.Failed()) {
        d->Tra->release();
        d->Tra = nullptr;
        d->Explicit = false;
        Raise(st);
    }
    d->Tra = nullptr;
    d->Explicit = false;
    d->Owner = nullptr;
}

bool TFbTransaction::InTransaction() const
{
    // Implicit transactions do not count; this is what TFbPrepared requires.
    return d->Explicit && d->Tra;
}

// ------------------------------------------------------------------- query

TFbQuery::TFbQuery(TFbDatabase& db, TFbTransaction& tr) : FDb(db), FTr(&tr), d(std::make_unique<Impl>())
{
    // Registered so Close can drop this query's handles; the destructor unregisters it.
    db.d->Queries.append(this);
}

TFbQuery::~TFbQuery()
{
    // Closing commits an implicit transaction this query still owns.
    Close();
    FDb.d->Queries.removeOne(this);
}

void TFbQuery::SetTransaction(TFbTransaction* tr)
{
    // Closed first, so an open result set and the implicit transaction it owns finish in the old
    // transaction.
    Close();
    FTr = tr;
}

void TFbQuery::SetBlobParam(const QString& name, const QByteArray& data)
{
    // Names are kept upper-cased, so ":img" and "IMG" refer to the same parameter.
    d->BlobParams.insert(name.toUpper(), data);
    d->BoundNames.insert(name.toUpper());
}

void TFbQuery::SetNullParam(const QString& name)
{
    // Any parameter without blob data is sent as null.
    d->BlobParams.remove(name.toUpper());
    d->BoundNames.insert(name.toUpper());
}

void TFbQuery::ClearParams()
{
    // Clears both maps; later statements then go out without parameters and keep any ":name" text
    // as it is.
    d->BlobParams.clear();
    d->BoundNames.clear();
}

void TFbQuery::DropHandles()
{
    // Never throws and does not end the transaction; Finish or the transaction itself does that.
    CloseQuietly(d->Rs, [](IResultSet* r, CheckStatusWrapper* s) { r->close(s); });
    CloseQuietly(d->Stmt, [](IStatement* r, CheckStatusWrapper* s) { r->free(s); });
    if (d->OutMeta) {
        d->OutMeta->release();
        d->OutMeta = nullptr;
    }
    d->Eof = true;
}

// Prepares SQL in the query's transaction, starting an implicit one when
// none is open (read-only for a SELECT).
void TFbQuery::Prepare(bool forSelect)
{
    // Finishes any earlier statement of this query, committing the implicit transaction it owned.
    Close();
    if (!FDb.Connected()) FDb.Open();
    TFbTransaction::Impl& t = *FTr->d;
    // With no transaction open, an implicit one is started. It is read-only only for a SELECT, and
    // this query becomes its owner, so only this query ends it.
    if (!t.Tra) {
        t.Start(forSelect && !t.Explicit);
        t.Owner = this;
    } else if (!t.Explicit && t.ReadOnly && !forSelect) {
        // A reader of the same transaction is still open: finish it first.
        t.CommitOrThrow();
        t.Start(false);
        t.Owner = this;
    }
    QStringList names;
    // Only the bound names are parameters: PSQL blocks use ":name" too.
    const QString text = d->BoundNames.isEmpty() ? SQL : ToPositional(SQL, d->BoundNames, &names);
    const QByteArray bytes = EncodeSql(text);
    TStatus st;
    // Prefetching metadata brings the input and output descriptions with the prepare, so Open and
    // ExecutePrepared need no extra round trip.
    d->Stmt = FDb.d->Att->prepare(&st.St, t.Tra, unsigned(bytes.size()), bytes.constData(), unsigned(FDb.SQLDialect),
                                  IStatement::PREPARE_PREFETCH_METADATA);
    Check(st);
    d->ParamNames = names;
    // Kept so RefuseWhileReading can name the statement whose rows are still being read.
    d->OpenSql = SQL;
}

// A statement without parameters runs with no input message. Otherwise the message is built from
// the engine's input metadata; each "?" gets a new blob holding its bound data, or a null flag.
void TFbQuery::ExecutePrepared()
{
    TFbTransaction::Impl& t = *FTr->d;
    TStatus st;
    if (d->ParamNames.isEmpty()) {
        d->Stmt->execute(&st.St, t.Tra, nullptr, nullptr, nullptr, nullptr);
        Check(st);
        return;
    }
    // Parameters: blob data bound by name; anything else is null.
    IMessageMetadata* in = d->Stmt->getInputMetadata(&st.St);
    Check(st);
    const TReleaseAtEnd<IMessageMetadata> rel{in};
    std::vector<unsigned char> buf(in->getMessageLength(&st.St));
    const unsigned count = in->getCount(&st.St);
    Check(st);
    for (unsigned i = 0; i < count; ++i) {
        short* nul = reinterpret_cast<short*>(&buf[in->getNullOffset(&st.St, i)]);
        const auto it = i < unsigned(d->ParamNames.size()) ? d->BlobParams.constFind(d->ParamNames.at(int(i)))
                                                             : d->BlobParams.constEnd();
        // No blob data, or a position past the listed names: the null indicator is set to -1, so
        // the engine sees SQL null.
        if (it == d->BlobParams.constEnd()) {
            *nul = -1;
            continue;
        }
        ISC_QUAD* id = reinterpret_cast<ISC_QUAD*>(&buf[in->getOffset(&st.St, i)]);
        // The blob is created in the query's transaction, so it becomes part of the row only if
        // that transaction commits.
        IBlob* blob = FDb.d->Att->createBlob(&st.St, t.Tra, id, 0, nullptr);
        Check(st);
        const QByteArray& data = it.value();
        // Written in 32768-byte segments. Example: 70000 bytes go out as 32768, 32768 and 4464.
        // The loop stops at the first failed put.
        for (qsizetype pos = 0; pos < data.size() && !st.Failed(); pos += 32768) {
            const unsigned len = unsigned(qMin<qsizetype>(32768, data.size() - pos));
            blob->putSegment(&st.St, len, data.constData() + pos);
        }
        if (!st.Failed()) blob->close(&st.St);
        // When the close was not reached or failed, the blob is released here before the error is
        // raised.
        if (st.Failed()) {
            blob->release();
            Raise(st);
        }
        *nul = 0;
    }
    d->Stmt->execute(&st.St, t.Tra, in, buf.data(), nullptr, nullptr);
    Check(st);
}

void TFbQuery::Finish(bool ok)
{
    TFbTransaction::Impl& t = *FTr->d;
    // Only an implicit transaction owned by this query is ended. Explicit transactions, and
    // implicit ones other queries own, are left to their owners.
    if (t.Owner == this && !t.Explicit && t.Tra) {
        if (ok) t.CommitOrThrow();
        else t.RollbackQuietly();
    }
}

void TFbQuery::RefuseWhileReading() const
{
    // A nested use (from an event loop run while rows are read) would cut
    // the outer read short without a word; the outer read stays intact.
    if (d->Rs && !d->Eof)
        throw EDbError(QStringLiteral("問い合わせの結果を読み込み中のため、同じ問い合わせを開けません。\n") +
                       d->OpenSql);
}

// Prepares, runs, frees the statement and commits the implicit transaction. On failure the handles
// are dropped and that transaction rolled back. An explicit transaction is left open for the
// caller to roll back.
void TFbQuery::ExecSQL()
{
    RefuseWhileReading();
    try {
        Prepare(false);
        ExecutePrepared();
        CloseQuietly(d->Stmt, [](IStatement* r, CheckStatusWrapper* s) { r->free(s); });
        Finish(true);
    } catch (...) {
        DropHandles();
        Finish(false);
        throw;
    }
}

// Opens a cursor and fetches the first row at once, so Eof() is already true for an empty result.
// The implicit read-only transaction stays open until Close.
void TFbQuery::Open()
{
    RefuseWhileReading();
    try {
        Prepare(true);
        TStatus st;
        d->OutMeta = d->Stmt->getOutputMetadata(&st.St);
        Check(st);
        const unsigned count = d->OutMeta->getCount(&st.St);
        d->Cols.clear();
        d->Index.clear();
        for (unsigned i = 0; i < count; ++i) {
            Impl::TCol c;
            // The alias is preferred, so "select X as NAME" is read by "NAME"; without an alias
            // the field name is used.
            c.Name = QString::fromUtf8(d->OutMeta->getAlias(&st.St, i)).trimmed();
            if (c.Name.isEmpty()) c.Name = QString::fromUtf8(d->OutMeta->getField(&st.St, i)).trimmed();
            // The low bit of the type is the nullable flag. It is cleared so every switch compares
            // base types; SQL_VARYING + 1 becomes SQL_VARYING.
            c.Type = d->OutMeta->getType(&st.St, i) & ~1u;
            c.Offset = d->OutMeta->getOffset(&st.St, i);
            c.NullOffset = d->OutMeta->getNullOffset(&st.St, i);
            c.Length = d->OutMeta->getLength(&st.St, i);
            c.Scale = d->OutMeta->getScale(&st.St, i);
            Check(st);
            const QString key = c.Name.toUpper();
            // With duplicate names the first column wins. Example: in "select A.NAME, B.NAME",
            // FieldByName("NAME") reads column 0.
            if (!d->Index.contains(key)) d->Index.insert(key, int(i));
            d->Cols.push_back(c);
        }
        // The buffer holds a whole row message, null indicators included.
        d->Buf.assign(d->OutMeta->getMessageLength(&st.St), 0);
        // The cursor runs in the query's transaction and fetches into Buf in the layout OutMeta
        // describes.
        d->Rs = d->Stmt->openCursor(&st.St, FTr->d->Tra, nullptr, nullptr, d->OutMeta, 0);
        Check(st);
        d->Eof = false;
        Next();
    } catch (...) {
        DropHandles();
        Finish(false);
        throw;
    }
}

bool TFbQuery::Active() const
{
    return d->Rs != nullptr;
}

bool TFbQuery::Eof() const
{
    return d->Eof;
}

void TFbQuery::Next()
{
    // Does nothing without an open cursor or past the end. The result set stays open after Eof
    // until Close.
    if (!d->Rs || d->Eof) return;
    // One status is made on first use and reset before each fetch, instead of a new status per
    // row.
    if (!d->FetchStatus) d->FetchStatus = std::make_unique<TStatus>();
    TStatus& st = *d->FetchStatus;
    st.St.init();
    const int r = d->Rs->fetchNext(&st.St, d->Buf.data());
    Check(st);
    // Any result other than RESULT_OK, RESULT_NO_DATA at the end included, ends the rows.
    d->Eof = (r != IStatus::RESULT_OK);
}

void TFbQuery::Close()
{
    // Only a query that held handles finishes its transaction, so closing an idle query does not
    // commit another query's implicit transaction.
    const bool had = d->Rs || d->Stmt;
    DropHandles();
    if (had) {
        // Commit errors are dropped because Close also runs from the destructor.
        try {
            Finish(true);
        } catch (...) {
        }
    }
}

int TFbQuery::FieldCount() const
{
    return int(d->Cols.size());
}

QString TFbQuery::FieldName(int index) const
{
    return d->Cols.at(size_t(index)).Name;
}

bool TFbQuery::HasField(const QString& name) const
{
    // The name is tried as given, then upper-cased, to match the upper-case keys of Index.
    return d->Index.contains(name) || d->Index.contains(name.toUpper());
}

TFbField TFbQuery::FieldByName(const QString& name) const
{
    // Callers name columns in upper case, as the engine reports them: the
    // exact lookup spares an upper-cased copy for every field of every row.
    auto it = d->Index.constFind(name);
    if (it == d->Index.constEnd()) it = d->Index.constFind(name.toUpper());
    // Unknown names raise rather than reading as null.
    if (it == d->Index.constEnd()) throw EDbError(QStringLiteral("Field '%1' not found").arg(name));
    return TFbField(this, it.value());
}

TFbField TFbQuery::Field(int index) const
{
    if (index < 0 || index >= FieldCount()) throw EDbError(QStringLiteral("Field index %1 out of range").arg(index));
    return TFbField(this, index);
}


// ------------------------------------------------------------------- field

namespace {
QDateTime FromFbTimestamp(int date, unsigned time)
{
    // ISC_TIME counts ten-thousandths of a second; dividing by 10 gives milliseconds. Example:
    // date 0, time 450000000 gives 1858-11-17 12:30:00.
    return QDateTime(kFbEpoch.addDays(date), QTime(0, 0).addMSecs(int(time / 10)));
}

QString DateTimeText(const QDateTime& dt)
{
    // A value at midnight is shown as a date alone. Example: 2020-01-02 00:00 gives "2020/01/02",
    // 2020-01-02 08:05:00 gives "2020/01/02 08:05:00".
    if (dt.time() == QTime(0, 0)) return dt.toString(QStringLiteral("yyyy/MM/dd"));
    return dt.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

qint64 Pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Values held as text (a text or blob column read as a number or a date).
QDateTime DateTimeOfText(const QString& text)
{
    // The formats are tried in order and the first valid parse wins; text matching none gives a
    // null QDateTime.
    const QString s = text.trimmed();
    for (const char* fmt : {"yyyy/MM/dd hh:mm:ss", "yyyy/MM/dd", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(fmt));
        if (dt.isValid()) return dt;
    }
    return QDateTime();
}

double FloatOfText(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that does not parse reads as 0.
    return ok ? v : 0;
}

qint64 Int64OfText(const QString& text)
{
    bool ok = false;
    // Only whole numbers parse; "12.5" or "abc" read as 0.
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

bool SplitDateTime(const QDateTime& dt, QDate* date, QTime* time)
{
    *date = dt.date();
    *time = dt.time();
    // Both parts are written even when the value is invalid; the return value tells whether they
    // mean anything.
    return dt.isValid();
}

// One non-null value in the message format of its column (a packed row
// keeps that format, unaligned). Blobs are read by the caller.
struct TValue
{
    const TFbColumnType& C;
    // Points at the column's bytes, either in a query's row buffer or in a packed row, where
    // nothing is aligned; every read goes through qFromUnaligned.
    const unsigned char* P;

    template <typename T>
    T Load() const
    {
        return qFromUnaligned<T>(P);
    }
    qint64 RawInt() const
    {
        // Read by the column's storage size; any other type reaching here is read as 64 bits.
        if (C.Type == SQL_SHORT) return Load<qint16>();
        if (C.Type == SQL_LONG) return Load<qint32>();
        return Load<qint64>();
    }
    QByteArrayView TextView() const
    {
        // VARCHAR starts with a 2-byte byte count. CHAR is a fixed Length of bytes with trailing
        // spaces cut, so "AB  " reads as "AB".
        if (C.Type == SQL_VARYING) return QByteArrayView(P + 2, Load<quint16>());
        QByteArrayView v(P, C.Length);
        while (v.endsWith(' ')) v.chop(1);
        return v;
    }
    QDateTime DateTime() const
    {
        switch (C.Type) {
        // The date is at offset 0 and the time of day at offset 4.
        case SQL_TIMESTAMP: return FromFbTimestamp(Load<ISC_DATE>(), Load<ISC_TIME>(4));
        case SQL_TYPE_DATE: return FromFbTimestamp(Load<ISC_DATE>(), 0);
        // A TIME alone is placed on 1899-12-30, the same day AsFloat counts from, so it reads as a
        // fraction below 1.
        case SQL_TYPE_TIME: return QDateTime(kDelphiEpoch, QTime(0, 0).addMSecs(int(Load<ISC_TIME>() / 10)));
        default: {
            return DateTimeOfText(String());
        }
        }
    }
    template <typename T>
    T Load(unsigned offset) const
    {
        return qFromUnaligned<T>(P + offset);
    }
    bool DateAndTime(QDate* date, QTime* time) const
    {
        // A TIMESTAMP is split straight into its parts; every other type goes through DateTime and
        // reports whether that gave a valid value.
        if (C.Type == SQL_TIMESTAMP) {
            *date = kFbEpoch.addDays(Load<ISC_DATE>());
            *time = QTime::fromMSecsSinceStartOfDay(int(Load<ISC_TIME>(4) / 10));
            return true;
        }
        return SplitDateTime(DateTime(), date, time);
    }
    QString String() const
    {
        switch (C.Type) {
        case SQL_TEXT:
        case SQL_VARYING: return Cp932::Decode(TextView().toByteArray());
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const qint64 v = RawInt();
            // A scaled integer is printed with exactly -Scale decimals. Example: -12345 at scale
            // -2 gives "123" + "." + "45", then "-123.45"; -5 at scale -2 gives "0.05" and then
            // "-0.05". The sign is added separately because v / div is 0 there.
            if (C.Scale >= 0) return QString::number(v * Pow10(C.Scale));
            const qint64 div = Pow10(-C.Scale);
            QString s = QString::number(qAbs(v / div)) + u'.' +
                        QStringLiteral("%1").arg(qAbs(v % div), -C.Scale, 10, QLatin1Char('0'));
            return (v < 0 ? QStringLiteral("-") : QString()) + s;
        }
        // Up to 15 significant digits.
        case SQL_FLOAT: return QString::number(double(Load<float>()), 'g', 15);
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return QString::number(Load<double>(), 'g', 15);
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME: {
            const QDateTime dt = DateTime();
            if (C.Type == SQL_TYPE_TIME) return dt.time().toString(QStringLiteral("hh:mm:ss"));
            return DateTimeText(dt);
        }
        case SQL_BOOLEAN: return *P ? QStringLiteral("1") : QStringLiteral("0");
        // Blobs and any other types give an empty text here; callers read blobs themselves.
        default: return QString();
        }
    }
    double Float() const
    {
        switch (C.Type) {
        case SQL_FLOAT: return double(Load<float>());
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return Load<double>();
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const qint64 v = RawInt();
            return C.Scale >= 0 ? double(v * Pow10(C.Scale)) : double(v) / double(Pow10(-C.Scale));
        }
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME: {
            // Days since 1899-12-30 with the time as the fraction.
            const QDateTime dt = DateTime();
            // Example: 1900-01-01 12:00 is 2 days after 1899-12-30 plus half a day, giving 2.5.
            const double days = double(kDelphiEpoch.daysTo(dt.date()));
            return days + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
        }
        // Other types, text included, are parsed as a number, and unparsable text gives 0.
        default: return FloatOfText(String());
        }
    }
    qint64 Int64() const
    {
        switch (C.Type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const qint64 v = RawInt();
            if (C.Scale >= 0) return v * Pow10(C.Scale);
            // Scaled integers are rounded, not cut. Example: 12345 at scale -2 gives 123, and
            // 12350 gives 124.
            return qRound64(double(v) / double(Pow10(-C.Scale)));
        }
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return qRound64(Float());
        case SQL_BOOLEAN: return *P ? 1 : 0;
        case SQL_TEXT:
        case SQL_VARYING: return Int64OfText(String());
        // Dates and other types read as 0.
        default: return 0;
        }
    }
};

TFbFieldKind KindOf(const TFbColumnType& c)
{
    switch (c.Type) {
    case SQL_TEXT:
    case SQL_VARYING: return TFbFieldKind::Text;
    case SQL_SHORT:
    case SQL_LONG:
    // Integers with decimals (NUMERIC or DECIMAL) count as Float.
    case SQL_INT64: return c.Scale < 0 ? TFbFieldKind::Float : TFbFieldKind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return TFbFieldKind::Float;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: return TFbFieldKind::DateTime;
    case SQL_BLOB: return TFbFieldKind::Blob;
    default: return TFbFieldKind::Other;
    }
}
} // namespace

TFbFieldKind TFbQuery::FieldKind(int index) const
{
    return KindOf(d->Cols.at(size_t(index)));
}

bool TFbField::IsNull() const
{
    // With no current row every field is null, so readers give "", 0 or a null date after the end
    // or before Open.
    if (FQuery->d->Eof || !FQuery->d->Rs) return true;
    const auto& c = FQuery->d->Cols[size_t(FIndex)];
    // A non-zero indicator means SQL null.
    return *reinterpret_cast<const short*>(&FQuery->d->Buf[c.NullOffset]) != 0;
}

QString TFbField::FieldName() const
{
    return FQuery->d->Cols[size_t(FIndex)].Name;
}

QByteArray TFbField::AsBytes() const
{
    if (IsNull()) return {};
    const auto& c = FQuery->d->Cols[size_t(FIndex)];
    const TValue v{c, &FQuery->d->Buf[c.Offset]};
    switch (c.Type) {
    case SQL_TEXT:
    // Text comes back as its raw stored bytes, without CP932 decoding; blobs are read in full.
    case SQL_VARYING: return v.TextView().toByteArray();
    case SQL_BLOB: return FQuery->ReadBlob(v.P);
    // Other types are given as the Latin-1 bytes of their text form.
    default: return v.String().toLatin1();
    }
}

QByteArray TFbQuery::ReadBlob(const unsigned char* blobId) const
{
    ISC_QUAD id;
    // Copied because the id may sit unaligned in a packed row.
    std::memcpy(&id, blobId, sizeof id);
    TStatus st;
    // Opened in the query's transaction.
    IBlob* blob = FDb.d->Att->openBlob(&st.St, FTr->d->Tra, &id, 0, nullptr);
    Check(st);
    QByteArray out;
    char buf[32768];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st.St, sizeof buf, buf, &got);
        if (st.Failed()) {
            blob->release();
            Raise(st);
        }
        // Both full segments and RESULT_SEGMENT parts are appended; only RESULT_NO_DATA ends the
        // read.
        if (r == IStatus::RESULT_NO_DATA) break;
        out.append(buf, int(got));
    }
    blob->close(&st.St);
    // A failed close only releases the blob; the data already read is still returned.
    if (st.Failed()) blob->release();
    return out;
}

QString TFbField::AsString() const
{
    if (IsNull()) return QString();
    const auto& c = FQuery->d->Cols[size_t(FIndex)];
    // Blob text is decoded as CP932 like text columns.
    if (c.Type == SQL_BLOB) return Cp932::Decode(AsBytes());
    return TValue{c, &FQuery->d->Buf[c.Offset]}.String();
}

qint64 TFbField::AsInt64() const
{
    if (IsNull()) return 0;
    const auto& c = FQuery->d->Cols[size_t(FIndex)];
    if (c.Type == SQL_BLOB) return Int64OfText(AsString());
    return TValue{c, &FQuery->d->Buf[c.Offset]}.Int64();
}

int TFbField::AsInteger() const
{
    // The 64-bit value is cut to int.
    return int(AsInt64());
}

double TFbField::AsFloat() const
{
    if (IsNull()) return 0;
    const auto& c = FQuery->d->Cols[size_t(FIndex)];
    if (c.Type == SQL_BLOB) return FloatOfText(AsString());
    return TValue{c, &FQuery->d->Buf[c.Offset]}.Float();
}

bool TFbField::AsDateAndTime(QDate* date, QTime* time) const
{
    // False for null, and for blob text that none of the date formats accept.
    if (IsNull()) return false;
    const auto& c = FQuery->d->Cols[size_t(FIndex)];
    if (c.Type == SQL_BLOB) return SplitDateTime(DateTimeOfText(AsString()), date, time);
    return TValue{c, &FQuery->d->Buf[c.Offset]}.DateAndTime(date, time);
}

QDateTime TFbField::AsDateTime() const
{
    if (IsNull()) return QDateTime();
    const auto& c = FQuery->d->Cols[size_t(FIndex)];
    if (c.Type == SQL_BLOB) return DateTimeOfText(AsString());
    return TValue{c, &FQuery->d->Buf[c.Offset]}.DateTime();
}

// ------------------------------------------------------------- packed rows

std::vector<TFbColumnType> TFbQuery::ColumnTypes() const
{
    // Copies only the type part of each column, without names or offsets; this is what
    // TFbPackedRow needs to read rows that PackRow wrote.
    return std::vector<TFbColumnType>(d->Cols.begin(), d->Cols.end());
}

// Appends the current row to out, so many rows can share one buffer. Each column is a flag byte, 0
// for null and 1 for a value, followed by the value: VARCHAR as its 2-byte count and bytes, a blob
// as a 4-byte length and its data, any other type as its fixed Length bytes. Lengths are in host
// byte order.
void TFbQuery::PackRow(QByteArray& out) const
{
    // Without a current row there is nothing to pack, so this raises.
    if (!d->Rs || d->Eof) throw EDbError(QStringLiteral("No current row"));
    const unsigned char* buf = d->Buf.data();
    for (const Impl::TCol& c : d->Cols) {
        if (*reinterpret_cast<const short*>(buf + c.NullOffset) != 0) {
            out.append('\0');
            continue;
        }
        out.append('\1');
        const unsigned char* p = buf + c.Offset;
        switch (c.Type) {
        case SQL_VARYING:
            out.append(reinterpret_cast<const char*>(p), 2 + *reinterpret_cast<const quint16*>(p));
            break;
        case SQL_BLOB: {
            // The blob is read now, in the query's transaction, so the packed row does not depend
            // on that transaction later.
            const QByteArray data = ReadBlob(p);
            const quint32 len = quint32(data.size());
            out.append(reinterpret_cast<const char*>(&len), sizeof len);
            out.append(data);
            break;
        }
        default: out.append(reinterpret_cast<const char*>(p), c.Length); break;
        }
    }
}

// Every column starts as null until Read fills it.
TFbPackedRow::TFbPackedRow(std::vector<TFbColumnType> columns)
    : FColumns(std::move(columns)), FValues(FColumns.size(), nullptr), FBlobLengths(FColumns.size(), 0)
{
}

// Reads one row starting at p in PackRow's format and returns the position just after it, so
// repeated calls walk a buffer of rows. Values are pointers into that buffer, which must outlive
// every read of the row.
const char* TFbPackedRow::Read(const char* p)
{
    for (size_t i = 0; i < FColumns.size(); ++i) {
        if (*p++ == '\0') {
            FValues[i] = nullptr;
            continue;
        }
        const auto* v = reinterpret_cast<const unsigned char*>(p);
        FValues[i] = v;
        const TFbColumnType& c = FColumns[i];
        switch (c.Type) {
        // A VARCHAR moves past its 2-byte count and its bytes; a blob moves past its 4-byte length
        // and data.
        case SQL_VARYING: p += 2 + qFromUnaligned<quint16>(v); break;
        case SQL_BLOB:
            FBlobLengths[i] = qFromUnaligned<quint32>(v);
            p += sizeof(quint32) + FBlobLengths[i];
            break;
        default: p += c.Length; break;
        }
    }
    return p;
}

TFbFieldKind TFbPackedRow::FieldKind(int index) const
{
    return KindOf(FColumns.at(size_t(index)));
}

bool TFbPackedRow::TField::IsNull() const
{
    // Null is marked by a missing pointer rather than an indicator.
    return FRow->FValues[size_t(FIndex)] == nullptr;
}

double TFbPackedRow::TField::AsFloat() const
{
    if (IsNull()) return 0;
    const TFbColumnType& c = FRow->FColumns[size_t(FIndex)];
    // Blob text is decoded as CP932 and then parsed, as TFbField does.
    if (c.Type == SQL_BLOB) return FloatOfText(Cp932::Decode(AsBytes()));
    return TValue{c, FRow->FValues[size_t(FIndex)]}.Float();
}

bool TFbPackedRow::TField::AsDateAndTime(QDate* date, QTime* time) const
{
    if (IsNull()) return false;
    const TFbColumnType& c = FRow->FColumns[size_t(FIndex)];
    if (c.Type == SQL_BLOB) return SplitDateTime(DateTimeOfText(Cp932::Decode(AsBytes())), date, time);
    return TValue{c, FRow->FValues[size_t(FIndex)]}.DateAndTime(date, time);
}

QByteArray TFbPackedRow::TField::AsBytes() const
{
    if (IsNull()) return {};
    const TFbColumnType& c = FRow->FColumns[size_t(FIndex)];
    const unsigned char* p = FRow->FValues[size_t(FIndex)];
    switch (c.Type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const QByteArrayView v = TValue{c, p}.TextView();
        // The bytes are not copied; the returned array is valid only while the packed buffer
        // lives.
        return QByteArray::fromRawData(v.data(), v.size());
    }
    case SQL_BLOB:
        return QByteArray::fromRawData(reinterpret_cast<const char*>(p + sizeof(quint32)),
                                       qsizetype(FRow->FBlobLengths[size_t(FIndex)]));
    default: return TValue{c, p}.String().toLatin1();
    }
}

// ------------------------------------------------------------ prepared

struct TFbPrepared::Impl
{
    TFbDatabase* Db = nullptr;
    TFbTransaction* Tr = nullptr;
    IStatement* Stmt = nullptr;
    // The message rewritten in the constructor; its offsets, not the engine's original ones, are
    // used by Execute.
    IMessageMetadata* Meta = nullptr; // the message we send
    struct TParam
    {
        bool Text = false;
        unsigned Offset = 0, NullOffset = 0, Length = 0;
    };
    std::vector<TParam> Params;
    std::vector<unsigned char> Buf;

    void Drop()
    {
        // Drop can run twice (from Close and then the destructor), because both pointers are
        // cleared.
        if (Meta) {
            Meta->release();
            Meta = nullptr;
        }
        CloseQuietly(Stmt, [](IStatement* r, CheckStatusWrapper* s) { r->free(s); });
    }
};

void TFbDatabase::Impl::DropStatements()
{
    // After this every query has lost its result set. Every prepared statement is left without a
    // statement, so its Execute raises "not connected".
    for (TFbQuery* q : Queries) q->DropHandles();
    for (TFbPrepared* p : Prepared) p->d->Drop();
}

TFbPrepared::TFbPrepared(TFbDatabase& db, TFbTransaction& tr, const QString& sql) : d(std::make_unique<Impl>())
{
    d->Db = &db;
    d->Tr = &tr;
    // Prepared only inside an explicit transaction, which the caller commits or rolls back.
    if (!tr.InTransaction()) throw EDbError(QStringLiteral("TFbPrepared: no transaction started"));
    const QByteArray bytes = EncodeSql(sql);
    TStatus st;
    d->Stmt = db.d->Att->prepare(&st.St, tr.d->Tra, unsigned(bytes.size()), bytes.constData(), unsigned(db.SQLDialect),
                                 IStatement::PREPARE_PREFETCH_METADATA);
    Check(st);
    // Registered before its metadata is read, so a Close during use can drop it; a failure below
    // unregisters it again.
    db.d->Prepared.append(this);
    try {
        // Texts go as long VARCHARs in the columns' character set (the
        // engine then checks them against the column as it does literals),
        // numbers as 64-bit integers.
        IMessageMetadata* in = d->Stmt->getInputMetadata(&st.St);
        Check(st);
        const TReleaseAtEnd<IMessageMetadata> releaseIn{in};
        const unsigned count = in->getCount(&st.St);
        IMetadataBuilder* b = in->getBuilder(&st.St);
        Check(st);
        const TReleaseAtEnd<IMetadataBuilder> releaseB{b};
        d->Params.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            // The low bit is the nullable flag, cleared before the type is compared.
            const unsigned type = in->getType(&st.St, i) & ~1u;
            const bool text = type == SQL_TEXT || type == SQL_VARYING;
            // Only text and integer parameters are accepted; dates, floats and blobs raise here.
            if (!text && type != SQL_SHORT && type != SQL_LONG && type != SQL_INT64)
                throw EDbError(QStringLiteral("TFbPrepared: parameter %1 is neither text nor integer").arg(i + 1));
            if (text) {
                // Made a nullable VARCHAR of length 32765, so a text of any length up to that can
                // be sent; the engine converts it to the column.
                b->setType(&st.St, i, SQL_VARYING + 1);
                b->setLength(&st.St, i, 32765);
            } else {
                // Integers are sent as nullable 64-bit values with scale 0, and the engine
                // converts them to the column's own type and scale.
                b->setType(&st.St, i, SQL_INT64 + 1);
                b->setLength(&st.St, i, sizeof(qint64));
                b->setScale(&st.St, i, 0);
            }
            Check(st);
            d->Params[i].Text = text;
        }
        // The final offsets come from the rebuilt message, which is laid out differently from the
        // engine's original one.
        d->Meta = b->getMetadata(&st.St);
        Check(st);
        for (unsigned i = 0; i < count; ++i) {
            d->Params[i].Offset = d->Meta->getOffset(&st.St, i);
            d->Params[i].NullOffset = d->Meta->getNullOffset(&st.St, i);
            d->Params[i].Length = d->Meta->getLength(&st.St, i);
        }
        d->Buf.assign(d->Meta->getMessageLength(&st.St), 0);
        Check(st);
    } catch (...) {
        db.d->Prepared.removeOne(this);
        d->Drop();
        throw;
    }
}

TFbPrepared::~TFbPrepared()
{
    d->Db->d->Prepared.removeOne(this);
    d->Drop();
}

// Values are matched to "?" by position and their count must equal the parameter count; a null
// QVariant sends SQL null. The buffer is reused, and each call rewrites every parameter's
// indicator and value.
void TFbPrepared::Execute(const QVariantList& values)
{
    if (!d->Stmt) throw EDbError(QStringLiteral("データベースに接続していません。"));
    if (values.size() != qsizetype(d->Params.size()))
        throw EDbError(QStringLiteral("TFbPrepared: %1 values for %2 parameters").arg(values.size()).arg(d->Params.size()));
    unsigned char* buf = d->Buf.data();
    for (size_t i = 0; i < d->Params.size(); ++i) {
        const Impl::TParam& p = d->Params[i];
        const QVariant& v = values.at(qsizetype(i));
        short* nul = reinterpret_cast<short*>(buf + p.NullOffset);
        *nul = v.isNull() ? -1 : 0;
        if (v.isNull()) continue;
        if (p.Text) {
            const QByteArray bytes = EncodeSql(v.toString());
            // A text is checked after CP932 encoding, and more bytes than the parameter length
            // less two raises.
            if (bytes.size() > qsizetype(p.Length) - 2)
                throw EDbError(QStringLiteral("string right truncation (parameter %1)").arg(i + 1));
            const quint16 len = quint16(bytes.size());
            std::memcpy(buf + p.Offset, &len, sizeof len);
            std::memcpy(buf + p.Offset + 2, bytes.constData(), size_t(bytes.size()));
        } else {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            // A value that toLongLong cannot convert raises rather than sending 0.
            if (!ok) throw EDbError(QStringLiteral("TFbPrepared: parameter %1 is no integer").arg(i + 1));
            std::memcpy(buf + p.Offset, &n, sizeof n);
        }
    }
    TFbTransaction::Impl& t = *d->Tr->d;
    // The transaction must still be open; after a commit or rollback this statement cannot run
    // until a new transaction is started on the same object.
    if (!t.Tra) throw EDbError(QStringLiteral("TFbPrepared: no transaction started"));
    TStatus st;
    // Runs in the caller's transaction; nothing is committed here.
    d->Stmt->execute(&st.St, t.Tra, d->Meta, buf, nullptr, nullptr);
    Check(st);
}
