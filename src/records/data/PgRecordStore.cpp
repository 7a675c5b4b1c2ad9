#include "records/data/PgRecordStore.h"

#include "common/Overload.h"
#include "common/Sentences.h"
#include "common/TextRules.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceWriter.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace {

// Samples per insert statement: each column goes over as one array, so a few statements carry
// 100,000 samples and the server parses no long list of values.
constexpr int batchRows = 5000;
// Attempts at the next record number when other benches take it first.
constexpr int numberAttempts = 50;
// Any constant: the key of the lock that lets one bench at a time create the tables.
constexpr qint64 schemaLockKey = 51705170;

// The tables of this layout, each statement doing nothing where its part is there already:
// tables made by an older program lack the columns of the shared store, those of layout 1 the
// typed columns, and both get them in place.
const char* const schemaStatements[] = {
    "create table if not exists datamain (RecNo integer primary key, StartTime text, EndTime text,"
    " Comment text, PUnit text, SUnit text, RecStyle text, Station text not null default '',"
    " Meter text not null default '')",
    "alter table datamain add column if not exists Station text not null default ''",
    "alter table datamain add column if not exists Meter text not null default ''",
    "create table if not exists datadetail (recno integer not null, SeqNo integer not null, RecTime text, "
    "PVal text, SVal text, Reason text,"
    " Comment text, TimeTick bigint, DiffLastTime bigint, primary key (recno, SeqNo))",
    // Layout 2: what a lab's tools compute with. The text columns stay what the programs read.
    "alter table datamain add column if not exists start_time timestamptz",
    "alter table datamain add column if not exists end_time timestamptz",
    // The eight-byte columns first: no padding between them and the texts.
    "alter table datadetail add column if not exists time timestamptz",
    "alter table datadetail add column if not exists value double precision",
    "alter table datadetail add column if not exists second_value double precision",
    "alter table datadetail add column if not exists reason_code integer",
    "alter table datadetail add column if not exists unit text",
    "alter table datadetail add column if not exists second_unit text",
    "alter table datadetail add column if not exists overload text",
    "alter table datadetail add column if not exists second_overload text",
};

// Each sample with its record's station, meter, memo and start, for dashboards and queries.
const char* const samplesView =
    "create or replace view samples as select d.recno as record, d.SeqNo as seq, d.time, d.value,"
    " d.unit, d.overload, d.second_value, d.second_unit, d.second_overload, d.reason_code as reason,"
    " d.Comment as comment, d.TimeTick as elapsed, m.Station as station, m.Meter as meter,"
    " m.Comment as memo, m.start_time from datadetail d join datamain m on m.RecNo = d.recno";

// The typed columns from the texts, as SQL on the server, for the records an older layout stored.
// They follow the program's own rules of a reading (Overload, TextRules), which a save applies
// before the samples go over; %1 is the text column.
namespace Typed {

// A number as the texts hold one: sign, digits, point, exponent (three digits at most).
constexpr const char* numberForm = "[-+]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][-+]?[0-9]{1,3})?";

QString numberOf(const QString& text)
{
    return QStringLiteral("split_part(%1, ' ', 1)").arg(text);
}

QString unitOf(const QString& text)
{
    return QStringLiteral(
               "case when strpos(%1, ' ') > 0 then nullif(btrim(substr(%1, strpos(%1, ' ') + 1)), '') end")
        .arg(text);
}

// The reading's number; null for an overload or a text that is no number (nor one a double holds).
QString value(const QString& text)
{
    const QString n = numberOf(text);
    return QStringLiteral(
               "case when %1 ~ '^%2$' then case when abs(cast(%1 as numeric)) >= 9.9e37 then null"
               " when abs(cast(%1 as numeric)) < 1e-323 then 0 else cast(%1 as double precision) end end")
        .arg(n, QLatin1String(numberForm));
}

// '+OL' or '-OL' for an overload: the display's "OL", or a number (its leading part, as the
// program reads one) of overload size that a double holds.
QString overload(const QString& text)
{
    const QString n = numberOf(text);
    const QString lead =
        QStringLiteral("cast(substring(%1 from '^%2') as numeric)").arg(n, QLatin1String(numberForm));
    return QStringLiteral("case when upper(%1) in ('OL', '+OL') then '+OL' when upper(%1) = '-OL' then '-OL'"
                          " when %1 ~ '^%2' then case when abs(%3) > 1.7976931348623157e308 then null"
                          " when %3 >= 9.9e37 then '+OL' when %3 <= -9.9e37 then '-OL' end end")
        .arg(n, QLatin1String(numberForm), lead);
}

// A second reading without a unit is the filler of a function with no second display.
QString withUnit(const QString& text, const QString& expression)
{
    return QStringLiteral("case when %1 is not null then %2 end").arg(unitOf(text), expression);
}

QString reason(const QString& text)
{
    return QStringLiteral("case when btrim(%1) ~ '^[0-9]{1,9}$' then cast(btrim(%1) as integer) end")
        .arg(text);
}

// "YYYY/MM/DD HH:MM:SS" as local time of the session's zone (the bench's), null when it is not a
// real moment in that form.
QString time(const QString& text)
{
    return QStringLiteral(
               "case when %1 ~ '^[1-9][0-9]{3}/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])"
               " ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$' then case when substr(%1, 9, 2) <= '28' or"
               " cast(substr(%1, 9, 2) as integer) <= extract(day from date_trunc('month',"
               " to_date(substr(%1, 1, 7), 'YYYY/MM')) + interval '1 month - 1 day')"
               " then cast(translate(%1, '/', '-') as timestamptz) end end")
        .arg(text);
}

// The typed columns of datadetail, in the order of sampleExpressions and of a save's arrays.
const char* const sampleColumns =
    "time,value,unit,overload,second_value,second_unit,second_overload,reason_code";

QString sampleExpressions(const QString& recTime, const QString& primary, const QString& second,
                          const QString& reasonText)
{
    return QStringList{time(recTime),
                       value(primary),
                       unitOf(primary),
                       overload(primary),
                       withUnit(second, value(second)),
                       unitOf(second),
                       withUnit(second, overload(second)),
                       reason(reasonText)}
        .join(QLatin1Char(','));
}

// Fills the typed columns of the records an older layout stored.
QStringList migration()
{
    const QStringList columns = QString::fromLatin1(sampleColumns).split(QLatin1Char(','));
    const QString expressions = sampleExpressions(QStringLiteral("RecTime"), QStringLiteral("PVal"),
                                                  QStringLiteral("SVal"), QStringLiteral("Reason"));
    return {QStringLiteral("update datadetail set (%1) = (select %2)")
                .arg(columns.join(QLatin1Char(',')), expressions),
            QStringLiteral("update datamain set start_time = %1, end_time = %2")
                .arg(time(QStringLiteral("StartTime")), time(QStringLiteral("EndTime")))};
}

} // namespace Typed

