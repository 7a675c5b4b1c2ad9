#pragma once

// Every SQL statement the program sends to QTV5170.db, in SQLite's dialect. Record numbers,
// sequence numbers, reason codes and every text a user typed are bound values ('?'), never
// spliced into the text of a statement.
//
// Column order of datatemp (select * and statement InsertDetailToTemp rely on it):
//   0 SeqNo, 1 RecTime, 2 PVal, 3 SVal, 4 Reason, 5 Comment, 6 TimeTick, 7 DiffLastTime
// datadetail: recno followed by the same eight columns.
// datamain: 0 RecNo, 1 StartTime, 2 EndTime, 3 Comment, 4 PUnit, 5 SUnit, 6 RecStyle

namespace Statements {

// ---- schema, run by Database::open when a table is missing ----
inline constexpr const char* CreateDataTemp =
    "create table if not exists datatemp (SeqNo integer primary key, RecTime text, PVal text, SVal text,"
    " Reason text, Comment text default '', TimeTick integer, DiffLastTime integer)";
inline constexpr const char* CreateDataMain =
    "create table if not exists datamain (RecNo integer primary key, StartTime text, EndTime text,"
    " Comment text, PUnit text, SUnit text, RecStyle text)";
// (recno, SeqNo) is the key and the order of every copy, so the table is kept in that order.
inline constexpr const char* CreateDataDetail =
    "create table if not exists datadetail (recno integer not null, SeqNo integer not null,"
    " RecTime text, PVal text, SVal text, Reason text, Comment text, TimeTick integer,"
    " DiffLastTime integer, primary key (recno, SeqNo)) without rowid";
// A record elsewhere (on the records server) that holds the working trace: at most one row, the
// trace's length and last sample as they were saved there or loaded from there. A trace that has
// grown or changed since no longer matches it.
inline constexpr const char* CreateTempSaved =
    "create table if not exists tempsaved (RecNo integer, Samples integer, SeqNo integer,"
    " RecTime text, PVal text, SVal text, TimeTick integer)";
// The memo a save of the working trace was asked with (qtv5170-log --save-record), so that the
// trace recovered after a failed save carries it: at most one row, with the trace's first sample
// as it was then. A trace that starts otherwise is another trace, and the memo is not its own.
inline constexpr const char* CreateTraceMemo =
    "create table if not exists tracememo (Memo text, SeqNo integer, RecTime text, PVal text,"
    " TimeTick integer)";
// The filter by reason code reads this index instead of the whole table (a month of samples is
// millions of rows).
inline constexpr const char* CreateTempReasonIndex =
    "create index if not exists datatemp_reason on datatemp (Reason)";

// ---- the catalogue ----

// 1. Empties the working table (ClearData, loading a record).
inline constexpr const char* DeleteTemp = "delete from datatemp";

// 2. One stored sample (AppendData). Binds: SeqNo, RecTime, PVal, SVal, Reason, TimeTick,
//    DiffLastTime; the comment starts empty.
inline constexpr const char* InsertTemp =
    "insert into DataTemp (SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime)"
    " values (?,?,?,?,?,'',?,?)";

// 3. All samples in order (filter "Total", graph and preview rebuild).
inline constexpr const char* SelectTempAll = "select * from datatemp order by seqno asc";

// 4. The samples of one reason code in order. Binds: Reason ("0" to "4").
inline constexpr const char* SelectTempByReason = "select * from datatemp where reason=? order by seqno asc";

// 5. The comment of one sample. Binds: Comment, SeqNo.
inline constexpr const char* UpdateTempComment = "update datatemp set Comment=? where SeqNo=?";

// 6. Highest sequence number (one row; null when the table is empty).
inline constexpr const char* MaxSeqNoTemp = "select max(seqno) from datatemp";

// 7. Number of stored samples.
inline constexpr const char* CountTemp = "select count(*) from datatemp";

// 8. Highest record number (one row; null when there is no record).
inline constexpr const char* MaxRecNo = "select max(recno) from datamain";

// 9. A new record. Binds: RecNo, StartTime, EndTime, Comment (the memo), PUnit, SUnit, RecStyle.
inline constexpr const char* InsertMain =
    "insert into datamain (RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle)"
    " values (?,?,?,?,?,?,?)";

// 10. Copies every working sample under one record. Binds: recno.
inline constexpr const char* InsertTempToDetail =
    "insert into datadetail (recno,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime)"
    " select ?,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from datatemp";

// 11. The memo of a record. Binds: Comment, RecNo.
inline constexpr const char* UpdateMainComment = "update datamain set Comment=? where RecNo=?";

// 12. The samples of a record. Binds: recno.
inline constexpr const char* DeleteDetail = "delete from datadetail where recno=?";

// 13. The record list, highest number first (read by position).
inline constexpr const char* ListRecords =
    "select RecNo as [編號], StartTime as [開始時間], EndTime as [結束時間], Comment as [註  解]"
    " from datamain order by recno desc";

// 14. One record. Binds: RecNo.
inline constexpr const char* SelectRecord =
    "select RecNo, StartTime, EndTime, Comment,Punit,SUnit,RecStyle from datamain where recno=?";

// 15. Copies a record's samples into the working table. Binds: recno.
inline constexpr const char* InsertDetailToTemp =
    "insert into datatemp (SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime)"
    " select SeqNo,RecTime,PVal,SVal,Reason,Comment,timetick,difflasttime from datadetail"
    " where recno=? order by SeqNo";

// 16. The first and the last sample of the working trace (the span a question names, where a
//     continued trace goes on from).
inline constexpr const char* FirstTemp =
    "select SeqNo,RecTime,PVal,SVal,TimeTick from datatemp order by SeqNo asc limit 1";
inline constexpr const char* LastTemp =
    "select SeqNo,RecTime,PVal,SVal,TimeTick from datatemp order by SeqNo desc limit 1";

// 17. Records whose sample of this SeqNo is the same as the working trace's last one (the cheap
//     first test for "the working trace is a saved record"). Binds: SeqNo, RecTime, PVal, SVal,
//     TimeTick. Written as a lookup per record: as a join, SQLite scans every record's samples.
inline constexpr const char* RecordsEndingLikeTemp =
    "select m.RecNo from datamain m where exists (select 1 from datadetail d where d.recno=m.RecNo"
    " and d.SeqNo=? and d.RecTime is ? and d.PVal is ? and d.SVal is ? and d.TimeTick is ?)";

// 18. The working samples that a record lacks or holds otherwise, and the record's number of
//     samples: 0 and the trace's count when the trace is a copy of that record (no comment and an
//     empty one count as the same). Binds: recno, recno.
inline constexpr const char* TempDiffersFromRecord =
    "select (select count(*) from datatemp t where not exists (select 1 from datadetail d"
    " where d.recno=? and d.SeqNo=t.SeqNo and d.RecTime is t.RecTime and d.PVal is t.PVal"
    " and d.SVal is t.SVal and d.Reason is t.Reason and ifnull(d.Comment,'')=ifnull(t.Comment,'')"
    " and d.TimeTick is t.TimeTick and d.DiffLastTime is t.DiffLastTime)),"
    " (select count(*) from datadetail where recno=?)";

// ---- the sample table's listing, read a page at a time ----

// 19. The SeqNos in order up to one. Binds: SeqNo.
inline constexpr const char* SelectTempSeqNos = "select SeqNo from datatemp where SeqNo<=? order by SeqNo";

// 20. The SeqNos of one reason code in order up to one. Binds: SeqNo, Reason.
inline constexpr const char* SelectTempSeqNosByReason =
    "select SeqNo from datatemp where SeqNo<=? and Reason=? order by SeqNo";

// 21. Lowest sequence number (one row; null when the table is empty). On its own, as are the
//     highest (statement 6) and the count (statement 7): asked together they make SQLite read
//     every row instead of one end of the key or the smallest index.
inline constexpr const char* MinSeqNoTemp = "select min(seqno) from datatemp";

// 22. A page of rows from a SeqNo on, up to one. Binds: first SeqNo, last SeqNo, row count.
inline constexpr const char* SelectTempPage =
    "select SeqNo,RecTime,PVal,SVal,Reason,Comment from datatemp where SeqNo>=? and SeqNo<=?"
    " order by SeqNo limit ?";

// 23. A page of rows of one reason code. Binds: first SeqNo, last SeqNo, Reason, row count.
inline constexpr const char* SelectTempPageByReason =
    "select SeqNo,RecTime,PVal,SVal,Reason,Comment from datatemp where SeqNo>=? and SeqNo<=? and Reason=?"
    " order by SeqNo limit ?";

// 24. The primary readings in order (the graph's rebuild reads nothing else).
inline constexpr const char* SelectTempPrimaries = "select PVal from datatemp order by seqno asc";
// The primary readings after a SeqNo, in order (those stored while a rebuild read the rest).
// Binds: SeqNo.
inline constexpr const char* SelectTempPrimariesAfter =
    "select PVal from datatemp where SeqNo>? order by seqno asc";
// The SeqNos after one, in order (those stored while a relisting read the rest). Binds: SeqNo.
inline constexpr const char* SelectTempSeqNosAfter =
    "select SeqNo from datatemp where SeqNo>? order by seqno asc";

// ---- long copies, a chunk of SeqNos at a time (progress and a stop between chunks) ----

// 28. Statement 10 for the samples from one SeqNo up to (not including) another. Binds: recno,
//     first SeqNo, end SeqNo.
inline constexpr const char* InsertTempToDetailRange =
    "insert into datadetail (recno,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime)"
    " select ?,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from datatemp"
    " where SeqNo>=? and SeqNo<?";

// 29. Statement 15 for the samples from one SeqNo up to (not including) another. Binds: recno,
//     first SeqNo, end SeqNo.
inline constexpr const char* InsertDetailToTempRange =
    "insert into datatemp (SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime)"
    " select SeqNo,RecTime,PVal,SVal,Reason,Comment,timetick,difflasttime from datadetail"
    " where recno=? and SeqNo>=? and SeqNo<? order by SeqNo";

// 30. A record's lowest and highest SeqNo. Binds: recno.
inline constexpr const char* MinSeqNoDetail = "select min(SeqNo) from datadetail where recno=?";
inline constexpr const char* MaxSeqNoDetail = "select max(SeqNo) from datadetail where recno=?";

// ---- the working trace held by a record on the records server ----

// 25. Forgets the record that held the working trace.
inline constexpr const char* DeleteTempSaved = "delete from tempsaved";

// 26. Notes the record that holds the working trace. Binds: RecNo, samples, and the last sample's
//     SeqNo, RecTime, PVal, SVal, TimeTick.
inline constexpr const char* InsertTempSaved =
    "insert into tempsaved (RecNo,Samples,SeqNo,RecTime,PVal,SVal,TimeTick) values (?,?,?,?,?,?,?)";

// 27. That record, when the working trace is still as it was saved. Binds: samples, and the last
//     sample's SeqNo, RecTime, PVal, SVal, TimeTick.
inline constexpr const char* SelectTempSaved =
    "select RecNo from tempsaved where Samples=? and SeqNo=? and RecTime is ? and PVal is ? and SVal is ?"
    " and TimeTick is ?";

// ---- the memo kept with the working trace ----

// 31. Forgets the memo.
inline constexpr const char* DeleteTraceMemo = "delete from tracememo";

// 32. Keeps a memo with the working trace. Binds: the memo, and the first sample's SeqNo,
//     RecTime, PVal, TimeTick.
inline constexpr const char* InsertTraceMemo =
    "insert into tracememo (Memo,SeqNo,RecTime,PVal,TimeTick) values (?,?,?,?,?)";

// 33. The memo, when the working trace still starts as it did. Binds: the first sample's SeqNo,
//     RecTime, PVal, TimeTick.
inline constexpr const char* SelectTraceMemo =
    "select Memo from tracememo where SeqNo=? and RecTime is ? and PVal is ? and TimeTick is ?";

} // namespace Statements