// The header's texts are given once each; the typed times come from them on the server.
QString insertNumbered()
{
    return QStringLiteral(
               "with h(st,et,c,pu,su,rs,sn,me) as (select cast(? as text),cast(? as text),cast(? as text),"
               "cast(? as text),cast(? as text),cast(? as text),cast(? as text),cast(? as text))"
               " insert into datamain (RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle,Station,Meter,"
               "start_time,end_time) select (select coalesce(max(RecNo),0)+1 from datamain),"
               "st,et,c,pu,su,rs,sn,me,%1,%2 from h returning RecNo")
        .arg(Typed::time(QStringLiteral("st")), Typed::time(QStringLiteral("et")));
}
const char* const selectHeader = "select RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle,Station,Meter"
                                 " from datamain where RecNo=?";
const char* const selectDetail = "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                                 " from datadetail where recno=? order by SeqNo";
const char* const listAll =
    "select RecNo,StartTime,EndTime,Comment,Station from datamain order by RecNo desc";

void setError(QSqlError* out, const QSqlError& error)
{
    if (out)
        *out = error;
}

QSqlError ownError(const QString& text, QSqlError::ErrorType type = QSqlError::StatementError)
{
    return QSqlError(QString(), text, type);
}

bool plain(const QSqlDatabase& db, const QString& sql, QSqlError* error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    setError(error, query.lastError());
    return false;
}

// Station and Meter are never null: the local file knows neither, and a list compares texts.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

enum class Columns { Texts, TypedFromTexts, TypedGiven };

// A batch of samples, each column one array.
QString insertBatch(Columns columns)
{
    const QString texts = QStringLiteral(
        "cast(? as bigint[]),cast(? as text[]),cast(? as text[]),cast(? as text[]),cast(? as text[]),"
        "cast(? as text[]),cast(? as bigint[]),cast(? as bigint[])");
    if (columns == Columns::Texts)
        return QStringLiteral("insert into datadetail "
                              "(recno,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime)"
                              " select ?,s,t,p,v,r,c,k,d from unnest(%1) as u(s,t,p,v,r,c,k,d)")
            .arg(texts);
    const QString head = QStringLiteral(
        "insert into datadetail (recno,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime,%1)"
        " select ?,s,t,p,v,r,c,k,d,");
    // A plain batch's units need no trimming: the text after the blank, none without one.
    if (columns == Columns::TypedFromTexts)
        return (head +
                QStringLiteral(
                    "to_timestamp(cast(? as bigint) + e),cast(split_part(p, ' ', 1) as double precision),"
                    "nullif(substr(p, strpos(p, ' ') + 1), p),null,case when strpos(v, ' ') > 0 then"
                    " cast(split_part(v, ' ', 1) as double precision) end,nullif(substr(v, strpos(v, ' ') + "
                    "1),"
                    " v),null,cast(r as integer) from unnest(%2,cast(? as bigint[])) as "
                    "u(s,t,p,v,r,c,k,d,e)"))
            .arg(QLatin1String(Typed::sampleColumns), texts);
    // Otherwise the units are cut from the texts on the server, and the rest comes from the bench.
    const QString primaryUnit = Typed::unitOf(QStringLiteral("p"));
    const QString secondUnit = Typed::unitOf(QStringLiteral("v"));
    return (head +
            QStringLiteral("to_timestamp(cast(? as bigint) + e),case pc when 0 then pv end,%2,"
                           "case pc when 1 then '+OL' when -1 then '-OL' end,case sc when 0 then sv end,%3,"
                           "case sc when 1 then '+OL' when -1 then '-OL' end,rc from unnest(%4,"
                           "cast(? as bigint[]),cast(? as smallint[]),cast(? as smallint[]),"
                           "cast(? as double precision[]),cast(? as double precision[]),cast(? as integer[]))"
                           " as u(s,t,p,v,r,c,k,d,e,pc,sc,pv,sv,rc)"))
        .arg(QLatin1String(Typed::sampleColumns), primaryUnit, secondUnit, texts);
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A stored reading text as the typed columns hold it, by the rules the windows show it with.
struct TypedReading {
    std::optional<double> value; // none for an overload or a text that is no number
    int overload = 0;            // 1: "+OL", -1: "-OL"
    std::string_view unit;       // empty: none
    bool plain = false;          // the value is the number text as the server reads it too

    // What the server is told: 0 the value, 1 "+OL", -1 "-OL", 2 none.
    int code() const { return overload != 0 ? overload : value ? 0 : 2; }
};

TypedReading typedReading(std::string_view text, bool needsUnit)
{
    TypedReading r;
    const std::size_t blank = text.find(' ');
    const std::string_view number = text.substr(0, blank);
    if (blank != std::string_view::npos) {
        r.unit = text.substr(blank + 1);
        while (!r.unit.empty() && r.unit.front() == ' ')
            r.unit.remove_prefix(1);
        while (!r.unit.empty() && r.unit.back() == ' ')
            r.unit.remove_suffix(1);
    }
    // A second reading without a unit is the filler of a function with no second display.
    if (needsUnit && r.unit.empty())
        return r;
    // The plain form that the program stores ("-1.5", "9.9E+37") read at once: the same double as
    // TextRules reads, without a text made for it. Anything else takes the long way.
    std::string_view plain = number;
    if (plain.size() > 1 && plain.front() == '+' && plain[1] != '-')
        plain.remove_prefix(1);
    if (!plain.empty() && plain.find_first_not_of("0123456789.eE+-") == std::string_view::npos) {
        double v = 0.0;
        const auto [end, failure] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
        if (failure == std::errc() && end == plain.data() + plain.size()) {
            if (Overload::isOverload(v)) {
                r.overload = v < 0 ? -1 : 1;
            } else {
                r.value = v;
                r.plain = true;
            }
            return r;
        }
    }
    const QString n = fromView(number);
    if (Overload::isOverload(n))
        r.overload = Overload::readingValue(n) < 0 ? -1 : 1;
    else if (TextRules::isFiniteNumber(n))
        r.value = TextRules::numericValue(n);
    return r;
}

// Seconds since 1970 of a stored local time "YYYY/MM/DD HH:MM:SS" in this bench's zone; none when
// the text is no such time. The zone's offset is looked up once a minute of samples.
class LocalSeconds {
public:
    std::optional<qint64> of(std::string_view t)
    {
        auto digits = [&t](std::size_t at, std::size_t count) {
            int v = 0;
            for (std::size_t i = at; i < at + count; ++i) {
                if (t[i] < '0' || t[i] > '9')
                    return -1;
                v = v * 10 + (t[i] - '0');
            }
            return v;
        };
        if (t.size() != 19 || t[4] != '/' || t[7] != '/' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
            return std::nullopt;
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
        const QDate date(year, month, day);
        if (year < 1000 || !date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
            second < 0 || second > 59)
            return std::nullopt;
        const qint64 localMinute = (date.toJulianDay() - epochDay) * 1440 + hour * 60 + minute;
        if (localMinute != cachedMinute_) {
            const QDateTime local(date, QTime(hour, minute));
            if (!local.isValid())
                return std::nullopt; // inside the hour a change to summer time skips
            cachedMinute_ = localMinute;
            cachedOffset_ = local.offsetFromUtc();
        }
        return localMinute * 60 + second - cachedOffset_;
    }

private:
    static constexpr qint64 epochDay = 2440588; // the Julian day of 1970-01-01
    qint64 cachedMinute_ = std::numeric_limits<qint64>::min();
    int cachedOffset_ = 0;
};

// The columns of a batch of samples as PostgreSQL array texts: {"a","b"} with quotes and
// backslashes escaped inside each element, NULL for none.
struct ColumnArrays {
    static constexpr int texts = 5;
    // SeqNo, TimeTick, DiffLastTime, then the typed columns as the bench read them: the time
    // (seconds after timeBase), the codes of the reading and the second reading
    // (TypedReading::code), their values, and the reason.
    static constexpr int numbers = 9;
    QString text[texts];
    QString number[numbers];
    int rows = 0;
    bool typed = true;
    LocalSeconds seconds;
    std::optional<qint64> timeBase; // seconds since 1970 of the batch's first time
    // Every reading of the batch is in the form the server reads as the bench does: numbers in
    // plain form, no overload, units without stray blanks, reasons in digits. The server then
    // makes those typed columns from the texts, and only the times go over besides.
    bool plain = true;

    void clear()
    {
        for (QString& t : text)
            t.clear();
        for (QString& n : number)
            n.clear();
        rows = 0;
        timeBase.reset();
        plain = true;
    }
    static void addText(QString& array, std::string_view value)
    {
        array += array.isEmpty() ? QStringLiteral("{\"") : QStringLiteral(",\"");
        for (const QChar c : fromView(value)) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                array += QLatin1Char('\\');
            array += c;
        }
        array += QLatin1Char('"');
    }
    static void addNull(QString& array)
    {
        array += array.isEmpty() ? QStringLiteral("{NULL") : QStringLiteral(",NULL");
    }
    static void addNumber(QString& array, qint64 value)
    {
        array += array.isEmpty() ? QLatin1Char('{') : QLatin1Char(',');
        array += QString::number(value);
    }
    static void addDouble(QString& array, std::optional<double> value)
    {
        if (!value) {
            addNull(array);
            return;
        }
        // The shortest text that reads back as the same double.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *value).ptr;
        array += array.isEmpty() ? QLatin1Char('{') : QLatin1Char(',');
        array += QLatin1String(buffer, qsizetype(end - buffer));
    }
    void add(const TraceRowView& row)
    {
        addNumber(number[0], row.seqNo);
        addText(text[0], row.recTime);
        addText(text[1], row.primary);
        addText(text[2], row.second);
        addText(text[3], row.reason);
        addText(text[4], row.comment);
        addNumber(number[1], row.timeTick);
        addNumber(number[2], row.diffLastTime);
        if (typed)
            addTyped(row);
        ++rows;
    }
    // No unit, or one blank and then the unit without blanks around it.
    static bool plainUnit(std::string_view reading)
    {
        const std::size_t blank = reading.find(' ');
        return blank == std::string_view::npos ||
               (blank + 1 < reading.size() && reading[blank + 1] != ' ' && reading.back() != ' ');
    }
    void addTyped(const TraceRowView& row)
    {
        const std::optional<qint64> time = seconds.of(row.recTime);
        if (time && !timeBase)
            timeBase = *time;
        if (time)
            addNumber(number[3], *time - *timeBase);
        else
            addNull(number[3]);

        const TypedReading primary = typedReading(row.primary, false);
        const TypedReading second = typedReading(row.second, true);
        addNumber(number[4], primary.code());
        addNumber(number[5], second.code());
        addDouble(number[6], primary.value);
        addDouble(number[7], second.value);
        if (!primary.plain || (!second.unit.empty() && !second.plain) || !plainUnit(row.primary) ||
            !plainUnit(row.second))
            plain = false;

        std::string_view reason = row.reason;
        while (!reason.empty() && reason.front() == ' ')
            reason.remove_prefix(1);
        while (!reason.empty() && reason.back() == ' ')
            reason.remove_suffix(1);
        int code = 0;
        const auto [end, failure] = std::from_chars(reason.data(), reason.data() + reason.size(), code);
        if (!reason.empty() && reason.size() <= 9 && failure == std::errc() &&
            end == reason.data() + reason.size() && reason.front() != '-') {
            addNumber(number[8], code);
        } else {
            addNull(number[8]);
            plain = false;
        }
    }
    QVariantList values(qint64 recNo) const
    {
        auto closed = [](const QString& a) { return a + QLatin1Char('}'); };
        QVariantList v{recNo};
        if (typed)
            v << timeBase.value_or(0);
        v << closed(number[0]) << closed(text[0]) << closed(text[1]) << closed(text[2]) << closed(text[3])
          << closed(text[4]) << closed(number[1]) << closed(number[2]);
        if (typed)
            v << closed(number[3]);
        if (typed && !plain) {
            for (int i = 4; i < numbers; ++i)
                v << closed(number[i]);
        }
        return v;
    }
};

// The texts hold the bench's local time: the server reads them in the bench's zone. A zone name
// the server does not know falls back to the offset of this moment.
void setBenchZone(const QSqlDatabase& db)
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    QSqlQuery query(db);
    if (!id.isEmpty() && query.prepare(QStringLiteral("select set_config('TimeZone', ?, false)"))) {
        query.addBindValue(QString::fromUtf8(id));
        if (query.exec())
            return;
    }
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    plain(db,
          QStringLiteral("set time zone interval '%1%2:%3' hour to minute")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0')),
          nullptr);
}

// Creates the tables, or brings an older layout to this one in place: the typed columns are
// added and filled from the texts, all in one transaction under the lock that lets one bench at
// a time do it, so no bench ever sees half a layout.
bool upgradeSchema(const QSqlDatabase& db, QSqlError* error)
{
    QSqlError e;
    Database::Transaction transaction(db);
    if (!transaction.begun()) {
        setError(error, transaction.error());
        return false;
    }
    bool ok =
        plain(db, QStringLiteral("select pg_advisory_xact_lock(%1)").arg(schemaLockKey), &e) &&
        // Filling a large server's typed columns may take longer than a statement may.
        plain(db, QStringLiteral("set local statement_timeout = 0"), &e) &&
        plain(db, QStringLiteral("create table if not exists recordsschema (version integer not null)"), &e);
    int version = 0;
    if (ok) {
        // Another bench may have done it while this one waited for the lock.
        QSqlQuery query(db);
        ok =
            query.exec(QStringLiteral("select coalesce(max(version), 0) from recordsschema")) && query.next();
        if (ok)
            version = query.value(0).toInt();
        else
            e = query.lastError();
    }
    if (ok && version < PgRecordStore::schemaVersion) {
        for (const char* statement : schemaStatements) {
            if (ok)
                ok = plain(db, QString::fromUtf8(statement), &e);
        }
        for (const QString& statement : Typed::migration()) {
            if (ok)
                ok = plain(db, statement, &e);
        }
        ok = ok && plain(db, QString::fromLatin1(samplesView), &e) &&
             plain(db, QStringLiteral("delete from recordsschema"), &e) &&
             plain(db,
                   QStringLiteral("insert into recordsschema (version) values (%1)")
                       .arg(PgRecordStore::schemaVersion),
                   &e);
    }
    if (!ok) {
        setError(error, e);
        return false;
    }
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return false;
    }
    return true;
}

} // namespace

PgRecordStore::PgRecordStore(RecordsConfig config, QString localConnection, QString serverConnection)
    : config_(std::move(config))
    , local_(std::move(localConnection))
    , connection_(serverConnection.isEmpty() ? QString::fromLatin1(connectionName)
                                             : std::move(serverConnection))
{
}

void PgRecordStore::closeConnection()
{
    closeConnection(QString::fromLatin1(connectionName));
}

void PgRecordStore::closeConnection(const QString& name)
{
    Database::close(name);
}

QSqlDatabase PgRecordStore::connect(bool createSchema, QSqlError* error, bool* missingTables)
{
    if (missingTables)
        *missingTables = false;
    const QString& name = connection_;
    // Short waits: an absent server or a dead link is reported within seconds, never a hang.
    QString options = QStringLiteral("connect_timeout=%1;application_name=qtv5170;keepalives_idle=5;"
                                     "keepalives_interval=2;keepalives_count=3;tcp_user_timeout=%2")
                          .arg(config_.connectTimeoutSec)
                          .arg(config_.connectTimeoutSec * 3000);
    // Every statement and every lock wait is bounded too: a server that took the connection but
    // does not answer (a table locked by another session, a hung backend) ends the job with a
    // message instead of holding it forever.
    options += QStringLiteral(";options='-c statement_timeout=%1 -c lock_timeout=%1'")
                   .arg(config_.statementTimeoutSec * 1000);
    // A service brings its own SSL mode: a value given here would override it.
    if (!config_.service.isEmpty())
        options += QStringLiteral(";service=") + config_.service;
    else if (!config_.sslMode.isEmpty())
        options += QStringLiteral(";sslmode=") + config_.sslMode;

    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            // A service names the server itself: then none of the four is set.
            const bool byService = !config_.service.isEmpty();
            const bool same = db.hostName() == (byService ? QString() : config_.host) &&
                              db.port() == (byService ? -1 : config_.port) &&
                              db.databaseName() == (byService ? QString() : config_.database) &&
                              db.userName() == (byService ? QString() : config_.user) &&
                              db.connectOptions() == options;
            // A kept connection may have died with a server restart: one round trip tells.
            if (same && db.isOpen() && plain(db, QStringLiteral("select 1"), nullptr))
                return db;
        }
        closeConnection(name);
    }

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isValid()) {
            setError(error, ownError(QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed"),
                                     QSqlError::ConnectionError));
        } else {
            if (config_.service.isEmpty()) {
                db.setHostName(config_.host);
                db.setPort(config_.port);
                db.setDatabaseName(config_.database);
                db.setUserName(config_.user);
            }
            db.setConnectOptions(options);
            if (!db.open()) {
                setError(error, db.lastError());
            } else {
                plain(db, QStringLiteral("set client_min_messages to warning"), nullptr);
                setBenchZone(db);
                QSqlQuery probe(db);
                probe.setForwardOnly(true);
                int version = 0;
                if (probe.exec(QStringLiteral("select max(version) from recordsschema")) && probe.next())
                    version = probe.value(0).toInt();
                probe.finish();
                bool ready = version > 0;
                if (version > schemaVersion) {
                    ready = false;
                    setError(error, ownError(QStringLiteral("the server's records tables have a newer layout "
                                                            "(version %1) than this program knows (%2)")
                                                 .arg(version)
                                                 .arg(schemaVersion)));
                } else if (version < schemaVersion && createSchema) {
                    ready = upgradeSchema(db, error);
                } else if (!ready) {
                    if (missingTables)
                        *missingTables = true;
                    setError(error, ownError(QStringLiteral("the records tables are not there yet")));
                }
                if (ready)
                    return db;
            }
        }
    }
    closeConnection(name);
    return QSqlDatabase();
}

QString PgRecordStore::failureText(const QSqlError& error) const
{
    // The server did its part; the local file failed (full disk, a locked file).
    if (localFailure_)
        return QStringLiteral("System Error caused by ") + Database::errorText(error);
    QString reason = asSentences(error.databaseText());
    if (reason.isEmpty())
        reason = asSentences(error.text());
    // 57014: statement time-out; 55P03: lock time-out.
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("57014") || code == QLatin1String("55P03"))
        return QStringLiteral("The records server %1 did not finish within %2 s (another session may hold "
                              "the records tables, or the server is busy); nothing was changed: %3")
            .arg(config_.serverName())
            .arg(config_.statementTimeoutSec)
            .arg(reason);
    return QStringLiteral("The records server %1 cannot be used: %2").arg(config_.serverName(), reason);
}

bool PgRecordStore::saveRecord(TraceRecordHeader& header, QSqlError* error)
{
    localFailure_ = false;
    TraceStore working(local_);
    const std::optional<qint64> count = working.count(error);
    if (!count) {
        localFailure_ = true;
        return false;
    }
    // The end as it is before the save: a sample stored meanwhile is never taken for saved.
    QSqlError endError;
    const std::optional<TraceEnd> end = working.last(&endError);
    if (endError.isValid()) {
        setError(error, endError);
        localFailure_ = true;
        return false;
    }
    const RowSource rows = [&working](const std::function<void(const TraceRowView&)>& visitor, QSqlError* e) {
        return working.visit(QString(), visitor, e);
    };
    if (!saveRows(header, *count, rows, error))
        return false;
    // Noted locally, so that the next start-up and File > Load know the trace is saved. Should
    // that fail, they only ask once more about a trace that is safe on the server.
    if (end)
        working.markHeldElsewhere(header.recNo, *count, *end);
    return true;
}

bool PgRecordStore::saveRows(TraceRecordHeader& header, qint64 total, const RowSource& rows, QSqlError* error)
{
    QSqlDatabase db = connect(true, error);
    if (!db.isValid())
        return false;
    const QString station = config_.stationName();

    // The statements outlive the transaction: a prepared statement is freed after the rollback,
    // not inside a transaction that failed.
    QSqlQuery query(db);
    QSqlQuery full(db);
    QSqlQuery given(db); // for a batch whose typed columns the server cannot make from its texts
    // One transaction: a save cut off anywhere (the server gone, the link lost) leaves no record
    // without its samples and no record whose samples were deleted.
    Database::Transaction transaction(db);
    if (!transaction.begun()) {
        setError(error, transaction.error());
        return false;
    }
    qint64 n = header.recNo;
    if (n == 0) {
        const QVariantList values{header.startTime,   header.endTime,       header.memo,
                                  header.primaryUnit, header.secondUnit,    header.recStyle,
                                  nonNull(station),   nonNull(header.meter)};
        const QByteArray numbered = insertNumbered().toUtf8();
        for (int attempt = 0; n == 0; ++attempt) {
            QSqlError e;
            if (!plain(db, QStringLiteral("savepoint recno"), error))
                return false;
            if (Database::run(query, numbered.constData(), values, &e) && query.next()) {
                n = query.value(0).toLongLong();
                query.finish();
                if (!plain(db, QStringLiteral("release savepoint recno"), error))
                    return false;
                break;
            }
            // 23505: another bench committed this number first; the next statement sees it.
            if (e.nativeErrorCode() != QLatin1String("23505") || attempt + 1 >= numberAttempts) {
                setError(error, e);
                return false;
            }
            query.finish();
            if (!plain(db, QStringLiteral("rollback to savepoint recno"), error))
                return false;
        }
    } else {
        if (!Database::run(query, Statements::UpdateMainComment, {header.memo, n}, error))
            return false;
        if (query.numRowsAffected() == 0) {
            setError(error, ownError(QStringLiteral("record %1 does not exist").arg(n)));
            return false;
        }
        if (!Database::run(query, Statements::DeleteDetail, {n}, error))
            return false;
    }
    query.finish();

    // The samples go in statements of many rows each: one round trip per batch.
    if (!full.prepare(insertBatch(typedColumns_ ? Columns::TypedFromTexts : Columns::Texts))) {
        setError(error, full.lastError());
        return false;
    }
    bool givenPrepared = false;
    ColumnArrays batch;
    batch.typed = typedColumns_;
    qint64 done = 0;
    QSqlError failed;
    auto flush = [&] {
        if (batch.rows == 0 || failed.isValid())
            return;
        if (stop_ && stop_()) {
            failed = copyStopped();
            return;
        }
        const QVariantList values = batch.values(n);
        QSqlQuery& statement = batch.typed && !batch.plain ? given : full;
        if (&statement == &given && !givenPrepared) {
            givenPrepared = given.prepare(insertBatch(Columns::TypedGiven));
            if (!givenPrepared) {
                failed = given.lastError();
                return;
            }
        }
        for (int i = 0; i < values.size(); ++i)
            statement.bindValue(i, values.at(i));
        if (!statement.exec()) {
            failed = statement.lastError();
            return;
        }
        done += batch.rows;
        batch.clear();
        if (progress_)
            progress_(done, total);
    };
    QSqlError readError;
    const bool read = rows(
        [&](const TraceRowView& row) {
            if (failed.isValid())
                return;
            batch.add(row);
            if (batch.rows == batchRows)
                flush();
        },
        &readError);
    if (!read) {
        localFailure_ = true;
        setError(error, readError);
        return false;
    }
    flush();
    if (!failed.isValid() && stop_ && stop_())
        failed = copyStopped();
    if (failed.isValid()) {
        setError(error, failed);
        return false;
    }
    full.finish();
    given.finish();
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return false;
    }
    header.recNo = n;
    header.station = station;
    return true;
}

std::optional<TraceRecordHeader>
PgRecordStore::visitRecord(qint64 recNo, const std::function<void(const TraceRowView&)>& visitor,
                           QSqlError* error)
{
    localFailure_ = false;
    QSqlDatabase db = connect(true, error);
    if (!db.isValid())
        return std::nullopt;
    TraceRecordHeader header;
    // The header and its samples as of one moment, though another bench may update the record.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    Database::Transaction transaction(db);
    if (!transaction.begun() ||
        !plain(db, QStringLiteral("set transaction isolation level repeatable read, read only"), error)) {
        if (!transaction.begun())
            setError(error, transaction.error());
        return std::nullopt;
    }
    if (!Database::run(query, selectHeader, {recNo}, error))
        return std::nullopt;
    if (!query.next())
        return std::nullopt;
    header = recordHeaderOf(query);
    query.finish();
    const qint64 total =
        stop_ || progress_
            ? Database::scalar(db, "select count(*) from datadetail where recno=?", {recNo}, error)
                  .toLongLong()
            : 0;
    if (!Database::run(query, selectDetail, {recNo}, error))
        return std::nullopt;
    const bool whole = visitRows(query, visitor, [&](qint64 done) {
        if (done % batchRows != 0 || done == 0)
            return true;
        if (stop_ && stop_())
            return false;
        if (progress_)
            progress_(done, total);
        return true;
    });
    if (!whole) {
        setError(error, copyStopped());
        return std::nullopt;
    }
    if (query.lastError().isValid()) {
        setError(error, query.lastError());
        return std::nullopt;
    }
    query.finish();
    transaction.commit();
    return header;
}

std::optional<TraceRecordHeader> PgRecordStore::loadRecord(qint64 recNo, QSqlError* error)
{
    std::vector<TraceRow> samples;
    const std::optional<TraceRecordHeader> header = visitRecord(
        recNo,
        [&samples](const TraceRowView& r) {
            auto text = [](std::string_view t) { return QString::fromUtf8(t.data(), qsizetype(t.size())); };
            samples.push_back({r.seqNo, text(r.recTime), text(r.primary), text(r.second), text(r.reason),
                               text(r.comment), r.timeTick, r.diffLastTime});
        },
        error);
    if (!header)
        return std::nullopt;

    // Every sample is here: only now is the working trace replaced, whole or not at all.
    if (!TraceWriter::replaceWorkingTrace(QSqlDatabase::database(local_, false), samples, error)) {
        localFailure_ = true;
        return std::nullopt;
    }
    if (!samples.empty()) {
        const TraceRow& lastRow = samples.back();
        TraceStore(local_).markHeldElsewhere(
            recNo, qint64(samples.size()),
            {lastRow.seqNo, lastRow.recTime, lastRow.primary, lastRow.second, lastRow.timeTick});
    }
    return header;
}

bool PgRecordStore::listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error)
{
    localFailure_ = false;
    QSqlDatabase db = connect(true, error);
    if (!db.isValid())
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(listAll))) {
        setError(error, query.lastError());
        return false;
    }
    records.clear();
    while (query.next()) {
        TraceRecordHeader header;
        header.recNo = query.value(0).toLongLong();
        header.startTime = textOf(query.value(1));
        header.endTime = textOf(query.value(2));
        header.memo = textOf(query.value(3));
        header.station = textOf(query.value(4));
        records.push_back(std::move(header));
    }
    query.finish();
    return true;
}

PgRecordStore::Probe PgRecordStore::probe()
{
    Probe result;
    QSqlError error;
    bool missingTables = false;
    QSqlDatabase db = connect(false, &error, &missingTables);
    if (db.isValid()) {
        result.reached = true;
        result.version = int(Database::scalar(db, "select max(version) from recordsschema").toInt());
        result.records = Database::scalar(db, "select count(*) from datamain").toLongLong();
        return result;
    }
    // The tables missing is no failure of the server: it answered.
    result.reached = missingTables;
    result.reason = asSentences(error.databaseText());
    if (result.reason.isEmpty())
        result.reason = asSentences(error.text());
    return result;
}

QString PgRecordStore::Probe::text(const RecordsConfig& config) const
{
    if (!reached)
        return QStringLiteral("The records server %1 cannot be used: %2").arg(config.serverName(), reason);
    if (version == 0)
        return QStringLiteral(
                   "The records server %1 answers. Its records tables are not there yet; the first "
                   "save creates them.")
            .arg(config.serverName());
    return QStringLiteral("The records server %1 answers, with %2 records (layout %3).")
        .arg(config.serverName())
        .arg(records)
        .arg(version);
}

namespace {

// The first samples and the last of a record, each as one text of its columns: what tells a
// record's copy from another record of the same start.
QStringList sampleMarks(const QSqlDatabase& db, qint64 recNo, QSqlError* error)
{
    static const char* const ends[] = {
        "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from datadetail"
        " where recno=? order by SeqNo limit 3",
        "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from datadetail"
        " where recno=? order by SeqNo desc limit 1"};
    QStringList marks;
    for (const char* statement : ends) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!Database::run(query, statement, {recNo}, error))
            return {};
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < 8; ++i)
                columns << textOf(query.value(i));
            marks << columns.join(QLatin1Char('|'));
        }
    }
    return marks;
}

// The record on the server that is already a copy of a local record: a move cut off
// after the server's commit and before the local delete leaves one. Same station, the same
// header texts, as many samples, the same first and last samples; none this move made or found
// already (two equal records of the file are two records). 0 when there is none, -1 on failure.
// localMarks: sampleMarks of the local record.
qint64 copyOnServer(const QSqlDatabase& server, const QStringList& localMarks,
                    const TraceRecordHeader& header, const QString& station, qint64 total,
                    const std::vector<qint64>& taken, QSqlError* error)
{
    QSqlQuery query(server);
    query.setForwardOnly(true);
    if (!Database::run(query,
                       "select RecNo from datamain where Station=? and coalesce(StartTime,'')=?"
                       " and coalesce(EndTime,'')=? and coalesce(Comment,'')=? and coalesce(PUnit,'')=?"
                       " and coalesce(SUnit,'')=? and coalesce(RecStyle,'')=? order by RecNo",
                       {nonNull(station), nonNull(header.startTime), nonNull(header.endTime),
                        nonNull(header.memo), nonNull(header.primaryUnit), nonNull(header.secondUnit),
                        nonNull(header.recStyle)},
                       error))
        return -1;
    std::vector<qint64> candidates;
    while (query.next())
        candidates.push_back(query.value(0).toLongLong());
    query.finish();
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&taken](qint64 n) {
                                        return std::find(taken.begin(), taken.end(), n) != taken.end();
                                    }),
                     candidates.end());
    if (candidates.empty())
        return 0;
    QSqlError e;
    for (const qint64 n : candidates) {
        const QVariant count =
            Database::scalar(server, "select count(*) from datadetail where recno=?", {n}, &e);
        if (e.isValid()) {
            setError(error, e);
            return -1;
        }
        if (count.toLongLong() != total)
            continue;
        const QStringList marks = sampleMarks(server, n, &e);
        if (e.isValid()) {
            setError(error, e);
            return -1;
        }
        if (marks == localMarks)
            return n;
    }
    return 0;
}

} // namespace

bool PgRecordStore::moveLocalRecords(int* moved, QSqlError* error, int* alreadyThere)
{
    if (moved)
        *moved = 0;
    if (alreadyThere)
        *alreadyThere = 0;
    std::vector<qint64> taken; // the server's records this move made or found as a local one's copy
    localFailure_ = true;      // but while the server takes a record
    QSqlDatabase localDb = QSqlDatabase::database(local_, false);
    std::vector<TraceRecordHeader> local;
    if (!TraceStore(local_).listRecords(local, error))
        return false;
    for (auto it = local.rbegin(); it != local.rend(); ++it) {
        const qint64 localNo = it->recNo;
        TraceRecordHeader header;
        {
            QSqlQuery query(localDb);
            query.setForwardOnly(true);
            if (!Database::run(query, Statements::SelectRecord, {localNo}, error) || !query.next())
                return false;
            header.startTime = textOf(query.value(1));
            header.endTime = textOf(query.value(2));
            header.memo = textOf(query.value(3));
            header.primaryUnit = textOf(query.value(4));
            header.secondUnit = textOf(query.value(5));
            header.recStyle = textOf(query.value(6));
        }
        const qint64 total =
            Database::scalar(localDb, "select count(*) from datadetail where recno=?", {localNo}, error)
                .toLongLong();
        const RowSource rows = [&](const std::function<void(const TraceRowView&)>& visitor, QSqlError* e) {
            QSqlQuery query(localDb);
            query.setForwardOnly(true);
            if (!Database::run(query,
                               "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                               " from datadetail where recno=? order by SeqNo",
                               {localNo}, e))
                return false;
            visitRows(query, visitor);
            if (query.lastError().isValid()) {
                setError(e, query.lastError());
                return false;
            }
            return true;
        };
        QSqlError markError;
        const QStringList localMarks = sampleMarks(localDb, localNo, &markError);
        if (markError.isValid()) {
            setError(error, markError);
            return false;
        }
        localFailure_ = false;
        QSqlDatabase server = connect(true, error);
        if (!server.isValid())
            return false;
        const qint64 copy =
            copyOnServer(server, localMarks, header, config_.stationName(), total, taken, error);
        if (copy < 0)
            return false;
        if (copy == 0) {
            if (!saveRows(header, total, rows, error))
                return false;
            taken.push_back(header.recNo);
        } else {
            taken.push_back(copy);
            if (alreadyThere)
                ++*alreadyThere;
        }
        localFailure_ = true;
        // The server holds it now: the local copy goes. Should this fail (or the program be killed
        // here), the rerun finds the server's copy and only removes the local one.
        Database::Transaction transaction(localDb);
        QSqlQuery query(localDb);
        if (!transaction.begun() || !Database::run(query, Statements::DeleteDetail, {localNo}, error) ||
            !Database::run(query, "delete from datamain where RecNo=?", {localNo}, error)) {
            if (!transaction.begun())
                setError(error, transaction.error());
            return false;
        }
        query.finish();
        if (!transaction.commit()) {
            setError(error, transaction.error());
            return false;
        }
        if (moved)
            ++*moved;
    }
    return true;
}
